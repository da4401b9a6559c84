// Drawing of points of interest and markers, checked with pixel probes.
#include "ShapesFixture.h"
#include "uqvThreadGraphics.h"

using namespace shapetest;

namespace {

// Colours are 0xAARRGGBB words, all fully opaque. The tests here expect InkBounds against White to
// be empty when nothing was drawn, so White is taken as the cleared canvas.
constexpr TAlphaColor White = 0xFFFFFFFF;
constexpr TAlphaColor Red = 0xFFFF0000;
constexpr TAlphaColor Blue = 0xFF0000FF;

} // namespace

// Fixture for tests that draw one shape onto the fixture's canvas and read the result back with
// pixel probes and InkBounds.
class ShapeDrawing : public ShapesTest {
protected:
    // The picture of the name, once the image thread has it.
    void WaitForPicture(const QString& name)
    {
        // The first call starts the request for the picture. PumpUntil then polls until getGraphic
        // returns a non-null picture, and the assertion fails if that has not happened within the
        // 5000 limit.
        Set->getGraphic(name);
        ASSERT_TRUE(PumpUntil([&] { return !Set->getGraphic(name).isNull(); }, 5000));
    }
};

namespace {

// One figure with the pixels that must come out red (inside) and the pixels that must stay white
// (outside), each checked with a tolerance of 40.
struct TFigureCase {
    TPOIShape figure;
    std::vector<TPoint> inside;
    std::vector<TPoint> outside;
};

// The outside probes sit inside the 80..120 box but off the figure. For the ellipse, (83, 83) is
// sqrt(17² + 17²) ≈ 24 from the centre, beyond the radius of 20. For the diamond, (84, 84) has
// |16| + |16| = 32 > 20.
TEST_F(ShapeDrawing, EachPoiFigure)
{
    // A 40 x 40 red figure centred on (100, 100): box (80, 80) .. (120, 120).
    const TFigureCase cases[] = {
        { poiEllipse, { { 100, 100 }, { 82, 100 }, { 100, 118 } }, { { 83, 83 }, { 118, 118 } } },
        { poiRect, { { 100, 100 }, { 82, 82 }, { 118, 118 } }, { { 78, 100 }, { 122, 100 } } },
        { poiTriangle, { { 100, 100 }, { 100, 84 }, { 82, 118 }, { 118, 118 } }, { { 84, 84 }, { 116, 84 } } },
        { poiDiamond, { { 100, 100 }, { 100, 83 }, { 83, 100 }, { 117, 100 } },
            { { 84, 84 }, { 116, 116 }, { 84, 116 } } },
        { poiStar, { { 100, 100 }, { 100, 83 } }, { { 82, 82 }, { 118, 82 } } },
        { poiHexagon, { { 100, 100 } }, {} },
    };
    // The list and the canvas are cleared on each pass, so every figure is drawn and probed alone.
    for (const TFigureCase& c : cases) {
        Group->Pois()->Clear();
        TQVShapePOI* p = AddPoiAt(100, 100);
        p->setWidth(40);
        p->setHeight(40);
        p->setColor(Red);
        p->setBorderColor(Red);
        p->setPOIShape(c.figure);
        ClearCanvas();
        DrawShape(p);
        const QString name = POIShapeToString(c.figure);
        for (const TPoint& at : c.inside)
            EXPECT_TRUE(PixelIs(Picture(), at.X, at.Y, Red, 40)) << name.toStdString();
        for (const TPoint& at : c.outside)
            EXPECT_TRUE(PixelIs(Picture(), at.X, at.Y, White, 40)) << name.toStdString();
        // QRect(78, 78, 45, 45) covers 78..122 on both axes, which is the 80..120 box plus two
        // pixels for antialiased edges. Anything drawn outside it fails.
        const QRect ink = InkBounds(Picture(), White);
        EXPECT_FALSE(ink.isEmpty()) << name.toStdString();
        EXPECT_TRUE(QRect(78, 78, 45, 45).contains(ink)) << name.toStdString();
    }
}

// An owner-drawn figure leaves all painting to the list's OnOwnerDraw hook, which receives the
// shape and its box. The shape's own OnAfterDraw is not run, and the canvas stays white.
TEST_F(ShapeDrawing, OwnerDrawFigureCallsItsHook)
{
    TQVShapePOI* p = AddPoiAt(100, 100);
    p->setPOIShape(poiOwnerDraw);
    int calls = 0, after = 0;
    TRect seen;
    Group->Pois()->OnOwnerDraw = [&](TQVCanvas*, TRect& r, TQVShape* s) {
        EXPECT_EQ(s, p);
        seen = r;
        ++calls;
    };
    p->OnAfterDraw = [&](TQVCanvas*, TRect&, TQVShape*) { ++after; };
    DrawShape(p);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(after, 0); // owner-drawn figures draw their own finish
    // (84, 84)..(116, 116) is a 32 x 32 box centred on (100, 100). This is the size a new point of
    // interest is expected to get when no size is set.
    EXPECT_EQ(seen, (TRect { 84, 84, 116, 116 }));
    EXPECT_TRUE(InkBounds(Picture(), White).isEmpty());
}

// On a world of scale 2, a pixel-sized point of 32 px spans 64 screen pixels (Right2 - Left). A
// point sized in metres is converted through MeterToPixel only, with no extra screen factor.
TEST_F(ShapeDrawing, PixelPoiIsScaledOnAScreenOfScale2AndMetrePoiIsNot)
{
    World.setScale(2);
    TQVShapePOI* p = AddPoiAt(100, 100);
    p->setColor(Red);
    p->setBorderColor(Red);
    p->setPOIShape(poiRect);
    DrawShape(p);
    // The width of 65 allows one extra pixel for the antialiased edge of the pen, and the
    // tolerance of 2 allows for rounding of the edge.
    const QRect ink = InkBounds(Picture(), White); // 64 x 64 plus the pen's antialiased edge
    EXPECT_NEAR(ink.width(), 65, 2);
    EXPECT_NEAR(ink.center().x(), 100, 1);
    EXPECT_EQ(p->Right2() - p->Left(), 64);

    TQVShapePOI* m = AddPoiAt(100, 100);
    m->setPOIUnit(puMeter);
    m->setWidth(1000);
    m->setHeight(1000);
    // ShowOnMap must succeed before PixelWidth is read; the width of 1000 m is then compared with
    // the world's conversion at the point's own latitude.
    ASSERT_TRUE(m->ShowOnMap(false));
    EXPECT_EQ(m->PixelWidth(), World.MeterToPixel(1000, m->Latitude()));
}

TEST_F(ShapeDrawing, MeterWidthAtLatitude0Zoom16)
{
    World.setZoom(16);
    // The point is placed just off (0, 0), so the conversion is taken practically at the equator.
    TQVShapePOI* p = Group->Pois()->getPoi(Group->Pois()->Add(0.000001, 0.000001));
    p->setWidth(100);
    // At zoom 16 near the equator, 100 pixels are expected to equal 238.87 m, which is 2.3887 m
    // per pixel.
    EXPECT_NEAR(p->MeterWidth(), 238.87, 1e-9);
}

// With a width of 0, a text point sizes itself to its description. While the group is moving, it
// draws nothing and keeps width 0. Once moving stops, it takes the text's size, is drawn centred
// on its position, and uses that text box for hover tests.
TEST_F(ShapeDrawing, TextLabelSizesItselfAndSkipsWhileMoving)
{
    TQVShapePOI* p = AddPoiAt(100, 100);
    p->setPOIShape(poiText);
    p->setColor(0xFF000000);
    p->setWidth(0);
    p->setDescription(QStringLiteral("Label"));
    Group->setIsMoving(true);
    DrawShape(p);
    EXPECT_TRUE(InkBounds(Picture(), White).isEmpty());
    EXPECT_EQ(p->Width(), 0);
    Group->setIsMoving(false);
    DrawShape(p);
    EXPECT_GT(p->Width(), 10);
    EXPECT_GT(p->Height(), 5);
    const QRect ink = InkBounds(Picture(), White);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.center().x(), 100, 4);
    EXPECT_NEAR(ink.center().y(), 100, 4);
    EXPECT_TRUE(p->IsHover(100, 100)); // the hover box is the text
    // A point 5 px past half the measured width lies beyond the text's right edge, so it must not
    // count as hovering.
    EXPECT_FALSE(p->IsHover(100 + p->Width() / 2 + 5, 100));
}

// A new marker with no picture is expected to be 32 wide, anchored at its bottom middle (16, 32),
// clusterable, not editable, and at scale 1. Drawing it paints the default point.
TEST_F(ShapeDrawing, NewMarkerDrawsTheDefaultPoint)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    EXPECT_EQ(m->Width(), 32);
    EXPECT_EQ(m->XAnchor(), 16);
    EXPECT_EQ(m->YAnchor(), 32);
    EXPECT_EQ(m->Scale(), 1.0);
    EXPECT_TRUE(m->Clusterable());
    EXPECT_FALSE(m->isEditable());
    DrawShape(m);
    // Three discs share the top-left corner (94, 94): the shape's colour inside.
    EXPECT_TRUE(PixelIs(Picture(), 98, 98, DefaultShapeColor.load(), 30));
    // The three probes step outward along the diagonal: the shape colour at (98, 98), then the
    // second colour 0xFFD3D3D3 at (104, 104), then the untouched canvas at (110, 110).
    EXPECT_TRUE(PixelIs(Picture(), 104, 104, 0xFFD3D3D3, 30));
    EXPECT_TRUE(PixelIs(Picture(), 110, 110, White));
    EXPECT_TRUE(m->isRepaintHover());
}

// Scale to apply, then the expected square side and the anchor offsets within the drawn picture.
struct TMarkerCase {
    double scale;
    int side, xa, ya;
};

// A 48 px picture is held in the marker's size, with its anchor at the bottom middle, and both are
// multiplied by the scale. At scale 0.5 the side is 24 and the anchor is (12, 24), so the
// picture's top-left is (100 - 12, 100 - 24) = (88, 76).
TEST_F(ShapeDrawing, MarkerFromPngDataUriAtScale1AndHalf)
{
    const QString uri = PngDataUri(48, Qt::blue, Qt::red);
    WaitForPicture(uri);
    const TMarkerCase cases[] = { { 1.0, 48, 24, 48 }, { 0.5, 24, 12, 24 } };
    for (const TMarkerCase& c : cases) {
        Group->Markers()->Clear();
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        m->setScale(c.scale);
        m->setfilename(uri);
        EXPECT_EQ(m->Width(), c.side) << c.scale;
        EXPECT_EQ(m->Height(), c.side) << c.scale;
        EXPECT_EQ(m->XAnchor(), c.xa) << c.scale;
        EXPECT_EQ(m->YAnchor(), c.ya) << c.scale;
        // A marker that shows a picture expects no repaint on hover, unlike the default point.
        EXPECT_FALSE(m->isRepaintHover());
        ClearCanvas();
        DrawShape(m);
        const int left = 100 - c.xa, top = 100 - c.ya;
        EXPECT_EQ(m->Left(), left);
        EXPECT_EQ(m->Top(), top);
        // The ink must be exactly the scaled square. The red probe sits one pixel in from the
        // top-left, and the blue probe sits two pixels in from the bottom-right.
        EXPECT_EQ(InkBounds(Picture(), White), QRect(left, top, c.side, c.side)) << c.scale;
        EXPECT_TRUE(PixelIs(Picture(), left + 1, top + 1, Red)) << c.scale;
        EXPECT_TRUE(PixelIs(Picture(), left + c.side - 2, top + c.side - 2, Blue)) << c.scale;
        // At scale 0.5 the rows run 76..99 and the anchor row 100 is the first row below the
        // picture, so (100, 101) must be white.
        EXPECT_TRUE(PixelIs(Picture(), 100, 101, White)) << c.scale; // below the anchor point
        // Once the picture is held, no waiting animation remains.
        EXPECT_EQ(m->Animation(), nullptr);
    }
}

// Setting an origin before the picture keeps the marker's current width of 32, while the height
// follows the picture's 48. Setting the same name again changes nothing. A different name that
// cannot be loaded resets the size to 32 x 32 and drops the picture.
TEST_F(ShapeDrawing, MarkerSizeRules)
{
    const QString uri = PngDataUri(48, Qt::blue);
    WaitForPicture(uri);
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    m->setOriginX(10);
    m->setfilename(uri);
    EXPECT_EQ(m->Width(), 32); // an origin keeps the width it had
    EXPECT_EQ(m->Height(), 48);
    m->setfilename(uri); // same name, picture held: nothing
    EXPECT_EQ(m->Width(), 32);
    m->setfilename(QStringLiteral("/no/such/picture.png")); // another name: back to 32 x 32
    EXPECT_EQ(m->Height(), 32);
    EXPECT_TRUE(m->Graphic().isNull());
}

// Drawing twice at the same angle turns the picture once, so the turned bitmap is reused. A new
// angle turns it again. FreeTempCache drops both the turned bitmap and the picture.
TEST_F(ShapeDrawing, TurnedMarkerTurnsItsPictureOncePerAngle)
{
    const QString uri = PngDataUri(48, Qt::blue, Qt::red);
    WaitForPicture(uri);
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    m->setfilename(uri);
    m->setAngle(90);
    DrawShape(m);
    DrawShape(m);
    EXPECT_EQ(m->RotateCount(), 1);
    // Turned a quarter counter-clockwise: the red corner moves to the bottom left.
    const int left = m->Left(), top = m->Top();
    // In a 48 px square, the red top-left corner lands near (2, 45) after a quarter turn
    // counter-clockwise, and the other corners show blue.
    EXPECT_TRUE(PixelIs(Picture(), left + 2, top + 45, Red, 40));
    EXPECT_TRUE(PixelIs(Picture(), left + 2, top + 2, Blue, 40));
    EXPECT_TRUE(PixelIs(Picture(), left + 45, top + 2, Blue, 40));
    m->setAngle(180);
    DrawShape(m);
    EXPECT_EQ(m->RotateCount(), 2);
    m->FreeTempCache();
    EXPECT_TRUE(m->RotateBitmap().isNull());
    EXPECT_TRUE(m->Graphic().isNull());
}

// fitBounds is refused while the marker's bounds are still a single point. Once the bounds span
// screen pixels (50, 40)..(150, 160), the 8 px picture is stretched over that box.
TEST_F(ShapeDrawing, FitBoundsMarkerStretchesOverItsBox)
{
    const QString uri = PngDataUri(8, Qt::red);
    WaitForPicture(uri);
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    m->setfilename(uri);
    m->setfitBounds(true); // bounds still a point: refused
    EXPECT_FALSE(m->fitBounds());
    double neLat, neLng, swLat, swLng;
    // At converts a screen pixel to latitude and longitude. (150, 40) becomes the north-east
    // corner and (50, 160) the south-west corner.
    At(150, 40, neLat, neLng);
    At(50, 160, swLat, swLng);
    m->setBounds(neLat, neLng, swLat, swLng);
    m->setfitBounds(true);
    ASSERT_TRUE(m->fitBounds());
    DrawShape(m);
    const QRect ink = InkBounds(Picture(), White);
    EXPECT_NEAR(ink.left(), 50, 1);
    EXPECT_NEAR(ink.top(), 40, 1);
    // InkBounds reports inclusive last pixels, so a box ending at x 150 and y 160 shows right 149
    // and bottom 159.
    EXPECT_NEAR(ink.right(), 149, 1);
    EXPECT_NEAR(ink.bottom(), 159, 1);
    // Wholly outside the view: not shown.
    m->setBounds(10, 11, 9, 10);
    // Bounds around latitude 9..10 and longitude 10..11 lie far from the view, so ShowOnMap
    // reports false.
    EXPECT_FALSE(m->ShowOnMap(false));
}

// A local name that fails to load, whether unknown or corrupt, keeps the name but draws nothing.
// An empty name, and any name given through setRemoteFilename, clears the name and draws the
// default point.
TEST_F(ShapeDrawing, BadPicturesLeaveTheDocumentedFallback)
{
    struct {
        const char* what;
        QString name;
        bool remote; // given as a name from a remote answer
        bool defaultPoint;
    } const cases[] = {
        { "unknown file", QStringLiteral("/no/such/icon.png"), false, false },
        { "corrupt data", QStringLiteral("data:image/png;base64,AAAAnotapng"), false, false },
        { "empty name", QString(), false, true },
        { "remote data URI refused", PngDataUri(8, Qt::red), true, true },
        { "remote local path refused", QStringLiteral("/etc/passwd"), true, true },
    };
    TThreadGraphicPool* pool = SharedGraphicPool();
    ASSERT_NE(pool, nullptr);
    // side++ gives each case its own picture, so a picture fetched in an earlier case cannot end
    // the wait early.
    int side = 4;
    for (const auto& c : cases) {
        Group->Markers()->Clear();
        // A good picture queued before the bad name is fetched after it (the
        // newest name goes first): once it is there, the image thread has
        // given up on the bad one or never had it.
        const QString later = PngDataUri(side++, Qt::blue);
        pool->setPause(true);
        pool->Add(later);
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        m->setWaitAnimation(false);
        if (c.remote)
            m->setRemoteFilename(c.name);
        else
            m->setfilename(c.name);
        pool->setPause(false);
        ASSERT_TRUE(PumpUntil([&] { return !Set->getGraphic(later).isNull(); })) << c.what;
        // Each pass clears the canvas before drawing, so only the last of the three draws is
        // probed. The earlier passes give the marker chances to react to the failed fetch.
        for (int pass = 0; pass < 3; ++pass) {
            ClearCanvas();
            DrawShape(m);
        }
        EXPECT_TRUE(m->Graphic().isNull()) << c.what;
        // Only the cases that fall back to the default point end with an empty filename.
        EXPECT_EQ(m->filename().isEmpty(), c.defaultPoint) << c.what;
        const bool inked = !InkBounds(Picture(), White).isEmpty();
        EXPECT_EQ(inked, c.defaultPoint) << c.what; // the default point, or nothing
    }
}

// While a picture is still pending, the marker holds the waiting animation by default. The
// animation is drawn as a bar that starts about 11 px below the marker's top and ends at most 23
// px below it.
TEST_F(ShapeDrawing, PendingPictureShowsTheWaitingBar)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    m->setfilename(QStringLiteral("/no/such/icon.png"));
    ASSERT_NE(dynamic_cast<TQVAnimationGraphicWait*>(m->Animation()), nullptr);
    DrawShape(m);
    const QRect ink = InkBounds(Picture(), White);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_NEAR(ink.top(), m->Top() + 11, 1);
    EXPECT_LE(ink.bottom(), m->Top() + 23);
}

// A marker list draws its members in the order they were added. An exception thrown by a member's
// hook leaves Draw as an EQVShapeListError whose message is the list's method name.
TEST_F(ShapeDrawing, MarkerListDrawsInOrderAndReportsFailures)
{
    AddMarkerAt(60, 60);
    TQVShapeMarker* second = AddMarkerAt(140, 140);
    std::vector<TQVShape*> order;
    for (TQVShapeMarker* m : *Group->Markers()) {
        m->ShowOnMap(false);
        m->OnAfterDraw = [&order](TQVCanvas*, TRect&, TQVShape* s) { order.push_back(s); };
    }
    Group->Markers()->Draw();
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[1], second);
    second->OnAfterDraw = [](TQVCanvas*, TRect&, TQVShape*) { throw std::runtime_error("boom"); };
    try {
        Group->Markers()->Draw();
        // Reached only if Draw did not throw.
        ADD_FAILURE() << "no error";
    } catch (const EQVShapeListError& e) {
        EXPECT_STREQ(e.what(), "TQVShapeMarkerList.Draw");
    }
}

} // namespace
