// The lists of lines and polygons of a group.
#pragma once

#include "uqvNativeShape_line.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_polygon.h"

#include <memory>
#include <vector>

// What the line and the polygon lists share: a shape goes and the bounds
// follow, a clear frees every shape, the bounds are the boxes of the
// visible shapes, and a shape AddOnce built takes its box at once (its path
// change waits for the next drawing; fitBounds and the bounds getters want
// the box now).
template <class TShape> class TQVLineKindList : public TQVTypedShapeList<TShape> {
public:
    using TQVTypedShapeList<TShape>::TQVTypedShapeList;
    ~TQVLineKindList() override
    {
        this->Detach();
        TQVLineKindList::Clear();
    }
    void Delete(int32_t index) override { this->FreeAndRebound(index); }
    void Clear() override { this->FreeAndClear(); }
    void ClearNoOnMap() override { this->DeleteNotOnMap(); }
    void getBounds() override
    {
        if (!this->FList.empty() && this->Visible())
            LineListBounds(this->FList, this->FLatSW, this->FLngSW, this->FLatNE, this->FLngNE);
    }

protected:
    void Built(TQVShape* shape) override { shape->getBounds(); }
    // The vertices of an Add, in pairs; an odd count throws.
    static void CheckPairs(const std::vector<double>& dLatLngs);

private:
    static void LineListBounds(const std::vector<std::unique_ptr<TQVShape>>& shapes, double& latSW, double& lngSW,
        double& latNE, double& lngNE);
};

// Made once, in uqvNativeShape_lists_lines.cpp.
extern template class TQVLineKindList<TQVShapeLine>;
extern template class TQVLineKindList<TQVShapePolygone>;

class TQVShapeLineList : public TQVLineKindList<TQVShapeLine> {
public:
    using TQVLineKindList::TQVLineKindList;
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
    void Draw();
};

class TQVShapePolygoneList : public TQVLineKindList<TQVShapePolygone> {
public:
    using TQVLineKindList::TQVLineKindList;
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
    void Draw();
};
