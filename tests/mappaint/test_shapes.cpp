// Shapes on the painted map: drawn after the tiles on every frame, and found
// under the pointer by clicks made of synthesized mouse events.
#include "PaintTestSupport.h"

#include "uqvNativeShape.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

// Sends one synthesized mouse event straight to the widget with sendEvent, so the map's handler
// has run before this returns; the global position comes from mapToGlobal so both coordinates
// agree.
void Mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons)
{
    // The event's own button is always the left one, while buttons is the state held after it:
    // LeftButton for the press, NoButton for the move and the release.
    QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Move, press and release at one point: a click.
void ClickAt(QWidget* w, QPoint pos)
{
    Mouse(w, QEvent::MouseMove, pos, Qt::NoButton);
    Mouse(w, QEvent::MouseButtonPress, pos, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, pos, Qt::NoButton);
}

class MapShapesPaint : public PaintTest {
protected:
    // Turns a pixel of the current view into a latitude and longitude with Map->At and adds a
    // marker there, with an empty string; the static_cast relies on nsMarker producing a
    // TQVShapeMarker.
    TQVShapeMarker* MarkerAt(int x, int y)
    {
        const TLatLng at = Map->At(x, y);
        return static_cast<TQVShapeMarker*>(Map->ShapesGroup()->Add(nsMarker, at.Lat, at.Lng, QString()));
    }
};

TEST_F(MapShapesPaint, ShapesAreDrawnOverTheTilesOnEveryFrame)
{
    ShowMap();
    FillMemoryCache(Map->Zoom());
    TQVShapeMarker* marker = MarkerAt(320, 240);
    marker->setColor(0xFF0000FF);
    Map->Redraw();
    // The default point (12 pixels) in the marker's colour covers the tile.
    EXPECT_GT(CountNear(Map->BackBuffer(), 0xFF0000FF, 24, QRect(310, 230, 20, 20)), 20);
    // Moving the centre 40 pixels right shifts the marker 40 pixels left on screen, from the box
    // at x 310 to the one at x 270; the cache is refilled for the tiles that come into view.
    Map->setCenter(Map->FromXYToLatLng(320 + 40, 240));
    FillMemoryCache(Map->Zoom());
    Map->Redraw();
    EXPECT_GT(CountNear(Map->BackBuffer(), 0xFF0000FF, 24, QRect(270, 230, 20, 20)), 20);
    // Almost none of the colour at the old spot shows the new frame did not keep the earlier
    // marker.
    EXPECT_LT(CountNear(Map->BackBuffer(), 0xFF0000FF, 24, QRect(310, 230, 20, 20)), 5);
}

TEST_F(MapShapesPaint, ClickOnAMarkerRaisesTheShapeClickBesideItTheMapClick)
{
    ShowMap();
    TQVShapeMarker* marker = MarkerAt(320, 240);
    Map->Redraw();
    std::vector<TQVShape*> shapeClicks;
    int mapClicks = 0;
    Map->OnShapeClick = [&](TObject* sender, TQVShape* shape) {
        EXPECT_EQ(sender, static_cast<TObject*>(Map));
        shapeClicks.push_back(shape);
    };
    Map->OnMapClick = [&](TObject*, double, double) { ++mapClicks; };
    // A click on the marker's own pixel must reach OnShapeClick with the map as sender, and
    // OnMapClick must not fire.
    ClickAt(Map, { 320, 240 });
    ASSERT_EQ(shapeClicks.size(), 1u);
    EXPECT_EQ(shapeClicks[0], marker);
    EXPECT_EQ(mapClicks, 0);
    Clock->Step(1000); // not a double click
    // A click on empty map away from the marker raises only OnMapClick.
    ClickAt(Map, { 420, 300 });
    EXPECT_EQ(shapeClicks.size(), 1u);
    EXPECT_EQ(mapClicks, 1);
}

TEST_F(MapShapesPaint, InfoWindowCloseBoxTakesTheClick)
{
    ShowMap();
    const TLatLng at = Map->At(320, 300);
    TQVShape* shape = Map->ShapesGroup()->Add(nsInfoWindow, at.Lat, at.Lng, QString());
    auto* window = static_cast<TQVShapeInfoWindow*>(shape);
    window->setContent(QStringLiteral("Some <b>text</b>"));
    Map->Redraw();
    int shapeClicks = 0, closed = 0;
    Map->OnShapeClick = [&](TObject*, TQVShape*) { ++shapeClicks; };
    Map->ShapesGroup()->setOnCloseInfoWindow([&](TObject*) { ++closed; });
    // Five pixels in from the window's top right corner: the click there closes the window through
    // OnCloseInfoWindow, and OnShapeClick does not fire.
    ClickAt(Map, { window->Left() + window->Width() - 5, window->Top() + 5 });
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(shapeClicks, 0);
    EXPECT_FALSE(window->Visible());
}

} // namespace
