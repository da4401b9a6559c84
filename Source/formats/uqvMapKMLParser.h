// The KML importer: turns a KML document into the component's own text
// format. Placemarks with points become markers ("[markers]") and text
// labels ("[labels]"), line strings polylines, polygons (inner rings spliced
// in through the first outer point) polygons, ground overlays picture markers
// stretched over their box. Styles and style maps give colours, opacities,
// widths, icons and scales.
//
// A placemark uses the style it names (for a style map, the map's normal
// style gives icon, colour, scale and width; its highlight style the
// highlight colour) or the style it holds; one without either takes the
// default look. A ground overlay's picture is stretched over its
// north/south/east/west box; its rotation is not applied.
//
// Each document is read twice: a style pass that only collects styles
// (IgnoreRendu on) and a writing pass that uses them, so styles defined after
// their first use are known.
//
// Lifecycle of an importer: the style table lives as long as the importer
// and carries over from one document to the next (a document may use a style
// id an earlier one defined); a style id defined again replaces the old entry
// in place, so the table stays bounded by the ids seen. Everything else
// (current style, geometry, texts, style-map state) is reset at the start of
// every pass, so a truncated document never leaks into the next.
//
// The process shares one importer (KMLStrToQVMap, KMLFileToQVMap): a
// conversion holds its lock for both passes; other conversions wait.
#pragma once

#include "qvtXml.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>

// One style: name=value lines "c" (colour outside a PolyStyle, the last one
// read wins), "f" (PolyStyle colour), "i" (icon), "w" (width), "s" (scale).
class TQVKmlStyle : public TStringList {
public:
    QString Color() const { return Values(QStringLiteral("c")); }
    void setColor(const QString& v) { setValues(QStringLiteral("c"), v); }
    QString FColor() const { return Values(QStringLiteral("f")); }
    void setFColor(const QString& v) { setValues(QStringLiteral("f"), v); }
    QString Icon() const { return Values(QStringLiteral("i")); }
    void setIcon(const QString& v) { setValues(QStringLiteral("i"), v); }
    QString width() const { return Values(QStringLiteral("w")); }
    void setwidth(const QString& v) { setValues(QStringLiteral("w"), v); }
    QString Scale() const { return Values(QStringLiteral("s")); }
    void setScale(const QString& v) { setValues(QStringLiteral("s"), v); }
    // Empties the style for a new definition of its id.
    void Reset();

    QString NormalStyle; // style id of a style map's "normal" pair
    QString HoverStyle; // style id of a style map's other pair
};

// Style id (ASCII case ignored) -> its style, owned.
class TQVKmlStyles : public TStringList {
public:
    TQVKmlStyles();
    // The style of id; an empty one is entered when there is none.
    TQVKmlStyle* Style(const QString& id);
};

enum TkmlType {
    ktNone,
    ktStyle,
    ktStyleUrl,
    ktPoly,
    ktHRefIcon,
    ktIcon,
    ktColor,
    ktFColor,
    ktWidth,
    ktCoord,
    ktName,
    ktDesc,
    ktStyleMap,
    ktKey,
    ktScale,
    ktNorth,
    ktSouth,
    ktEast,
    ktWest
};

enum TKmlOverlay { koNone, koMarker, koLine, koPolygon, koPolygonHole, koGroundOverlay };

struct TKmlRecordJob;
class TKmlRecordWriter;

class TQVMapKMLParser : public TqvtXML {
public:
    TQVMapKMLParser();
    ~TQVMapKMLParser() override;

    // One pass over a KML text; empty for an empty text.
    QString StrToQVMap(const QString& kmlValue);
    // One pass over a KML file (the base folder becomes the file's folder);
    // empty when the file does not exist.
    QString LoadFileToQVMap(const QString& kmlFile);
    // Both passes over a text with the given base folder for relative icons.
    QString ConvertStr(const QString& kmlValue, const QString& baseFolder);
    // Both passes over a file.
    QString ConvertFile(const QString& kmlFile);

    bool IgnoreRendu() const { return FIgnoreRendu; }
    void setIgnoreRendu(bool value) { FIgnoreRendu = value; }
    const QString& BaseDirectory() const { return FBaseDirectory; }
    void setBaseDirectory(const QString& value) { FBaseDirectory = value; }

protected:
    void DoTag() override;
    void DoText() override;
    // The style pass skips, uncopied, the texts only shapes use
    // (coordinates, names, descriptions, an overlay's box).
    bool WantsText() const override;

private:
    void ResetDocument();
    QString Parse(const QString& text);
    // The sections of the records read; the records' buffers are used up.
    QString Result();
    // The writing step run at the end of a geometry.
    void WriteShape();
    void WriteMarker();
    void WriteLine();
    void WritePolygon();
    // A line's or polygon's record from the geometry just read: its
    // coordinate texts (taken) and the placemark's name and description;
    // then made here or handed to the record writer of a large document's
    // writing pass.
    TKmlRecordJob VertexJob(bool polygon);
    // Into hcolor, the colour of the highlight style of the current style
    // map; false, hcolor left alone, without one. A current style only.
    bool ReadHoverColor(TAlphaColor& hcolor);
    void WriteVertexRecord(TKmlRecordJob&& job);
    // A line or polygon record with the placemark's name and description
    // appended.
    QString WithNameAndDescription(QString record) const;
    // The end of a geometry: the parts of a MultiGeometry share the
    // placemark's name and description, anything else forgets them.
    void GeometryWritten();
    QString ResolveIcon(const QString& icon) const;
    // The style whose values a shape uses: the normal style of a style map,
    // else the current style.
    TQVKmlStyle* EffectiveStyle();

    QString FBaseDirectory; // folder put in front of relative icon names
    QStringList FHoles; // coordinate texts of the inner rings of the polygon being read
    bool FDefGroundOverlay = false; // inside a ground overlay
    bool FDefStyle = false; // inside a style definition: only then are style values recorded
    bool FIgnoreRendu = false; // style pass: nothing is written
    bool FMultiGeometry = false; // inside a MultiGeometry
    QString FFLagStyleMap; // id of the style map being read (empty outside one)
    QString FLastStyleUrl; // the last style reference
    QString FStyleUrl; // reference of the style-map pair being read
    QString FKey; // key of the style-map pair being read
    std::unique_ptr<TQVKmlStyles> FStyles; // every style seen, by id
    TQVKmlStyle* FStyle = nullptr; // the current style, owned by FStyles
    TkmlType KType = ktNone; // what the next text means
    TkmlType _KType = ktNone; // KType to restore after a nested element
    TKmlOverlay KOverlay = koNone; // the geometry being read
    QString FName, FDescription; // of the placemark or overlay being read
    QString FMarkers, FLabels, FLines, FPolygones; // output records per section
    QString FLatLng; // coordinate text being gathered
    QString _FLatLng; // the outer ring, kept while an inner ring is read
    QString FNorth, FSouth, FEast, FWest; // the ground overlay's box
    QString FIconGroundOverlay; // the ground overlay's picture
    // The writing pass of a large document: makes the records of lines and
    // polygons on a thread of its own (nil otherwise; owned by Parse).
    TKmlRecordWriter* FRecordWriter = nullptr;
};

// Both passes with the process's shared importer. The abort flag, when given
// and raised, ends the reading early and the result is empty.
QString KMLStrToQVMap(const QString& text, const QString& baseFolder, const std::atomic<bool>* abort = nullptr);
QString KMLFileToQVMap(const QString& fileName, const std::atomic<bool>* abort = nullptr);
