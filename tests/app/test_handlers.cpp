// The main window's handlers driven through input on the window: the car of
// a long click, the info window of a shape click, the right clicks and the
// base-layer check box.
#include "LoopbackTileHostsTest.h"
#include "TestSupport.h"
#include "Unit1.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeMapControl_layers.h"
#include "uqvNativeShape.h"
#include "uqvNativeTileServer.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A window whose map runs on a fake clock: long clicks are held for clock
// time, and the car drives only when the clock steps.
class HandlersTest : public LoopbackTileHostsTest {
protected:
    void SetUp() override
    {
        LoopbackTileHostsTest::SetUp();
        Clock = std::make_unique<FakeClock>();
        Form = std::make_unique<TForm1>();
        Map = Form->map;
        Form->show();
        ASSERT_TRUE(PumpUntil([&] { return Map->CanDraw(); }));
    }
    void TearDown() override
    {
        Form.reset();
        Clock.reset();
        LoopbackTileHostsTest::TearDown();
    }

    void Send(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent e(type, QPointF(pos), QPointF(w->mapToGlobal(pos)), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // A press and a release of button at pos on the map, held holdMs of the
    // fake clock. The map takes at most one pointer move per 20 ms: the
    // clock steps that far first, so the move finds the shape under pos.
    void Click(QPoint pos, Qt::MouseButton button = Qt::LeftButton, uint32_t holdMs = 0)
    {
        Clock->Step(20);
        Send(Map, QEvent::MouseMove, pos, Qt::NoButton, Qt::NoButton);
        Send(Map, QEvent::MouseButtonPress, pos, button, button);
        Clock->Step(holdMs);
        Send(Map, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
    }
    void LongClick(QPoint pos) { Click(pos, Qt::LeftButton, 600); }
    // Steps the clock until the map drew shape (the frame fills the lists a
    // click is tested against).
    bool DrawnOnMap(const TQVShape* shape)
    {
        return PumpUntil([&] {
            Clock->Step(50);
            const auto& drawn = shape->Group()->ShapesDraw();
            return std::find(drawn.begin(), drawn.end(), shape) != drawn.end();
        });
    }
    static TQVAnimationMoveToDirection* Drive(TQVShape* shape)
    {
        return dynamic_cast<TQVAnimationMoveToDirection*>(shape->Animation());
    }
    // Where a point of the window lies on the map.
    TLatLng At(QPoint pos) const { return Map->FromXYToLatLng(pos.x(), pos.y()); }

    std::unique_ptr<FakeClock> Clock;
    std::unique_ptr<TForm1> Form;
    RAVEvezorOvo* Map = nullptr;
};

TEST(CarPicture, IsA48PixelPngOfARedCar)
{
    const QString& name = CarPictureName();
    const QString prefix = QStringLiteral("data:image/png;base64,");
    ASSERT_TRUE(name.startsWith(prefix));
    const QImage car = QImage::fromData(QByteArray::fromBase64(name.mid(prefix.size()).toLatin1()), "PNG");
    ASSERT_EQ(car.size(), QSize(48, 48));
    int red = 0;
    int clear = 0;
    for (int y = 0; y < car.height(); ++y)
        for (int x = 0; x < car.width(); ++x) {
            const QColor c = car.pixelColor(x, y);
            red += c.alpha() == 255 && c.red() > 180 && c.green() < 60 && c.blue() < 60;
            clear += c.alpha() == 0;
        }
    // A car body seen from above: mostly red, on a transparent ground.
    EXPECT_GT(red, 300);
    EXPECT_GT(clear, 48 * 48 / 3);
    // The same text every time: drawn once.
    EXPECT_EQ(&CarPictureName(), &name);
}

TEST_F(HandlersTest, OnlyALongClickAddsACarAndEachCarDrivesOffItsOwnWay)
{
    struct Case {
        QPoint pos;
        uint32_t holdMs;
        int32_t markersAfter;
    };
    // A click shorter than a long click adds nothing.
    const Case cases[] = { { { 200, 300 }, 100, 0 }, { { 200, 300 }, 600, 1 }, { { 450, 150 }, 501, 2 } };
    for (const Case& c : cases) {
        Click(c.pos, Qt::LeftButton, c.holdMs);
        EXPECT_EQ(Map->Shapes()->Markers()->Count(), c.markersAfter) << c.holdMs;
    }
    ASSERT_EQ(Map->Shapes()->Markers()->Count(), 2);
    EXPECT_TRUE(Map->HintInfoWindow()->BDRightToLeft());

    struct Start {
        TQVShapeMarker* car;
        double lat, lng;
        int32_t direction;
    };
    std::vector<Start> starts;
    for (int i = 0; i < 2; ++i) {
        TQVShapeMarker* car = Map->Shapes()->Markers()->getMarker(i);
        const TLatLng at = At(cases[i + 1].pos);
        EXPECT_NEAR(car->Latitude(), at.Lat, 1e-9);
        EXPECT_NEAR(car->Longitude(), at.Lng, 1e-9);
        EXPECT_EQ(car->filename(), CarPictureName());
        EXPECT_TRUE(car->Draggable());
        EXPECT_TRUE(car->Clusterable());
        TQVAnimationMoveToDirection* drive = Drive(car);
        ASSERT_NE(drive, nullptr);
        EXPECT_EQ(drive->Speed(), 50);
        EXPECT_TRUE(drive->Heading());
        EXPECT_FALSE(drive->Stop());
        // A whole number of degrees from 90 to 359.
        EXPECT_GE(drive->Direction(), 90);
        EXPECT_LE(drive->Direction(), 359);
        EXPECT_EQ(drive->Direction(), std::floor(drive->Direction()));
        starts.push_back({ car, car->Latitude(), car->Longitude(), int32_t(drive->Direction()) });
    }

    // Nothing moves while the clock stands; each car drives its own bearing
    // as it steps, its picture (48 x 48 once decoded) turned to it.
    auto driven
        = [&](const Start& s) { return GeoDistance(s.lat, s.lng, s.car->Latitude(), s.car->Longitude()) * 1000; };
    // (The first car drove while the second click was held.)
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(driven(starts[1]), 0);
    ASSERT_TRUE(PumpUntil([&] {
        Clock->Step(50);
        return driven(starts[0]) > 20 && driven(starts[1]) > 20 && starts[0].car->Width() == 48
            && starts[1].car->Width() == 48;
    }));
    for (const Start& s : starts) {
        const int32_t bearing = (GeoBearing(s.lat, s.lng, s.car->Latitude(), s.car->Longitude()) + 360) % 360;
        const int32_t off = std::abs(bearing - s.direction);
        EXPECT_LE(std::min(off, 360 - off), 1) << bearing << " " << s.direction;
        EXPECT_EQ(s.car->Width(), 48);
        EXPECT_NE(s.car->Angle(), 0);
    }
}

TEST_F(HandlersTest, RightClicksPanToAClickedCarAndCentreOnTheFirstCar)
{
    // No marker: a right click on the map leaves the view where it is.
    const TLatLng centre = Map->Center();
    Click({ 500, 100 }, Qt::RightButton);
    EXPECT_EQ(Map->Center().Lat, centre.Lat);
    EXPECT_EQ(Map->Center().Lng, centre.Lng);

    LongClick({ 200, 300 });
    ASSERT_EQ(Map->Shapes()->Markers()->Count(), 1);
    TQVShapeMarker* car = Map->Shapes()->Markers()->getMarker(0);
    // Parked, so that the view can be compared with where it stands.
    Drive(car)->setStop(true);
    ASSERT_TRUE(DrawnOnMap(car));
    ASSERT_TRUE(PumpUntil([&] {
        Clock->Step(50);
        return car->Width() == 48;
    }));

    // A right click on the car pans the map to it.
    Click({ 200, 280 }, Qt::RightButton);
    EXPECT_TRUE(PumpUntil([&] {
        Clock->Step(50);
        return std::abs(Map->Latitude() - car->Latitude()) < 1e-6
            && std::abs(Map->Longitude() - car->Longitude()) < 1e-6;
    }));

    // Away from the car, a right click on the empty map centres on it again.
    Map->setCenter(centre.Lat, centre.Lng);
    ASSERT_GT(GeoDistance(Map->Latitude(), Map->Longitude(), car->Latitude(), car->Longitude()), 0.01);
    Click({ 600, 60 }, Qt::RightButton);
    EXPECT_NEAR(Map->Latitude(), car->Latitude(), 1e-9);
    EXPECT_NEAR(Map->Longitude(), car->Longitude(), 1e-9);
}

TEST_F(HandlersTest, ALongClickOnACarRemovesItAndNothingElse)
{
    LongClick({ 200, 300 });
    LongClick({ 450, 150 });
    ASSERT_EQ(Map->Shapes()->Markers()->Count(), 2);
    TQVShapeMarker* first = Map->Shapes()->Markers()->getMarker(0);
    TQVShapeMarker* second = Map->Shapes()->Markers()->getMarker(1);
    ASSERT_TRUE(DrawnOnMap(first));
    ASSERT_TRUE(DrawnOnMap(second));
    // Where the last frame drew the second car (a press and a release sent
    // at once meet no frame between them).
    const QPoint onSecond(second->Left() + second->Width() / 2, second->Top() + second->Height() / 2);
    LongClick(onSecond);
    // That car went; the other drives on, and no car was added.
    ASSERT_EQ(Map->Shapes()->Markers()->Count(), 1);
    EXPECT_EQ(Map->Shapes()->Markers()->getMarker(0), first);
    // A long click on the empty map still adds one.
    LongClick({ 600, 60 });
    EXPECT_EQ(Map->Shapes()->Markers()->Count(), 2);
}

TEST_F(HandlersTest, ShapeClicksReuseInfoWindowZeroAndRaiseTheDefaultGroup)
{
    TQVShapes* shapes = Map->Shapes();
    TQVShape* blank = Map->AddMarker(At({ 150, 200 }).Lat, At({ 150, 200 }).Lng);
    blank->setProperties(QStringLiteral(" \r\n\t  "));
    TQVShape* first = Map->AddMarker(At({ 400, 200 }).Lat, At({ 400, 200 }).Lng);
    first->setProperty(QStringLiteral("name"), QStringLiteral("Pont Neuf"));
    TQVShape* other = Map->AddMarker(At({ 300, 400 }).Lat, At({ 300, 400 }).Lng, QStringLiteral("other"));
    other->setProperty(QStringLiteral("name"), QStringLiteral("Louvre"));
    other->Group()->setZIndex(500);
    for (TQVShape* s : { blank, first, other })
        ASSERT_TRUE(DrawnOnMap(s));

    struct Step {
        QPoint pos;
        TQVShape* shape;
        bool opens;
    };
    // Blank properties open nothing; then each click fills window 0 anew,
    // even after the other group went above the default group.
    const Step steps[]
        = { { { 150, 200 }, blank, false }, { { 400, 200 }, first, true }, { { 300, 400 }, other, true } };
    for (const Step& s : steps) {
        const int32_t zBefore = shapes->ZIndex();
        Click(s.pos);
        if (!s.opens) {
            EXPECT_EQ(shapes->InfoWindows()->Count(), 0);
            EXPECT_EQ(shapes->ZIndex(), zBefore);
            continue;
        }
        ASSERT_EQ(shapes->InfoWindows()->Count(), 1);
        TQVShapeInfoWindow* window = shapes->InfoWindows()->getInfoWindow(0);
        EXPECT_EQ(window->Content(), s.shape->properties().trimmed());
        EXPECT_EQ(window->Latitude(), s.shape->Latitude());
        EXPECT_EQ(window->Longitude(), s.shape->Longitude());
        EXPECT_TRUE(window->Visible());
        EXPECT_TRUE(window->CloseButton());
        EXPECT_EQ(window->ZIndex(), 100);
        EXPECT_EQ(shapes->ZIndex(), Map->TopGroupZIndex() - 1);
        EXPECT_GT(shapes->ZIndex(), other->Group()->ZIndex());
        // The window is closed before the next click, which shows it again.
        window->setVisible(false);
        ASSERT_TRUE(PumpUntil([&] {
            Clock->Step(50);
            const auto& drawn = shapes->ShapesDraw();
            return std::find(drawn.begin(), drawn.end(), window) == drawn.end();
        }));
        other->Group()->setZIndex(Map->TopGroupZIndex() + 5);
    }
}

// The window shown for a shape is not a shape to describe: a click on its body
// leaves it showing the shape it was opened for.
TEST_F(HandlersTest, AClickOnTheShownInfoWindowKeepsItsShape)
{
    TQVShapes* shapes = Map->Shapes();
    TQVShape* road = Map->AddMarker(At({ 320, 300 }).Lat, At({ 320, 300 }).Lng);
    road->setProperty(QStringLiteral("name"), QStringLiteral("Rue de Rivoli"));
    ASSERT_TRUE(DrawnOnMap(road));
    Click({ 320, 300 });
    ASSERT_EQ(shapes->InfoWindows()->Count(), 1);
    TQVShapeInfoWindow* window = shapes->InfoWindows()->getInfoWindow(0);
    const QString shown = road->properties().trimmed();
    ASSERT_EQ(window->Content(), shown);
    ASSERT_TRUE(PumpUntil([&] {
        Clock->Step(50);
        const auto& drawn = shapes->ShapesDraw();
        return std::find(drawn.begin(), drawn.end(), window) != drawn.end();
    }));
    // The middle of the window's body, away from its close box (top right).
    QRect box;
    for (int y = 0; y < 480; y += 2)
        for (int x = 0; x < 640; x += 2)
            if (window->IsHover(x, y))
                box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty()) << "the window is not drawn";
    const QPoint body = box.center();
    ASSERT_TRUE(window->IsHover(body.x(), body.y()));
    Click(body);
    EXPECT_EQ(window->Content(), shown);
    EXPECT_EQ(window->Latitude(), road->Latitude());
    EXPECT_TRUE(window->Visible());
}

TEST_F(HandlersTest, TheCheckBoxLeavesOneBaseLayerAndAtMostOneOverlay)
{
    // On the box itself, in the check box's own coordinates.
    const QPoint box(9, 9);
    for (int toggles = 1; toggles <= 4; ++toggles) {
        Send(Form->CheckBox1, QEvent::MouseButtonPress, box, Qt::LeftButton, Qt::LeftButton);
        Send(Form->CheckBox1, QEvent::MouseButtonRelease, box, Qt::LeftButton, Qt::NoButton);
        const bool on = toggles % 2 == 1;
        ASSERT_EQ(Form->CheckBox1->isChecked(), on) << toggles;
        EXPECT_EQ(Map->TileServer(), on ? tsOSM : tsVectorMapZen) << toggles;
        EXPECT_EQ(Map->MaxZoom(), 19);
        EXPECT_EQ(Map->MinZoom(), 16);
        EXPECT_EQ(Map->Zoom(), 18);
        EXPECT_EQ(Map->VectorMapZenKey(), AppVectorMapZenKey.get());
        ASSERT_EQ(Map->OverlayCount(), on ? 1 : 0) << toggles;
        if (on) {
            TQVOverlayTileLayer* overlay = Map->Overlay(0);
            EXPECT_EQ(overlay->TileServer(), tsVectorMapZen);
            EXPECT_EQ(overlay->Name(), QStringLiteral("VectorMapZen"));
            EXPECT_EQ(overlay->Server()->VectorMapZenKey(), AppVectorMapZenKey.get());
            EXPECT_EQ(Map->getOverlayTilesByName(QStringLiteral("vectormapzen")), overlay);
        }
    }
}
