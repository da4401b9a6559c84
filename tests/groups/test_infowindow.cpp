// The info window: its size, the close box, links, hover areas and the
// cached measure of its content.
#include "GroupsFixture.h"

using namespace groupstest;

class InfoWindowTest : public GroupsTest {
protected:
    // Anchors the window at screen point (100, 190) and returns it through the index that Add
    // gives back.
    TQVShapeInfoWindow* Window(const QString& content)
    {
        double lat, lng;
        At(100, 190, lat, lng);
        return Group->InfoWindows()->getInfoWindow(Group->InfoWindows()->Add(lat, lng, content));
    }
    // Paints and hovers the point, as a mouse move over the map does.
    bool Click(TQVShapeInfoWindow* window, int x, int y)
    {
        // The paint and hover come first, as a mouse move would. If another shape, or none, lies
        // under the point, the method returns false without calling HandledCLick.
        Paint();
        if (Set->ShapeByHover(x, y) != window)
            return false;
        return Set->HandledCLick(window, x, y);
    }
    // The link's area with text in it (the renderer may also report empty ones).
    static const TqvHotSpot* LinkSpot(const TQVShapeInfoWindow* window)
    {
        // Keeps the widest spot that has a URL and a positive width; returns null when there is
        // none. The pointer is valid only until the next paint.
        const TqvHotSpot* best = nullptr;
        for (int i = 0; i < window->HotSpotCount(); ++i) {
            const TqvHotSpot* spot = window->HotSpot(i);
            if (!spot->Url().isEmpty() && spot->Width() > 0 && (!best || spot->Width() > best->Width()))
                best = spot;
        }
        return best;
    }
};

TEST_F(InfoWindowTest, EmptyContentHeights)
{
    struct TCase {
        bool CloseButton;
        int32_t Height;
    };
    // An empty window is 180 pixels wide at scale 1; the close box adds 20 to its height (50
    // against 30).
    for (const TCase& c : { TCase { true, 50 }, TCase { false, 30 } }) {
        TQVShapeInfoWindow* window = Window(QString());
        window->setCloseButton(c.CloseButton);
        EXPECT_EQ(window->Height(), c.Height);
        EXPECT_EQ(window->Width(), 180);
    }
}

TEST_F(InfoWindowTest, ContentMakesTheBoxTallerNotWider)
{
    TQVShapeInfoWindow* window = Window(QString());
    const int32_t empty = window->Height();
    // Three lines add more than 20 pixels of height, while the width stays at 180.
    window->setContent(QStringLiteral("one<br>two<br>three"));
    EXPECT_GT(window->Height(), empty + 20);
    EXPECT_EQ(window->Width(), 180);
}

TEST_F(InfoWindowTest, WidthFollowsTheScreenScale)
{
    TQVShapeInfoWindow* window = Window(QStringLiteral("text"));
    // At scale 2 the width doubles to 360 after Update. SaveStyle and RestoreStyle, used for
    // hovering, must not undo that.
    World.setScale(2);
    window->Update();
    EXPECT_EQ(window->Width(), 360);
    // Hovering on and off keeps the width at any scale.
    window->SaveStyle();
    window->RestoreStyle();
    EXPECT_EQ(window->Width(), 360);
    World.setScale(1);
    window->Update();
    EXPECT_EQ(window->Width(), 180);
}

TEST_F(InfoWindowTest, CloseBoxHidesAndTellsTheSet)
{
    for (double scale : { 1.0, 2.0 }) {
        World.setScale(scale);
        Canvas.setScale(scale);
        TQVShapeInfoWindow* window = Window(QStringLiteral("plain text"));
        TObject* closed = nullptr;
        Set->setOnCloseInfoWindow([&](TObject* sender) { closed = sender; });
        Paint();
        // Where the "X" is drawn: its side is 14 pixels at scale 1, scaled.
        const int side = window->CloseBoxSide();
        EXPECT_EQ(side, scale > 1 ? 28 : 14);
        // The click lands 2 pixels in from the box's left and bottom edges. At scale 1 with side
        // 14, that is (Left + Width - 12, Top + 12).
        const int x = window->Left() + window->Width() - side + 2;
        const int y = window->Top() + side - 2;
        EXPECT_TRUE(Click(window, x, y)) << scale;
        EXPECT_EQ(closed, window);
        EXPECT_FALSE(window->Visible());
        // Removing the window lets the next scale's window be the only one at this point.
        window->Remove();
    }
}

TEST_F(InfoWindowTest, WithoutCloseBoxTheCornerIsPlainContent)
{
    TQVShapeInfoWindow* window = Window(QStringLiteral("plain text"));
    window->setCloseButton(false);
    bool closed = false;
    Set->setOnCloseInfoWindow([&](TObject*) { closed = true; });
    Paint();
    // This is the same corner that holds the close box when there is one. Here the click falls on
    // plain content and is not consumed.
    EXPECT_FALSE(Click(window, window->Left() + window->Width() - 3, window->Top() + 3));
    EXPECT_FALSE(closed);
    EXPECT_TRUE(window->Visible());
}

TEST_F(InfoWindowTest, LinkClickIsConsumedPlainTextIsNot)
{
    TQVShapeInfoWindow* window = Window(QStringLiteral("plain words<br><a href=\"https://Example.org/Path\">link</a>"));
    window->setCloseButton(false);
    QString target;
    TObject* sender = nullptr;
    Set->setOnHotSpot([&](TObject* s, const QString& url) {
        sender = s;
        target = url;
    });
    Paint();
    ASSERT_NE(LinkSpot(window), nullptr);
    // Copied: each paint makes the hot spots anew.
    const QRect link(
        LinkSpot(window)->Left(), LinkSpot(window)->Top(), LinkSpot(window)->Width(), LinkSpot(window)->Height());
    EXPECT_TRUE(Click(window, link.center().x(), link.center().y()));
    EXPECT_EQ(sender, window);
    // The URL reaches the handler with the case it was written in.
    EXPECT_EQ(target, QStringLiteral("https://Example.org/Path"));
    target.clear();
    // The first line holds no link.
    EXPECT_FALSE(Click(window, link.left() + 2, link.top() - link.height() / 2 - 2));
    EXPECT_TRUE(target.isEmpty());
}

TEST_F(InfoWindowTest, PointerOverLinkIsRemembered)
{
    TQVShapeInfoWindow* window = Window(QStringLiteral("<a href=\"mailto:a@b.c\">mail</a>"));
    Paint();
    const TqvHotSpot* link = LinkSpot(window);
    ASSERT_NE(link, nullptr);
    // Hitting the link records its spot index, with HitId left at -1. A point 40 pixels below
    // misses, and the spot index goes back to -1.
    EXPECT_TRUE(window->isHit(link->Left() + 1, link->Top() + 1));
    EXPECT_GE(window->HitHotSpot(), 0);
    EXPECT_EQ(window->HitId(), -1);
    EXPECT_FALSE(window->isHit(link->Left() + 1, link->Top() + link->Height() + 40));
    EXPECT_EQ(window->HitHotSpot(), -1);
}

TEST_F(InfoWindowTest, MeasureIsCachedUntilSomethingChanges)
{
    TQVShapeInfoWindow* window = Window(QStringLiteral("some <b>bold</b> text"));
    Paint();
    const int32_t measured = window->MeasureCount();
    const int repaints = Repaints;
    Paint();
    Paint();
    // Repeated paints reuse the cached measure. setContent and setWidth each measure once at once,
    // before any paint.
    EXPECT_EQ(window->MeasureCount(), measured);
    EXPECT_EQ(Repaints, repaints); // a window at rest asks for no paint
    window->setContent(QStringLiteral("other text"));
    EXPECT_EQ(window->MeasureCount(), measured + 1);
    window->setWidth(250);
    EXPECT_EQ(window->MeasureCount(), measured + 2);
}

TEST_F(InfoWindowTest, ShownPictureDoesNotKeepRepainting)
{
    const QString picture = shapetest::PngDataUri(16, Qt::red);
    Set->PreLoadGraphic(picture);
    // The picture is loaded before the window exists, waiting up to 5000 ms. Shown at the first
    // paint, it needs no further repaint and no private group.
    ASSERT_TRUE(PumpUntil([&] { return !Set->getGraphic(picture).isNull(); }, 5000));
    TQVShapeInfoWindow* window = Window(QStringLiteral("<img src=\"") + picture + QStringLiteral("\">"));
    Paint();
    const int before = Repaints;
    Paint();
    Paint();
    EXPECT_EQ(Repaints, before);
    EXPECT_FALSE(Set->isExistsShapes(window->PrivateGroupName()));
}

TEST_F(InfoWindowTest, PrivateGroupFollowsTheWindow)
{
    const QString missing = QStringLiteral("http://127.0.0.1:1/missing.png");
    TQVShapeInfoWindow* window
        = Window(QStringLiteral("<img src=\"") + missing + QStringLiteral("\" width=32 height=32>"));
    Paint();
    // A picture not yet loaded gives the window a private group holding one marker. That group's
    // z-index sits 10 above the window's (5 gives 15), and its visibility follows the window's.
    ASSERT_TRUE(Set->isExistsShapes(window->PrivateGroupName()));
    TQVShapes* pictures = Set->getShapes(window->PrivateGroupName());
    EXPECT_EQ(pictures->Markers()->Count(), 1);
    window->setZIndex(5);
    EXPECT_EQ(pictures->ZIndex(), 15);
    window->setVisible(false);
    EXPECT_FALSE(pictures->Visible());
}

TEST_F(InfoWindowTest, WindowFreedWhileOpen)
{
    TQVShapeInfoWindow* window = Window(QStringLiteral("<a href=\"https://a.b\">x</a>"));
    Paint();
    const TqvHotSpot* link = LinkSpot(window);
    ASSERT_NE(link, nullptr);
    // The point is copied before the click, because the handler frees the window that owns the
    // spot.
    const int x = link->Left() + 1;
    const int y = link->Top() + 1;
    ASSERT_EQ(Set->ShapeByHover(x, y), window);
    // The application frees the window from its own link handler.
    Set->setOnHotSpot([this](TObject*, const QString&) { Group->InfoWindows()->Delete(0); });
    // The click still counts as handled after the handler deletes the window. The hover is
    // cleared, and the next paint leaves nothing at the point.
    EXPECT_TRUE(Set->HandledCLick(window, x, y));
    EXPECT_EQ(Set->ShapeHover(), nullptr);
    EXPECT_EQ(Group->InfoWindows()->Count(), 0);
    Paint();
    EXPECT_EQ(Set->ShapeByHover(x, y), nullptr);
}
