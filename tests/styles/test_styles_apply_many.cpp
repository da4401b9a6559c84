// One sheet styling many shapes in turn (as a frame's style pass does) gives
// each shape what a sheet made for it alone gives: nothing of the shape
// styled before (its group, class, figure, state or property lines) carries
// over, and property lines with dots inside still find their selectors.
#include "StyleTestSupport.h"

#include <gtest/gtest.h>

static FakeStyleTarget ManyStyledWith(FakeStyleTarget t, bool selected, bool hover, const QString& name = {})
{
    t.Selected = selected;
    t.Hover = hover;
    t.Name = name;
    return t;
}

TEST(StyleApplyMany, OneSheetStylesEachShapeAsASheetOfItsOwn)
{
    const char* const selectors[] = { ":selected", ":hover", "#grp", "#other", ".marker", ".poi", ".Poi.Text",
        ".Poi.Star", "#grp.Marker", "#other.Polygone", "#grp.Marker:selected", ".Marker:hover", "#grp.Poi.Text",
        "#home", ".kind:water", "#grp.kind:water", ".Polygone.kind:water", "#other.Polygone.kind:water", ".ref:a.b",
        "#grp.ref:a.b", ".b", ".a.b", ".id:7", ".polygone" };
    QString rules;
    for (size_t i = 0; i < std::size(selectors); ++i)
        rules += QStringLiteral("%1 {width:%2} ").arg(QLatin1String(selectors[i])).arg(i + 1);
    const FakeStyleTarget targets[] = {
        Marker(),
        Marker(),
        ManyStyledWith(Marker(), true, false),
        ManyStyledWith(Marker(), false, true),
        Marker(QStringLiteral("kind:water")),
        Marker(QStringLiteral("kind:water"), QStringLiteral("other")),
        Polygon(QStringLiteral("kind:water"), QStringLiteral("other")),
        Polygon(QStringLiteral("kind:water"), QStringLiteral("other")),
        Poi(poiText),
        Poi(poiStar),
        Poi(poiText, {}, QStringLiteral("other")),
        ManyStyledWith(Marker(), false, false, QStringLiteral("home")),
        Marker(QStringLiteral("ref:a.b")),
        Polygon(QStringLiteral("id:7\r\nref:a.b")),
        Polygon(QStringLiteral("id:8")),
        Marker({}, {}),
        Marker(),
    };
    FakeStyleOwner owner;
    owner.Zoom = 14;
    TQVCartoStyles shared(&owner);
    shared.setRules(rules);
    int applied = 0;
    for (size_t i = 0; i < std::size(targets); ++i) {
        SCOPED_TRACE(testing::Message() << "target " << i);
        FakeStyleTarget byShared = targets[i];
        shared.SetStyle(&byShared);
        FakeStyleTarget byOwn = targets[i];
        TQVCartoStyles own(&owner);
        own.setRules(rules);
        own.SetStyle(&byOwn);
        EXPECT_EQ(byShared.Width, byOwn.Width);
        EXPECT_EQ(byShared.Log, byOwn.Log);
        applied += int(byOwn.Log.size());
    }
    // The sheet's selectors name these shapes: the comparison is not one of
    // shapes left alike untouched.
    EXPECT_GT(applied, int(std::size(targets)));
    // A property line with dots inside names the selectors it ends.
    FakeStyleTarget dotted = Marker(QStringLiteral("ref:a.b"));
    shared.SetStyle(&dotted);
    EXPECT_EQ(dotted.Width, 20); // "#grp.ref:a.b", after ".ref:a.b" (19)
    // "#grp", ".marker", "#grp.Marker" and the line's two; not ".b" nor ".a.b".
    EXPECT_EQ(dotted.Log.count(QStringLiteral("width")), 5);
}
