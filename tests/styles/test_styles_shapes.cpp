// The style sheet wired into a real set of groups: the default sheet styles
// real shapes lazily, by zoom, and a new sheet restyles them.
#include "../groups/GroupsFixture.h"

#include <gtest/gtest.h>

namespace {

using groupstest::GroupsTest;

} // namespace

class StyledShapes : public GroupsTest {
protected:
    StyledShapes() { Set->Styles()->setRules(DefaultStyleSheet()); }
    // Moves the map to the zoom the way the map control does, then paints.
    void PaintAt(int32_t zoom)
    {
        World.setZoom(uint8_t(zoom));
        CentreOn(shapetest::CentreLat, shapetest::CentreLng);
        Set->ZoomChanged();
        Paint();
    }
};

namespace {

struct TZoomCase {
    int32_t Zoom;
    const char* Properties;
    bool Visible;
};

TEST_F(StyledShapes, MarkerWithKindTakesTheDefaultLookByZoom)
{
    // The sheet's zoom rules for markers carry their "if" in the zoom list
    // (".marker [if:kind!=;zoom 18,19,...]"): the first key, "if:kind!=;zoom
    // 18" as written, never matches, and the rest hold without a condition.
    // So 18 is styled like 17, and from 19 the last of them shows every marker.
    const TZoomCase cases[] = {
        { 17, "kind:cafe", false }, // ".marker [zoom *] {if:kind!=;visible:false;}"
        { 17, "kind:cafe\r\nname:Blue", false },
        { 18, "kind:cafe\r\nname:Blue", false },
        { 19, "kind:cafe", true },
        { 19, "kind:cafe\r\nname:Blue", true },
        { 17, "", true }, // ".marker [zoom *] {if:kind=;visible:true;}"
        { 19, "", true },
    };
    for (const TZoomCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Zoom) + " " + c.Properties);
        TQVShapeMarker* marker = MarkerIn(Group, 100, 100);
        marker->setProperties(QString::fromLatin1(c.Properties));
        PaintAt(c.Zoom);
        EXPECT_EQ(marker->getVisible(), c.Visible);
        EXPECT_EQ(marker->TimeStyleChanged(), Set->Styles()->TimeChanged());
        if (!QString::fromLatin1(c.Properties).isEmpty()) {
            // The cafe rule comes after the general marker rule: its z-index wins.
            EXPECT_EQ(marker->ZIndex(), 20);
            EXPECT_EQ(marker->XAnchor(), CSSAnchorHalf);
            EXPECT_TRUE(marker->filename().startsWith(QStringLiteral("data:image/png;base64,")));
        } else {
            EXPECT_EQ(marker->ZIndex(), 0);
            EXPECT_TRUE(marker->filename().isEmpty());
        }
        marker->Remove();
    }
}

TEST_F(StyledShapes, SetStartsWithTheDefaultSheet)
{
    TQVShapesGroup set(&Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
    ASSERT_NE(set.Styles(), nullptr);
    EXPECT_EQ(set.Styles()->Rules(), DefaultStyleSheet());
    EXPECT_NE(set.Styles()->TimeChanged(), 0u);
    EXPECT_EQ(set.Styles()->Parent(), &set);
}

TEST_F(StyledShapes, NewSheetRestylesAtTheNextPaint)
{
    TQVShapeMarker* marker = MarkerIn(Group, 100, 100);
    TQVShapePOI* poi = PoiIn(Group, 90, 90); // still in view at zoom 12
    PaintAt(12);
    EXPECT_EQ(poi->ZIndex(), 20); // ".poi {zindex:20;}"
    const TAlphaColor before = marker->Color();

    const int repaints = Repaints;
    Set->Styles()->setRules(QStringLiteral(".marker {color:#102030;zindex:7}\r\n#test.poi {opacity:40}"));
    EXPECT_GT(Repaints, repaints); // a new stamp asks the map to repaint
    EXPECT_EQ(marker->Color(), before); // lazily: nothing changes until drawn
    Paint();
    EXPECT_EQ(marker->Color(), 0xFF102030u);
    EXPECT_EQ(marker->ZIndex(), 7);
    EXPECT_EQ(poi->Opacity(), 40);
}

TEST_F(StyledShapes, KindsReceiveTheirOwnProperties)
{
    double lat, lng, lat2, lng2;
    At(20, 20, lat, lng);
    At(180, 180, lat2, lng2);
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(lat, lng));
    line->Add(lat2, lng2, QV_NO_ALTITUDE);
    line->setProperties(QStringLiteral("kind:drain"));
    TQVShapePolygone* poly = Group->Polygones()->getPoly(Group->Polygones()->Add(lat, lng));
    poly->Add(lat, lng2, QV_NO_ALTITUDE);
    poly->Add(lat2, lng2, QV_NO_ALTITUDE);
    poly->setProperties(QStringLiteral("kind:water"));
    Set->Styles()->setRules(QStringLiteral(".kind:drain {weight:1;penstyle:dash;fcolor:#010203}\r\n"
                                           ".kind:water {fcolor:#54b4eA;fopacity:70;weight:2;level:3x}"));
    PaintAt(12);
    EXPECT_EQ(line->Weight(), 1);
    EXPECT_EQ(line->PenStyle(), psDash);
    EXPECT_EQ(poly->FillColor(), 0xFF54B4EAu);
    EXPECT_EQ(poly->FillOpacity(), 70);
    EXPECT_EQ(poly->Weight(), 2);
    EXPECT_EQ(poly->Level(), 0); // not an integer: the field gets 0, no walls
    EXPECT_EQ(poly->LevelShapes(), nullptr);
}

// Opacities above 100 are opaque: the surface reads opacity / 100 above 1
// as a percentage, so 200 once drew the fill at 2 %.
TEST_F(StyledShapes, OpacityAbove100DrawsOpaque)
{
    double lat, lng, lat2, lng2;
    At(40, 40, lat, lng);
    At(160, 160, lat2, lng2);
    TQVShapePolygone* poly = Group->Polygones()->getPoly(Group->Polygones()->Add(lat, lng));
    poly->Add(lat, lng2, QV_NO_ALTITUDE);
    poly->Add(lat2, lng2, QV_NO_ALTITUDE);
    poly->Add(lat2, lng, QV_NO_ALTITUDE);
    poly->setProperties(QStringLiteral("kind:lake"));
    struct TCase {
        const char* Opacity;
        uint8_t Stored;
    };
    const TCase cases[] = { { "101", 100 }, { "200", 100 }, { "255", 100 }, { "100", 100 } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Opacity);
        Set->Styles()->setRules(QStringLiteral(".kind:lake {fcolor:#FF0000;color:#0000FF;fopacity:%1;opacity:%1;}")
                                    .arg(QLatin1String(c.Opacity)));
        ClearCanvas();
        PaintAt(10);
        EXPECT_EQ(poly->FillOpacity(), c.Stored);
        EXPECT_EQ(poly->Opacity(), c.Stored);
        EXPECT_TRUE(PixelIs(Picture(), 100, 100, 0xFFFF0000u, 16));
    }
}

} // namespace
