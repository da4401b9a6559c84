// A fake shape and a fake owner for the style sheet: the fake records every
// value the sheet writes and the order of the writes.
#pragma once

#include "uqvNativeShape_styles.h"

#include <QString>
#include <QStringList>
#include <optional>

// Owner the sheet asks for its zoom (14 unless a test sets Zoom); StyleRepaint only counts its
// calls.
class FakeStyleOwner : public TQVStyleOwner {
public:
    int32_t StyleZoom() const override { return Zoom; }
    void StyleRepaint() override { ++Repaints; }
    int32_t Zoom = 14;
    int32_t Repaints = 0;
};

// Stands in for a shape. The getters return public fields a test sets. Each apply call stores its
// value in a matching optional and appends its declaration key to Log. A test can therefore tell a
// value never written (empty optional) from one written, and can check the order of every write.
class FakeStyleTarget : public TQVStyleTarget {
public:
    // The group defaults to "grp", which the tests' "#grp" selectors match; passing an empty group
    // gives a shape of the default group.
    FakeStyleTarget(TQVStyleKind kind, const QString& className, const QString& props = {},
        const QString& group = QStringLiteral("grp"))
        : Kind(kind)
        , Class(className)
        , Group(group)
        , Props(props)
    {
    }

    // What the sheet reads.
    QString StyleClassName() const override { return Class; }
    TQVStyleKind StyleKind() const override { return Kind; }
    QString StyleGroupName() const override { return Group; }
    QString StyleName() const override { return Name; }
    QString StyleProperties() const override { return Props; }
    TPOIShape StyleFigure() const override { return Figure; }
    bool StyleHover() const override { return Hover; }
    bool StyleSelected() const override { return Selected; }
    bool StyleHasHoleParent() const override { return HoleParent; }
    // The sheet stamps the time of its rules here; the tests compare it with TimeChanged.
    void setStyleTime(uint32_t value) override { StyleTime = value; }

    // What the sheet writes.
    void applyVisible(bool v) override { Set(Visible, v, "visible"); }
    void applyColor(TAlphaColor v) override { Set(Color, v, "color"); }
    void applyHoverColor(TAlphaColor v) override { Set(HoverColor, v, "hcolor"); }
    void applyHoverBorderColor(TAlphaColor v) override { Set(HoverBorderColor, v, "hbcolor"); }
    void applyBorderColor(TAlphaColor v) override { Set(BorderColor, v, "bcolor"); }
    void applyBorderSize(int32_t v) override { Set(BorderSize, v, "bsize"); }
    void applyXAnchor(int32_t v) override { Set(XAnchor, v, "xanchor"); }
    void applyYAnchor(int32_t v) override { Set(YAnchor, v, "yanchor"); }
    void applyOpacity(uint8_t v) override { Set(Opacity, v, "opacity"); }
    void applyRotate(bool v) override { Set(Rotate, v, "rotate"); }
    void applyZIndex(int32_t v) override { Set(ZIndex, v, "zindex"); }
    void applyWidth(int32_t v) override { Set(Width, v, "width"); }
    void applyHeight(int32_t v) override { Set(Height, v, "height"); }
    void applyFillColor(TAlphaColor v) override { Set(FillColor, v, "fcolor"); }
    void applyFillOpacity(uint8_t v) override { Set(FillOpacity, v, "fopacity"); }
    void applyBrushStyle(TBrushStyle v) override { Set(Brush, v, "brushstyle"); }
    void applyBrushFilename(const QString& v) override { Set(BrushFilename, v, "brushfilename"); }
    void applyLevel(int32_t v) override { Set(Level, v, "level"); }
    void applyLevelField(int32_t v) override { Set(LevelField, v, "levelfield"); }
    void applyWeight(uint8_t v) override { Set(Weight, v, "weight"); }
    void applyPenStyle(TPenStyle v) override { Set(Pen, v, "penstyle"); }
    void applyMarkerVisible(bool v) override { Set(MarkerVisible, v, "markervisible"); }
    void applyFilename(const QString& v) override { Set(Filename, v, "filename"); }
    void applyFontFamily(const QString& v) override { Set(FontFamily, v, "fontfamily"); }
    void applyFontSize(int32_t v) override { Set(FontSize, v, "fontsize"); }
    void applyFontBold(bool v) override { Set(FontBold, v, "fontbold"); }
    void applyFontItalic(bool v) override { Set(FontItalic, v, "fontitalic"); }
    void applyUnit(TPOIUnit v) override { Set(Unit, v, "unit"); }
    // Stores nothing, but logs "reapply" so a test sees where a size is given again between other
    // writes.
    void reapplySize() override { Log << QStringLiteral("reapply"); }

    TQVStyleKind Kind;
    QString Class;
    QString Group;
    QString Props;
    QString Name;
    // poiEllipse unless Poi sets another figure for figure keys such as ".Poi.Text".
    TPOIShape Figure = poiEllipse;
    bool Hover = false;
    bool Selected = false;
    bool HoleParent = false;
    uint32_t StyleTime = 0;

    // One optional per apply method, empty until the sheet calls that method.
    std::optional<bool> Visible, Rotate, MarkerVisible, FontBold, FontItalic;
    std::optional<TAlphaColor> Color, HoverColor, HoverBorderColor, BorderColor, FillColor;
    std::optional<int32_t> BorderSize, XAnchor, YAnchor, ZIndex, Width, Height, Level, LevelField, FontSize;
    std::optional<uint8_t> Opacity, FillOpacity, Weight;
    std::optional<TBrushStyle> Brush;
    std::optional<TPenStyle> Pen;
    std::optional<TPOIUnit> Unit;
    std::optional<QString> BrushFilename, Filename, FontFamily;
    // Every write in order, by the declaration name it comes from.
    QStringList Log;

private:
    // Assignment overwrites any earlier value, so after several writes the field holds the last
    // one while Log keeps each write, named by what.
    template <typename T, typename V> void Set(std::optional<T>& field, V v, const char* what)
    {
        field = v;
        Log << QLatin1String(what);
    }
};

// Builders for each kind, with the class name the sheet matches; the tests match these against
// keys such as ".marker", ".POI", ".Polygone" and ".Line".
inline FakeStyleTarget Marker(const QString& props = {}, const QString& group = QStringLiteral("grp"))
{
    return FakeStyleTarget(skMarker, QStringLiteral("TQVShapeMarker"), props, group);
}
// Poi also takes the figure, read through StyleFigure.
inline FakeStyleTarget Poi(TPOIShape figure, const QString& props = {}, const QString& group = QStringLiteral("grp"))
{
    FakeStyleTarget t(skPOI, QStringLiteral("TQVShapePOI"), props, group);
    t.Figure = figure;
    return t;
}
inline FakeStyleTarget Polygon(const QString& props = {}, const QString& group = QStringLiteral("grp"))
{
    // Spelled "Polygone", the form the tests' ".Polygone" selectors use.
    return FakeStyleTarget(skPolygon, QStringLiteral("TQVShapePolygone"), props, group);
}
inline FakeStyleTarget Line(const QString& props = {}, const QString& group = QStringLiteral("grp"))
{
    return FakeStyleTarget(skLine, QStringLiteral("TQVShapeLine"), props, group);
}
