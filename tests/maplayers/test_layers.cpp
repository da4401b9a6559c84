// Map layers: the map's events reach the layer's operations while it is
// visible and the zoom lies in its range, ends of move are throttled, and
// the shape limit drops the shapes outside the view.
#include "LogCapture.h"
#include "MapLayersFixture.h"
#include "uqvGraphics.h"

#include <vector>

// A layer that counts its ends of move.
class CountingLayer : public TQVNativeLayer {
public:
    using TQVNativeLayer::TQVNativeLayer;
    int EndMoves = 0;
    int Frees = 0;

protected:
    void doMapEndMove(TObject* Sender) override
    {
        ++EndMoves;
        TQVNativeLayer::doMapEndMove(Sender);
    }
    void doMapFree(TObject*) override { ++Frees; }
};

TEST_F(MapLayersTest, ALayerStartsHiddenAndHearsTheMapOnlyWhileVisible)
{
    CountingLayer layer(Map, QStringLiteral("Layer"));
    ASSERT_NE(layer.Shapes(), nullptr);
    EXPECT_EQ(layer.Shapes(), Map->getShapesGroup(QStringLiteral("layer")));
    EXPECT_FALSE(layer.Visible());
    EXPECT_EQ(layer.MaxShapes(), 1000);
    EXPECT_EQ(layer.MinTiming(), 100u);
    EXPECT_EQ(layer.Timing(), 250u);
    EXPECT_EQ(layer.MinZoom(), 0);
    EXPECT_EQ(layer.MaxZoom(), 23);

    Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
    EXPECT_EQ(layer.EndMoves, 0);
    layer.setVisible(true);
    EXPECT_TRUE(layer.Shapes()->Visible());
    Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
    EXPECT_EQ(layer.EndMoves, 1);

    // Outside its zoom range the layer hears nothing.
    layer.setMinZoom(uint8_t(Map->Zoom() + 1));
    Clock.Step(1000);
    Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
    EXPECT_EQ(layer.EndMoves, 1);
    layer.setMinZoom(0);

    Map->AddMarker(Map->Latitude(), Map->Longitude(), QStringLiteral("layer"));
    layer.setVisible(false);
    EXPECT_EQ(layer.Shapes()->Count(), 0);
    EXPECT_FALSE(layer.Visible());
    Clock.Step(1000);
    Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
    EXPECT_EQ(layer.EndMoves, 1);
}

TEST_F(MapLayersTest, EndsOfMoveCloserThanMinTimingReachTheLayerOnce)
{
    CountingLayer layer(Map, QStringLiteral("throttled"));
    layer.setVisible(true);
    struct Case {
        uint32_t step; // ms after the previous end of move
        bool reaches;
    };
    const Case cases[] = { { 0, true }, { 50, false }, { 49, false }, { 1, true }, { 99, false }, { 1, true },
        { 0, false }, { 500, true } };
    int expected = 0;
    for (const Case& c : cases) {
        Clock.Step(c.step);
        Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
        expected += c.reaches ? 1 : 0;
        EXPECT_EQ(layer.EndMoves, expected) << "after a step of " << c.step << " ms";
    }
}

TEST_F(MapLayersTest, MaxShapesDropsTheShapesOutsideTheViewOnceExceeded)
{
    CountingLayer layer(Map, QStringLiteral("limited"));
    layer.setVisible(true);
    const QString group = QStringLiteral("limited");
    auto addFar = [&](int n) {
        for (int i = 0; i < n; ++i)
            Map->AddMarker(-40.0 - i, 100.0 + i, group);
    };
    for (int i = 0; i < 3; ++i) {
        const TLatLng p = Map->At(200 + 100 * i, 240);
        Map->AddMarker(p.Lat, p.Lng, group);
    }
    addFar(4);
    ASSERT_EQ(layer.Shapes()->Count(), 7);

    // Within the limit an end of move keeps everything.
    Clock.Step(1000);
    Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
    EXPECT_EQ(layer.Shapes()->Count(), 7);
    // Lowered below the count: the shapes out of view go at once.
    layer.setMaxShapes(5);
    EXPECT_EQ(layer.Shapes()->Count(), 3);
    // Past the limit again: the next end of move drops them.
    addFar(3);
    ASSERT_EQ(layer.Shapes()->Count(), 6);
    Clock.Step(1000);
    Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
    EXPECT_EQ(layer.EndMoves, 2);
    EXPECT_EQ(layer.Shapes()->Count(), 3);
}

// Each of the map's messages reaches its event, with the layer as sender and
// the message's parameter as the shape or canvas.
TEST_F(MapLayersTest, TheMapsMessagesReachTheirEvents)
{
    TQVNativeLayer layer(Map, QStringLiteral("events"));
    layer.setVisible(true);
    TQVShape* shape = Map->AddMarker(Map->Latitude(), Map->Longitude(), QStringLiteral("events"));
    std::vector<QString> heard;
    auto onShape = [&](const char* name) {
        return [&heard, &layer, shape, name](TObject* sender, TQVShape* s) {
            EXPECT_EQ(sender, &layer);
            EXPECT_EQ(s, shape);
            heard.push_back(QString::fromUtf8(name));
        };
    };
    layer.OnShapeClick = onShape("click");
    layer.OnShapeMove = onShape("move");
    layer.OnShapeDrag = onShape("drag");
    layer.OnShapeRightClick = onShape("right");
    layer.OnMapShapeDescription = [&](TObject* s) {
        EXPECT_EQ(s, shape);
        heard.push_back(QStringLiteral("description"));
    };
    layer.OnMapShapehint = [&](TObject* s) {
        EXPECT_EQ(s, shape);
        heard.push_back(QStringLiteral("hint"));
    };
    auto onCanvas = [&](const char* name) {
        return [&heard, &layer, name](TObject* sender, TQVCanvas* canvas) {
            EXPECT_EQ(sender, &layer);
            EXPECT_NE(canvas, nullptr);
            heard.push_back(QString::fromUtf8(name));
        };
    };
    layer.OnMapPaint = onCanvas("paint");
    layer.OnShapesPaint = onCanvas("shapespaint");
    layer.OnMapHiResChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &layer);
        heard.push_back(QStringLiteral("hires"));
    };

    TQVCanvas canvas;
    struct Case {
        uint32_t msg;
        TObject* param;
        const char* event;
    };
    const Case cases[] = { { QV_MAP_SHAPECLICK, shape, "click" }, { QV_MAP_SHAPEMOVE, shape, "move" },
        { QV_MAP_SHAPEDRAG, shape, "drag" }, { QV_MAP_SHAPERIGHTCLICK, shape, "right" },
        { QV_MAP_SHAPEDESCRIPTION, shape, "description" }, { QV_MAP_SHAPEHINT, shape, "hint" },
        { QV_MAP_PAINT, &canvas, "paint" }, { QV_MAP_SHAPESPAINT, &canvas, "shapespaint" },
        { QV_MAP_HIRESCHANGE, Map, "hires" } };
    for (const Case& c : cases) {
        heard.clear();
        Map->NotifyObservers(c.msg, c.param);
        ASSERT_EQ(heard.size(), 1u) << c.event;
        EXPECT_EQ(heard[0], QString::fromUtf8(c.event));
    }

    // A parameter of another class is told and skips the event.
    TLogCapture log;
    heard.clear();
    Map->NotifyObservers(QV_MAP_SHAPECLICK, &canvas);
    Map->NotifyObservers(QV_MAP_PAINT, shape);
    EXPECT_TRUE(heard.empty());
    EXPECT_EQ(log.Count("qv.map", QtWarningMsg, { QStringLiteral("another class") }), 2);
}

// A layer may outlive its map: it forgets the map and the group when the map
// goes, and goes itself without touching them.
TEST_F(MapLayersTest, ALayerOutlivingItsMapForgetsIt)
{
    auto layer = std::make_unique<CountingLayer>(Map, QStringLiteral("orphan"));
    layer->setVisible(true);
    Window.reset();
    Map = nullptr;
    EXPECT_EQ(layer->Frees, 1);
    EXPECT_EQ(layer->Map(), nullptr);
    EXPECT_EQ(layer->Shapes(), nullptr);
    EXPECT_FALSE(layer->Visible());
    layer->setVisible(true);
    layer->setMaxShapes(0);
    layer->Clear();
    layer.reset();
}
