// Placing a shape on screen: each kind's screen rectangle for a known
// position and view, through the road a frame takes (ShowOnMap, and Draw
// where drawing places the figure) and through a move that no frame follows.
#include "ShapesFixture.h"

#include <array>

using namespace shapetest;

namespace {

enum class TKind { Marker, Poi, InfoWindow, DefaultPoint };

enum class TRoad {
    // ShowOnMap, then Draw for the point of interest and the default point.
    Frame,
    // SetPosition while the group is already marked modified, so that no
    // ShowOnMap follows the move.
    Move,
};

// The view's projection: none (Web Mercator), or one whose world pixels
// fall on half pixels, with the view's origin on an odd pixel.
enum class TView { Mercator, HalfPixels };

struct TPlaceCase {
    const char* what;
    TKind kind;
    TRoad road;
    TView view;
    uint8_t zoom;
    float scale;
    double lat, lng;
    int32_t xAnchor, yAnchor;
    // Size of a marker, a point of interest (in its unit) or an info window
    // (width only); the default point sizes itself.
    int32_t width, height;
    TPOIUnit unit;
    // Left, top, right, bottom.
    std::array<int32_t, 4> rect;
};

// Half-pixel world: x = lng * 1024 + 0.5, y = -lat * 1024 + 0.5 (exact in
// binary, so every position of the table falls on a tie).
void HalfPixelProjection(double lat, double lng, double& x, double& y)
{
    x = lng * 1024 + 0.5;
    y = -lat * 1024 + 0.5;
}
// The view centre of that world: x 2048.75 rounds to 2049, an odd origin.
constexpr double HalfViewLat = -48.0 - 0.25 / 1024;
constexpr double HalfViewLng = 2.0 + 0.25 / 1024;
constexpr double HalfShapeLat = -48.0 - 4.0 / 1024;
constexpr double HalfShapeLng = 2.0 + 4.0 / 1024;

constexpr double Lat = 48.013;
constexpr double Lng = 2.021;
constexpr int32_t Half = QV_ANCHOR_HALF;

// clang-format off
const TPlaceCase Cases[] = {
    // Markers: the anchor is the offset from the rectangle's top left to the position.
    { "marker, bottom centre", TKind::Marker, TRoad::Frame, TView::Mercator, 10, 1, Lat, Lng, 16, 32, 32, 32, puPixel, { 100, 54, 132, 86 } },
    { "marker, top left", TKind::Marker, TRoad::Frame, TView::Mercator, 10, 1, Lat, Lng, 0, 0, 32, 32, puPixel, { 116, 86, 148, 118 } },
    { "marker, centred", TKind::Marker, TRoad::Frame, TView::Mercator, 10, 1, Lat, Lng, Half, Half, 31, 33, puPixel, { 101, 70, 132, 103 } },
    { "marker, centred across", TKind::Marker, TRoad::Frame, TView::Mercator, 10, 1, Lat, Lng, Half, 5, 40, 20, puPixel, { 96, 81, 136, 101 } },
    { "marker, custom", TKind::Marker, TRoad::Frame, TView::Mercator, 15, 2, Lat, Lng, 5, -7, 24, 48, puPixel, { 585, -346, 609, -298 } },
    { "marker, beyond the world's latitude", TKind::Marker, TRoad::Frame, TView::Mercator, 10, 1, 86, Lng, 16, 32, 32, 32, puPixel, { -132444, -91057, -132412, -91025 } },
    { "marker, half pixels", TKind::Marker, TRoad::Frame, TView::HalfPixels, 10, 1, HalfShapeLat, HalfShapeLng, 0, 0, 32, 32, puPixel, { 103, 103, 135, 135 } },
    { "marker moved, centred", TKind::Marker, TRoad::Move, TView::Mercator, 10, 1, Lat, Lng, Half, Half, 31, 33, puPixel, { 101, 70, 132, 103 } },
    { "marker moved, custom", TKind::Marker, TRoad::Move, TView::Mercator, 12, 1, Lat, Lng, 5, -7, 24, 48, puPixel, { 157, 51, 181, 99 } },
    // Points of interest: centred on the position, the anchor shifts them.
    { "point, pixels", TKind::Poi, TRoad::Frame, TView::Mercator, 10, 1, Lat, Lng, 0, 0, 20, 10, puPixel, { 106, 81, 126, 91 } },
    { "point, pixels shifted", TKind::Poi, TRoad::Frame, TView::Mercator, 10, 1, Lat, Lng, 3, -4, 21, 11, puPixel, { 109, 77, 129, 87 } },
    { "point, pixels at scale 2", TKind::Poi, TRoad::Frame, TView::Mercator, 10, 2, Lat, Lng, 3, -4, 21, 11, puPixel, { 101, 67, 143, 89 } },
    { "point, pixels at scale 1.5", TKind::Poi, TRoad::Frame, TView::Mercator, 10, 1.5f, Lat, Lng, 3, 5, 21, 11, puPixel, { 104, 86, 136, 102 } },
    { "point, metres", TKind::Poi, TRoad::Frame, TView::Mercator, 15, 1, Lat, Lng, 2, 2, 50, 30, puMeter, { 584, -355, 600, -347 } },
    { "point, metres at scale 2", TKind::Poi, TRoad::Frame, TView::Mercator, 16, 2, Lat, Lng, 2, -3, 50, 30, puMeter, { 1065, -817, 1095, -799 } },
    { "point, half anchor", TKind::Poi, TRoad::Frame, TView::Mercator, 10, 1, Lat, Lng, Half, 0, 20, 10, puPixel, { -77671, 81, -77651, 91 } },
    { "point, half pixels", TKind::Poi, TRoad::Frame, TView::HalfPixels, 10, 1, HalfShapeLat, HalfShapeLng, 0, 0, 20, 10, puPixel, { 93, 98, 113, 108 } },
    { "point moved", TKind::Poi, TRoad::Move, TView::Mercator, 10, 1, Lat, Lng, 3, -4, 21, 11, puPixel, { 113, 90, 134, 101 } },
    // Info windows: the box stands above the position.
    { "info window", TKind::InfoWindow, TRoad::Frame, TView::Mercator, 10, 1, Lat, Lng, 0, 0, 120, 0, puPixel, { 56, 36, 176, 86 } },
    { "info window, hint anchor", TKind::InfoWindow, TRoad::Frame, TView::Mercator, 13, 2, Lat, Lng, 3, -42, 121, 0, puPixel, { 104, -105, 346, -55 } },
    { "info window, beyond the world's latitude", TKind::InfoWindow, TRoad::Frame, TView::Mercator, 10, 1, 86, Lng, 0, 0, 120, 0, puPixel, { 56, -99965, 176, -99915 } },
    { "info window, half pixels", TKind::InfoWindow, TRoad::Frame, TView::HalfPixels, 10, 1, HalfShapeLat, HalfShapeLng, 0, 0, 120, 0, puPixel, { 44, 54, 164, 104 } },
    { "info window moved", TKind::InfoWindow, TRoad::Move, TView::Mercator, 10, 1, Lat, Lng, 3, -42, 120, 0, puPixel, { 113, 128, 233, 178 } },
    // The default point of a marker without picture: 12 pixels, centred, scaled.
    { "default point", TKind::DefaultPoint, TRoad::Frame, TView::Mercator, 10, 1, Lat, Lng, 16, 32, 32, 32, puPixel, { 110, 80, 122, 92 } },
    { "default point at scale 1.5", TKind::DefaultPoint, TRoad::Frame, TView::Mercator, 14, 1.5f, Lat, Lng, 16, 32, 32, 32, puPixel, { 335, -136, 353, -118 } },
    { "default point at scale 2", TKind::DefaultPoint, TRoad::Frame, TView::Mercator, 10, 2, Lat, Lng, 16, 32, 32, 32, puPixel, { 104, 74, 128, 98 } },
    { "default point, beyond the world's latitude", TKind::DefaultPoint, TRoad::Frame, TView::Mercator, 10, 1, 86, Lng, 16, 32, 32, 32, puPixel, { 110, -99921, 122, -99909 } },
    { "default point, half pixels", TKind::DefaultPoint, TRoad::Frame, TView::HalfPixels, 10, 1, HalfShapeLat, HalfShapeLng, 16, 32, 32, 32, puPixel, { 98, 98, 110, 110 } },
};
// clang-format on

class ShapePlacement : public ShapesTest {
protected:
    void SetView(const TPlaceCase& c)
    {
        World.setZoom(c.zoom);
        World.setScale(c.scale);
        if (c.view == TView::HalfPixels) {
            World.setOnProjectionLatLngToXY(HalfPixelProjection);
            CentreOn(HalfViewLat, HalfViewLng);
        } else {
            World.setOnProjectionLatLngToXY({});
            CentreOn(CentreLat, CentreLng);
        }
    }

    // Makes the case's shape; a moved shape starts at the view's centre.
    TQVShape* Make(const TPlaceCase& c)
    {
        const double lat = c.road == TRoad::Move ? CentreLat : c.lat;
        const double lng = c.road == TRoad::Move ? CentreLng : c.lng;
        TQVShape* shape = nullptr;
        switch (c.kind) {
        case TKind::Marker:
        case TKind::DefaultPoint: {
            TQVShapeMarker* m = Group->Markers()->getMarker(Group->Markers()->Add(lat, lng));
            m->setWidth(c.width);
            m->setHeight(c.height);
            shape = m;
            break;
        }
        case TKind::Poi: {
            TQVShapePOI* p = Group->Pois()->getPoi(Group->Pois()->Add(lat, lng));
            p->setPOIUnit(c.unit);
            p->setWidth(c.width);
            p->setHeight(c.height);
            shape = p;
            break;
        }
        case TKind::InfoWindow: {
            TQVShapeInfoWindow* w = Group->InfoWindows()->getInfoWindow(Group->InfoWindows()->Add(lat, lng, QString()));
            w->setWidth(c.width);
            shape = w;
            break;
        }
        }
        shape->setXAnchor(c.xAnchor);
        shape->setYAnchor(c.yAnchor);
        return shape;
    }

    std::array<int32_t, 4> Place(const TPlaceCase& c, TQVShape* shape)
    {
        if (c.road == TRoad::Move) {
            Group->setModified(true);
            shape->SetPosition(c.lat, c.lng);
            return { shape->Left(), shape->Top(), shape->Left() + shape->Width(), shape->Top() + shape->Height() };
        }
        shape->ShowOnMap(false);
        if (c.kind == TKind::Poi || c.kind == TKind::DefaultPoint) {
            EXPECT_TRUE(Canvas.BeginUpdate());
            shape->Draw();
            Canvas.EndUpdate();
        }
        if (auto* p = dynamic_cast<TQVShapePOI*>(shape))
            return { p->Left(), p->Top(), p->Right2(), p->Bottom2() };
        return { shape->Left(), shape->Top(), shape->Left() + shape->Width(), shape->Top() + shape->Height() };
    }
};

TEST_F(ShapePlacement, EachKindLandsOnItsScreenRectangle)
{
    for (const TPlaceCase& c : Cases) {
        SetView(c);
        TQVShape* shape = Make(c);
        const std::array<int32_t, 4> rect = Place(c, shape);
        EXPECT_EQ(rect, c.rect) << c.what << ": " << rect[0] << ", " << rect[1] << ", " << rect[2] << ", " << rect[3];
        shape->Remove();
    }
}

} // namespace
