// The lists of lines and polygons of a group.
#pragma once

#include "uqvNativeShape_line.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_polygon.h"

#include <vector>

class TQVShapeLineList : public TQVTypedShapeList<TQVShapeLine> {
public:
    using TQVTypedShapeList::TQVTypedShapeList;
    ~TQVShapeLineList() override;
    bool NativeKind(TNativeShape& kind) const override
    {
        kind = nsLine;
        return true;
    }
    int32_t Add(double dLatitude, double dLongitude);
    int32_t Add(const std::vector<double>& dLatLngs);
    TQVShapeLine* getLine(int32_t index) const { return at(index); }
    // Tracks; a named line and the unnamed lines after it whose hint is its
    // name are the segments of one track.
    QString ToGpx() const override;
    // Shared style blocks, then the placemarks; a FeatureCollection.
    QString ToKml() const override;
    QString ToGeoJSon() const override;
    void Delete(int32_t index) override;
    void Clear() override;
    void ClearNoOnMap() override;
    void getBounds() override;
    void Draw();

protected:
    void Built(TQVShape* shape) override;
};

class TQVShapePolygoneList : public TQVTypedShapeList<TQVShapePolygone> {
public:
    using TQVTypedShapeList::TQVTypedShapeList;
    ~TQVShapePolygoneList() override;
    bool NativeKind(TNativeShape& kind) const override
    {
        kind = nsPolygon;
        return true;
    }
    int32_t Add(double dLatitude, double dLongitude);
    int32_t Add(const std::vector<double>& dLatLngs);
    TQVShapePolygone* getPoly(int32_t index) const { return at(index); }
    // The first polygon, from index 0, whose inside holds the position.
    TQVShape* ShapeByLatLng(double Lat, double Lng) const override;
    // Shared style blocks, then the placemarks.
    QString ToKml() const override;
    void Delete(int32_t index) override;
    void Clear() override;
    void ClearNoOnMap() override;
    void getBounds() override;
    void Draw();

protected:
    void Built(TQVShape* shape) override;
};
