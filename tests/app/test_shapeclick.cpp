// The main window's answer to a click on a shape: an info window of the
// default group shows the shape's property lines at the shape.
#include "LoopbackTileHostsTest.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeShape.h"
#include "uqvNativeTileServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {

void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

using ShapeClickTest = LoopbackTileHostsTest;

TEST_F(ShapeClickTest, ClickedMarkerShowsItsPropertiesInAnInfoWindow)
{
    TForm1 form;
    form.show();
    RAVEvezorOvo* map = form.map;
    ASSERT_TRUE(PumpUntil([&] { return map->CanDraw(); }));
    const TLatLng at = map->FromXYToLatLng(320, 330);
    TQVShape* marker = map->ShapesGroup()->Add(nsMarker, at.Lat, at.Lng, QString());
    marker->setProperty(QStringLiteral("name"), QStringLiteral("Notre-Dame"));
    // The frame that draws the marker also fills the lists the click reads.
    ASSERT_TRUE(PumpUntil([&] {
        const auto& drawn = map->Shapes()->ShapesDraw();
        return std::find(drawn.begin(), drawn.end(), marker) != drawn.end();
    }));
    const QPoint pos(320, 330);
    Mouse(map, QEvent::MouseMove, pos, Qt::NoButton);
    Mouse(map, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    Mouse(map, QEvent::MouseButtonRelease, pos, Qt::NoButton);

    TQVShapeInfoWindowList* windows = map->Shapes()->InfoWindows();
    ASSERT_EQ(windows->Count(), 1);
    TQVShapeInfoWindow* window = windows->getInfoWindow(0);
    EXPECT_EQ(window->Content(), marker->properties().trimmed());
    EXPECT_TRUE(window->Content().contains(QStringLiteral("qvshape:TQVShapeMarker")));
    EXPECT_TRUE(window->Content().contains(QStringLiteral("name:Notre-Dame")));
    EXPECT_TRUE(window->CloseButton());
    EXPECT_TRUE(window->Visible());
    EXPECT_EQ(window->Latitude(), marker->Latitude());
    EXPECT_EQ(map->Shapes()->ZIndex(), map->TopGroupZIndex() - 1);

    // Drawn above the marker: its white box shows in the window.
    ASSERT_TRUE(PumpUntil([&] {
        const QImage shot = form.grab().toImage();
        return shot.pixelColor(320, window->Top() + window->Height() / 2) == QColor(Qt::white);
    }));
    const QImage shot = form.grab().toImage();
    const QString file = QDir(TestOutputDir()).filePath(QStringLiteral("shape_click_infowindow.png"));
    EXPECT_TRUE(shot.save(file));
}

TEST_F(ShapeClickTest, RightClickCentresOnTheFirstMarkerOnlyWhenThereIsOne)
{
    TForm1 form;
    form.show();
    RAVEvezorOvo* map = form.map;
    ASSERT_TRUE(PumpUntil([&] { return map->CanDraw(); }));
    const double lat = map->Latitude();
    const double lng = map->Longitude();
    form.mapMapRightClick(map, 0, 0); // no marker: nothing moves
    EXPECT_DOUBLE_EQ(map->Latitude(), lat);
    EXPECT_DOUBLE_EQ(map->Longitude(), lng);

    const TLatLng first = map->FromXYToLatLng(100, 100);
    const TLatLng second = map->FromXYToLatLng(500, 400);
    map->ShapesGroup()->Add(nsMarker, first.Lat, first.Lng, QString());
    map->ShapesGroup()->Add(nsMarker, second.Lat, second.Lng, QString());
    form.mapMapRightClick(map, 0, 0);
    EXPECT_NEAR(map->Latitude(), first.Lat, 1e-9);
    EXPECT_NEAR(map->Longitude(), first.Lng, 1e-9);
}

TEST_F(ShapeClickTest, ShapeRightClickPansToAMarkerButNotToAVectorTileFeature)
{
    TForm1 form;
    form.show();
    RAVEvezorOvo* map = form.map;
    ASSERT_TRUE(PumpUntil([&] { return map->CanDraw(); }));
    const double lat = map->Latitude();
    const double lng = map->Longitude();

    // A feature of a vector tile: its group goes on zooming out.
    const TLatLng at = map->FromXYToLatLng(500, 400);
    TQVShape* feature = map->ShapesGroup()->Add(nsMarker, at.Lat, at.Lng, QStringLiteral("_JSON_16\\1\\2"));
    ASSERT_NE(feature, nullptr);
    ASSERT_NE(feature->Group(), nullptr);
    feature->Group()->RemoveIfZoomOut = true;
    form.mapShapeRightClick(map, feature);
    form.mapShapeRightClick(map, nullptr);
    EXPECT_DOUBLE_EQ(map->Latitude(), lat);
    EXPECT_DOUBLE_EQ(map->Longitude(), lng);

    // A marker up and to the left, where the feature is down and to the
    // right: the map pans to the marker and on its way never moves towards
    // the feature, as it would had a pan to the feature been queued first.
    const TLatLng to = map->FromXYToLatLng(100, 100);
    TQVShape* marker = map->ShapesGroup()->Add(nsMarker, to.Lat, to.Lng, QString());
    form.mapShapeRightClick(map, marker);
    double southMost = lat;
    double eastMost = lng;
    EXPECT_TRUE(PumpUntil([&] {
        southMost = std::min(southMost, map->Latitude());
        eastMost = std::max(eastMost, map->Longitude());
        return std::abs(map->Latitude() - to.Lat) < 1e-6 && std::abs(map->Longitude() - to.Lng) < 1e-6;
    }));
    EXPECT_GE(southMost, lat - 1e-9);
    EXPECT_LE(eastMost, lng + 1e-9);
}

} // namespace
