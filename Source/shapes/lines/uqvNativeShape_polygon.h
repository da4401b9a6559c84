// The filled polygon shape TQVShapePolygone: a closed line filled with a
// colour or a picture, with its inside test, area, holes and the walls and
// roof of a pseudo three-dimensional block (Level).
#pragma once

#include "uqvGraphics.h"
#include "uqvNativeShape_line.h"

#include <memory>
#include <vector>

// One edge of the outline, used while the walls are built.
class TPaireLatLng : public TObject {
public:
    TLatLng Point1;
    TLatLng Point2;
};

/* Level state: FLevel 0 is flat. A Level of 1 or more builds the walls and
   the roof as polygons of the private group "LEVEL_" + id, which then stands
   for the polygon on the map (the flat polygon is not shown while that
   group is visible); Level 0 takes them away again. Editing hides them.

   Holes: a polygon whose HoleParent is set is a hole of that polygon. The
   parent leaves its holes out of its fill and of its inside tests; a hole
   draws only its outline. */
class TQVShapePolygone : public TQVShapeLine {
public:
    explicit TQVShapePolygone(TQVShapeList* owner = nullptr);
    ~TQVShapePolygone() override;
    QString ClassName() const override { return QStringLiteral("TQVShapePolygone"); }
    bool NativeKind(TNativeShape& kind) const override
    {
        kind = nsPolygon;
        return true;
    }

    void SaveStyle() override;
    void RestoreStyle() override;
    // What the style sheet writes (uqvNativeShape_kinds_style.cpp).
    bool StyleHasHoleParent() const override { return HoleParent() != nullptr; }
    void applyFillColor(TAlphaColor value) override { FFillColor = value; }
    void applyFillOpacity(uint8_t value) override { FFillOpacity = value; }
    void applyBrushStyle(TBrushStyle value) override { FPolygoneStyle = value; }
    void applyBrushFilename(const QString& value) override { setBrushFilename(value); }
    void applyLevel(int32_t value) override { setLevel(value); }
    void applyLevelField(int32_t value) override { FLevel = value; }
    void setEditable(bool value) override;
    void Update() override;
    void Draw() override;
    bool IsHover(int32_t iX, int32_t iY) override;
    bool ShowOnMap(bool isMoving) override;
    void ComputeScreenPoints() override;
    // A polygon's world points are an outline: reduced as a closed ring.
    bool ClosedOutline() const override { return true; }
    void setBorderColor(TAlphaColor value) override;
    void setBorderSize(int32_t value) override;
    double PositionAndDistanceOfNearestPointTo(double LatPt, double LngPt, double& nrLatPt, double& nrLngPt) override;
    // Closed track, Polygon placemark and feature (uqvNativeShape_export_lines.cpp).
    QString ToGpx() override;
    QString ToKml() override;
    QString ToGeoJSon() override;

    // The outer ring when this polygon is a hole; nil once that one is freed.
    TQVShapePolygone* HoleParent() const;
    // Makes this polygon a hole of value (nil: none).
    void setHoleParent(TQVShapePolygone* value);
    TAlphaColor FillColor() const { return FFillColor; }
    void setFillColor(TAlphaColor value);
    TBrushStyle Style() const { return FPolygoneStyle; }
    void setStyle(TBrushStyle value);
    uint8_t FillOpacity() const { return FFillOpacity; }
    void setFillOpacity(int32_t value);
    const QString& BrushFilename() const { return FBrushFilename; }
    void setBrushFilename(const QString& value);
    // Names the fill picture without fetching it (a record being read): the
    // next draw with bsGraphic asks for it.
    void setBrushFilenameField(const QString& value)
    {
        if (value == FBrushFilename)
            return;
        FBrushFilename = value;
        FGraphic = QImage();
    }
    const QImage& Graphic() const { return FGraphic; }
    int32_t Level() const { return FLevel; }
    void setLevel(int32_t value);
    // The wall group while it exists as a group of the set.
    TQVShapes* LevelShapes() const;
    // The position lies inside (even-odd rule over all edges), and in none
    // of the holes.
    bool ContainsLatLng(double Lat, double Lng) const;
    // Area in km^2 (three decimals); 0 below three vertices.
    double Area();
    const TPolygon& ScreenOutline() const { return PXYPoints; }
    // The screen outline as a closed path (made at each call: a polygon
    // keeps none, the surface draws a plain outline from the points).
    TPathData PathData() const;

private:
    // Builds (value >= 1) or removes (value < 1) the walls.
    void BuildLevel(int32_t value);
    // The wall group while it exists as a group of the set.
    TQVShapeGroupHost* LevelGroup() const;
    // The holes still alive.
    std::vector<TQVShapePolygone*> LiveHoles() const;
    // Inside the outline of screen points (even-odd rule).
    static bool InsideScreen(const TPolygon& pts, double x, double y);
    // Inside the ring of vertices in degrees (even-odd rule).
    bool InsideVertices(double Lat, double Lng) const;

    TQVShapePolygone* FHoleParent = nullptr;
    std::weak_ptr<bool> FHoleParentAlive;
    // The holes of this polygon, each with its token.
    std::vector<std::pair<TQVShapePolygone*, std::weak_ptr<bool>>> FHoles;
    TAlphaColor FFillColor = 0xFFFF0000;
    TBrushStyle FPolygoneStyle = bsSolid;
    int32_t FLevel = 0;
    TQVShapeGroupHost* FLevelShapes = nullptr;
    // The outline in view pixels.
    TPolygon PXYPoints;
    // The fill picture from the set's picture cache.
    QImage FGraphic;
    QString FBrushFilename;
    // FFillOpacity: 0..100.
    uint8_t FFillOpacity = 50;
    // The look kept by SaveStyle beside the line's.
    uint8_t FSavedFillOpacity = 50;
    TAlphaColor FSavedFillColor = 0xFFFF0000;
    QString FSavedLevel;
};
