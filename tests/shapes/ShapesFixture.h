// A small map for shape tests: a 200 x 200 view at zoom 10 centred on
// Centre, a drawing surface of the same size and a set of shape groups that
// counts its repaints and records the messages it sends.
#pragma once

#include "PixelProbe.h"
#include "TestSupport.h"
#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeShape.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace shapetest {

constexpr double CentreLat = 48.0;
constexpr double CentreLng = 2.0;
constexpr int ViewSide = 200;

// A PNG picture of side x side pixels filled with color, as a data URI.
inline QString PngDataUri(int side, QColor color, QColor corner = QColor())
{
    QImage picture(side, side, QImage::Format_ARGB32_Premultiplied);
    picture.fill(color);
    if (corner.isValid())
        for (int y = 0; y < side / 4; ++y)
            for (int x = 0; x < side / 4; ++x)
                picture.setPixelColor(x, y, corner);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

class ShapesTest : public ::testing::Test {
protected:
    ShapesTest()
    {
        World.setTileSize(256);
        World.setZoom(10);
        World.setWidth(ViewSide);
        World.setHeight(ViewSide);
        World.setScale(1);
        CentreOn(CentreLat, CentreLng);
        Canvas.setWidth(ViewSide);
        Canvas.setHeight(ViewSide);
        Canvas.Canvas().Clear(0xFFFFFFFF);
        Set = std::make_unique<TQVShapesGroup>(
            &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        Set->setOnRePaint([this](TObject*) { ++Repaints; });
        Set->setOnNotify([this](uint32_t msg, TObject* param) { Messages.push_back({ msg, param }); });
        Group = Set->getShapes(QStringLiteral("test"));
        // Shapes keep their own look here: the default sheet would, for
        // one, raise every point of interest by 20.
        Set->Styles()->setRules(QString());
        // Lists an earlier test cleared keep their slabs until the event
        // loop turns: each test starts from the pools' settled state.
        TQVShapePool::ReleaseReserves();
    }
    ~ShapesTest() override { Set.reset(); }

    // Moves the view (of that side) so that the position is at the view's
    // centre; sets the view bounds.
    void CentreOn(double lat, double lng, int side = ViewSide)
    {
        int64_t wx = 0, wy = 0;
        World.LatLngToWorldXY(lat, lng, wx, wy);
        World.setleft(wx - side / 2);
        World.settop(wy - side / 2);
        double neLat, neLng, swLat, swLng;
        World.XYToLatLng(side, 0, neLat, neLng);
        World.XYToLatLng(0, side, swLat, swLng);
        World.setNorthEastLatitude(neLat);
        World.setNorthEastLongitude(neLng);
        World.setSouthWestLatitude(swLat);
        World.setSouthWestLongitude(swLng);
    }
    // The position under a view pixel.
    void At(int x, int y, double& lat, double& lng) const { World.XYToLatLng(x, y, lat, lng); }
    TQVShapeMarker* AddMarkerAt(int x, int y)
    {
        double lat, lng;
        At(x, y, lat, lng);
        return Group->Markers()->getMarker(Group->Markers()->Add(lat, lng));
    }
    TQVShapePOI* AddPoiAt(int x, int y)
    {
        double lat, lng;
        At(x, y, lat, lng);
        return Group->Pois()->getPoi(Group->Pois()->Add(lat, lng));
    }
    void ClearCanvas() { Canvas.Canvas().Clear(0xFFFFFFFF); }
    // ShowOnMap, then Draw inside one scene, as a paint pass does.
    void DrawShape(TQVShape* shape)
    {
        ASSERT_TRUE(shape->ShowOnMap(false));
        ASSERT_TRUE(Canvas.BeginUpdate());
        shape->Draw();
        Canvas.EndUpdate();
    }
    const QImage& Picture() { return Canvas.Bitmap(); }

    struct TMessage {
        uint32_t Msg;
        TObject* Param;
    };
    TObject MapControl;
    TQVWorldInfo World;
    TQVCanvas Canvas;
    std::unique_ptr<TQVShapesGroup> Set;
    TQVShapes* Group = nullptr;
    int Repaints = 0;
    std::vector<TMessage> Messages;
};

} // namespace shapetest
