// Styling a shape: which selectors match it, conditions, the order in which
// lists and values are applied, what reaches which kind, and the lock.
#include "StyleTestSupport.h"
#include "uqvMapUtil_http.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// Styles the target with a sheet at a zoom; the owner stamps the sheet.
void Style(const QString& rules, FakeStyleTarget& target, int32_t zoom = 14)
{
    // A new owner and sheet for each call, so nothing carries over between cases.
    FakeStyleOwner owner;
    owner.Zoom = zoom;
    TQVCartoStyles sheet(&owner);
    sheet.setRules(rules);
    sheet.SetStyle(&target);
    // Every styled shape must carry the sheet's TimeChanged value.
    EXPECT_EQ(target.StyleTime, sheet.TimeChanged());
}

// Take a copy and return it changed, so the builders can be wrapped inline in case tables.
FakeStyleTarget Named(FakeStyleTarget t, const QString& name)
{
    t.Name = name;
    return t;
}
FakeStyleTarget Hovered(FakeStyleTarget t)
{
    t.Hover = true;
    return t;
}
FakeStyleTarget Selected(FakeStyleTarget t)
{
    t.Selected = true;
    return t;
}

} // namespace

// Each case styles a copy with one selector and the body {width:7}; Width being written means the
// selector matched. Keys compare without regard to case (":HOVER", "#GRP", ".KIND:Water"). "#"
// names a group or a shape name, "." a class, figure or "key:value" property line, and a bare
// property key (".kind") matches nothing.
TEST(StyleApply, SelectorsMatchGroupClassFigureNameStateAndPropertyLines)
{
    struct Case {
        const char* What;
        FakeStyleTarget Target;
        const char* Selector;
        bool Applies;
    };
    const Case cases[] = {
        { "selected", Selected(Marker()), ":selected", true },
        { "not selected", Marker(), ":selected", false },
        { "hovered", Hovered(Marker()), ":HOVER", true },
        { "not hovered", Marker(), ":hover", false },
        { "group key", Marker(), "#grp", true },
        { "group key, other case", Marker(), "#GRP", true },
        { "other group", Marker(), "#other", false },
        { "class key", Marker(), ".marker", true },
        { "class key of POIs", Poi(poiStar), ".POI", true },
        { "class key of another class", Polygon(), ".Line", false },
        { "figure key", Poi(poiText), ".Poi.Text", true },
        { "other figure", Poi(poiStar), ".Poi.Text", false },
        { "figure of a class derived from POI",
            FakeStyleTarget(skPOI, QStringLiteral("TQVShapePOIX"), {}, QStringLiteral("grp")), ".POIX.Ellipse", false },
        { "group and class", Marker(), "#grp.Marker", true },
        { "group, class, selected", Selected(Marker()), "#grp.Marker:selected", true },
        { "group, class, not selected", Marker(), "#grp.Marker:selected", false },
        { "group, class, hovered", Hovered(Marker()), "#grp.Marker:hover", true },
        { "class, selected", Selected(Marker()), ".Marker:selected", true },
        { "class, hover, not hovered", Marker(), ".Marker:hover", false },
        { "class, hover, hovered POI", Hovered(Poi(poiEllipse)), ".Poi:hover", true },
        { "group and figure", Poi(poiText), "#grp.Poi.Text", true },
        { "name", Named(Marker(), QStringLiteral("home")), "#home", true },
        // The default group's key is "#" alone.
        { "default group and class", Marker({}, {}), "#.marker", true },
        { "default group POI", Poi(poiEllipse, {}, {}), "#.Poi", true },
        { "default group alone", Marker({}, {}), "#", true },
        { "property line", Marker(QStringLiteral("kind:water")), ".kind:water", true },
        { "property line, other case", Marker(QStringLiteral("kind:water")), ".KIND:Water", true },
        { "group and property line", Marker(QStringLiteral("kind:water")), "#grp.kind:water", true },
        { "class and property line", Marker(QStringLiteral("kind:water")), ".Marker.kind:water", true },
        { "group, class, property line", Marker(QStringLiteral("a:1\r\nkind:water")), "#grp.Marker.kind:water", true },
        { "other class and property line", Marker(QStringLiteral("kind:water")), ".Line.kind:water", false },
        { "other property value", Marker(QStringLiteral("kind:land")), ".kind:water", false },
        { "property key alone", Marker(QStringLiteral("kind:water")), ".kind", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Copied because the table is const and Style writes into the target.
        FakeStyleTarget t = c.Target;
        Style(QString::fromLatin1(c.Selector) + QStringLiteral(" {width:7}"), t);
        EXPECT_EQ(t.Width.has_value(), c.Applies);
    }
}

// The body's width is written only if its "if" holds. "=", "!=", "^=" (prefix) and "~=" (contains)
// compare values case-sensitively. "<", ">", "<=" and ">=" compare as numbers, with a non-number
// read as 0: "many" < 5000 holds, and "12000" < 5000 fails though it sorts first as text. A
// missing property reads empty, so "kind!=" fails on a bare marker while "kind!=yes" holds.
TEST(StyleApply, ConditionsOnProperties)
{
    struct Case {
        const char* If;
        FakeStyleTarget Target;
        bool Holds;
    };
    const Case cases[] = {
        { "kind=water", Marker(QStringLiteral("kind:water")), true },
        // Values compare case-sensitively, property names not.
        { "kind=water", Marker(QStringLiteral("kind:Water")), false },
        { "KIND=water", Marker(QStringLiteral("kind:water")), true },
        { "kind!=", Marker(QStringLiteral("kind:x")), true },
        { "kind!=", Marker(), false },
        { "kind=", Marker(), true }, // no condition
        { "kind!=yes", Marker(), true },
        { "population<5000", Marker(QStringLiteral("population:4000")), true },
        { "population<5000", Marker(QStringLiteral("population:5000")), false },
        { "population<5000", Marker(QStringLiteral("population:many")), true }, // not a number: 0
        { "population<5000", Marker(QStringLiteral("population:12000")), false }, // numeric, not text order
        { "population>6000", Marker(QStringLiteral("population:6000.5")), true },
        { "population>=5000", Marker(QStringLiteral("population:5000")), true },
        { "population<=5000", Marker(QStringLiteral("population:5001")), false },
        { "name^=Rue", Marker(QStringLiteral("name:Rue de la Paix")), true },
        { "name^=rue", Marker(QStringLiteral("name:Rue de la Paix")), false },
        { "name~=Paix", Marker(QStringLiteral("name:Rue de la Paix")), true },
        { "name~=paix", Marker(QStringLiteral("name:Rue de la Paix")), false },
        // The platform answers to "fmx"; other operators never hold.
        { "rtl=fmx", Marker(), true },
        { "RTL=FMX", Marker(), true },
        { "rtl=vcl", Marker(), false },
        { "rtl!=vcl", Marker(), true },
        { "rtl!=fmx", Marker(), false },
        { "rtl>a", Marker(), false },
        { "rtl=vcl", Marker(QStringLiteral("rtl:vcl")), false }, // not a property
        { "os=Windows", Marker(), true },
        { "os!=linux", Marker(), true },
        { "os~=win", Marker(), false },
        // A polygon's hole state; for other kinds "hole" is a property.
        { "hole=true",
            [] {
                // An immediately invoked lambda builds a polygon with HoleParent set inside the
                // aggregate initializer.
                FakeStyleTarget p = Polygon();
                p.HoleParent = true;
                return p;
            }(),
            true },
        { "hole=TRUE",
            [] {
                FakeStyleTarget p = Polygon();
                p.HoleParent = true;
                return p;
            }(),
            true },
        { "hole=true", Polygon(QStringLiteral("hole:true")), false },
        { "hole!=true", Polygon(), true },
        { "hole=false", Polygon(), true },
        { "hole^=t", Polygon(), false },
        { "hole=true", Line(QStringLiteral("hole:true")), true },
        { "hole=true", Line(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.If);
        FakeStyleTarget t = c.Target;
        // Scoped to "#grp", which every default-built fake matches, so only the condition decides.
        Style(QStringLiteral("#grp {if:") + QString::fromLatin1(c.If) + QStringLiteral(";width:7}"), t);
        EXPECT_EQ(t.Width.has_value(), c.Holds);
    }
}

// At zoom 12 the log runs zindex, width, height (zoom *), then width, height (zoom 12), then width
// (general). That leaves width 3, height 2 and zindex 1. At 13 the zoom 12 list is skipped, so
// height stays 1 from zoom *.
TEST(StyleApply, ListsApplyEveryZoomThenTheZoomThenGeneral)
{
    const QString rules = QStringLiteral(".Marker {width:3}"
                                         ".Marker [zoom 12] {width:2;height:2}"
                                         ".Marker [zoom *] {width:1;height:1;zindex:1}");
    FakeStyleTarget at12 = Marker();
    Style(rules, at12, 12);
    EXPECT_EQ(at12.Log, QStringList({ "zindex", "width", "height", "width", "height", "width" }));
    EXPECT_EQ(at12.Width, 3);
    EXPECT_EQ(at12.Height, 2);
    EXPECT_EQ(at12.ZIndex, 1);

    FakeStyleTarget at13 = Marker();
    Style(rules, at13, 13);
    EXPECT_EQ(at13.Height, 1);

    // Without an owner only "zoom *" and the general list apply.
    TQVCartoStyles alone;
    alone.setRules(rules);
    FakeStyleTarget t = Marker();
    alone.SetStyle(&t);
    EXPECT_EQ(t.Height, 1);
    EXPECT_EQ(t.Width, 3);
}

TEST(StyleApply, ChainsApplyInSheetOrderAndLaterValuesWin)
{
    // Trace: ".marker" writes width 1 and height 1, ".x" fails, ".Marker" fails its kind=b
    // condition, ".MARKER" writes 3 and "#grp" writes 4, giving four log entries and a final width
    // of 4.
    FakeStyleTarget t = Marker(QStringLiteral("kind:a"));
    Style(QStringLiteral(".marker {width:1;height:1} .x {width:5} .Marker {if:kind=b;width:2} .MARKER {width:3}"
                         "#grp {width:4}"),
        t);
    EXPECT_EQ(t.Log, QStringList({ "width", "height", "width", "width" }));
    EXPECT_EQ(t.Width, 4);
    // Each property line that matches applies; the first key matched wins
    // over property lines.
    FakeStyleTarget p = Marker(QStringLiteral("kind:a\r\n\r\nsub:b"));
    Style(QStringLiteral(".kind:a {zindex:1} .sub:b {zindex:2} .sub:b {width:1}"), p);
    EXPECT_EQ(p.ZIndex, 2);
    EXPECT_EQ(p.Width, 1);
}

// One body holds every declaration. Each kind receives only its own subset in a fixed order set by
// the sheet, not by the body. For a marker, "filename" (from graphic) comes after "rotate"
// although graphic precedes rotate in the body. A polygon turns graphic into "brushfilename" and
// level into "levelfield".
TEST(StyleApply, ValuesGoOutInOrderAndOnlyToTheirKinds)
{
    const QString all = QStringLiteral(
        "#grp {visible:true;color:red;hcolor:blue;hbcolor:green;bcolor:white;bsize:2;xanchor:3;yanchor:4;"
        "fcolor:#010203;fopacity:60;brushstyle:graphic;graphic:base64,QQ;level:5;weight:3;penstyle:dash;"
        "opacity:70;rotate:true;zindex:6;width:7;height:8;fontfamily:Serif;fontsize:12;fontbold:true;"
        "fontitalic:true;unit:meter}");
    struct Case {
        FakeStyleTarget Target;
        QStringList Log;
    };
    const QStringList common = { "visible", "color", "hcolor", "hbcolor", "bcolor", "bsize", "xanchor", "yanchor" };
    const Case cases[] = {
        { Polygon(),
            common
                + QStringList { "fcolor", "fopacity", "brushstyle", "brushfilename", "levelfield", "weight", "penstyle",
                    "opacity", "rotate", "zindex", "width", "height" } },
        { Line(), common + QStringList { "weight", "penstyle", "opacity", "rotate", "zindex", "width", "height" } },
        { Marker(), common + QStringList { "opacity", "rotate", "filename", "zindex", "width", "height" } },
        { Poi(poiEllipse),
            common
                + QStringList { "opacity", "rotate", "zindex", "width", "height", "fontfamily", "fontsize", "fontbold",
                    "fontitalic", "unit" } },
        { FakeStyleTarget(skInfoWindow, QStringLiteral("TQVShapeInfoWindow")),
            common + QStringList { "opacity", "rotate", "zindex", "width", "height" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Target.Class.toStdString());
        FakeStyleTarget t = c.Target;
        Style(all, t);
        EXPECT_EQ(t.Log, c.Log);
    }
    FakeStyleTarget p = Polygon();
    Style(all, p);
    // "red" becomes opaque 0xFFFF0000, "#010203" gains full alpha, and "base64,QQ" becomes a PNG
    // data URI.
    EXPECT_EQ(p.Color, 0xFFFF0000u);
    EXPECT_EQ(p.FillColor, 0xFF010203u);
    EXPECT_EQ(p.Brush, bsGraphic);
    EXPECT_EQ(p.BrushFilename, QStringLiteral("data:image/png;base64,QQ"));
    EXPECT_EQ(p.LevelField, 5);
    EXPECT_EQ(p.Pen, psDash);
    EXPECT_EQ(p.Opacity, 70);
}

TEST(StyleApply, SpecialValues)
{
    // visible "[text]": shown only with a name or a house number.
    struct VisibleCase {
        const char* Value;
        const char* Props;
        bool Visible;
    };
    // "[text]" needs a non-empty name or addr_housenumber. "TRUE" is read without regard to case,
    // "yes" gives false, and "[TEXT]" in capitals is not the special value.
    const VisibleCase visible[] = {
        { "[text]", "kind:x", false },
        { "[text]", "name:Rue", true },
        { "[text]", "addr_housenumber:12", true },
        { "[text]", "name:", false },
        { "TRUE", "", true },
        { "yes", "", false },
        { "[TEXT]", "name:Rue", false },
    };
    for (const VisibleCase& c : visible) {
        SCOPED_TRACE(c.Value);
        FakeStyleTarget t = Marker(QString::fromLatin1(c.Props));
        Style(QStringLiteral("#grp {visible:") + QString::fromLatin1(c.Value) + QStringLiteral("}"), t);
        EXPECT_EQ(t.Visible, c.Visible);
    }

    // level "[height]" raises a polygon through its setter, rounded half to even.
    struct LevelCase {
        const char* Value;
        const char* Props;
        std::optional<int32_t> Level;
        std::optional<int32_t> Field;
    };
    // "[height]" sets Level from the height property, half to even (12.5 to 12, 13.5 to 14), and 0
    // when it is missing. A plain value goes to LevelField instead, with "x" read as 0.
    const LevelCase levels[] = {
        { "[height]", "height:12.5", 12, std::nullopt },
        { "[height]", "height:13.5", 14, std::nullopt },
        { "[height]", "", 0, std::nullopt },
        { "3", "height:9", std::nullopt, 3 },
        { "x", "", std::nullopt, 0 },
    };
    for (const LevelCase& c : levels) {
        SCOPED_TRACE(c.Value);
        FakeStyleTarget t = Polygon(QString::fromLatin1(c.Props));
        Style(QStringLiteral("#grp {level:") + QString::fromLatin1(c.Value) + QStringLiteral("}"), t);
        EXPECT_EQ(t.Level, c.Level);
        EXPECT_EQ(t.LevelField, c.Field);
    }

    // graphic "hide" hides a marker through its Visible setter.
    FakeStyleTarget hidden = Marker();
    Style(QStringLiteral("#grp {graphic:hide}"), hidden);
    EXPECT_EQ(hidden.MarkerVisible, false);
    EXPECT_FALSE(hidden.Filename.has_value());
    EXPECT_FALSE(hidden.Visible.has_value());

    // A brush picture needs both the graphic style and a graphic.
    FakeStyleTarget solid = Polygon();
    Style(QStringLiteral("#grp {brushstyle:cross;graphic:a.png}"), solid);
    EXPECT_EQ(solid.Brush, bsCross);
    EXPECT_FALSE(solid.BrushFilename.has_value());
    FakeStyleTarget noPicture = Polygon();
    Style(QStringLiteral("#grp {brushstyle:graphic}"), noPicture);
    EXPECT_FALSE(noPicture.BrushFilename.has_value());

    // A POI body without unit gives width and height again through the setters.
    FakeStyleTarget poi = Poi(poiRect);
    Style(QStringLiteral("#grp {width:5} .poi {zindex:1}"), poi);
    EXPECT_EQ(poi.Log, QStringList({ "width", "reapply", "zindex", "reapply" }));

    // "none" colours.
    FakeStyleTarget none = Polygon();
    Style(QStringLiteral("#grp {color:none;fcolor:none;hcolor:none}"), none);
    EXPECT_EQ(none.Opacity, 0);
    EXPECT_EQ(none.FillOpacity, 0);
    EXPECT_EQ(none.HoverColor, 0u);
    EXPECT_FALSE(none.Color.has_value());
    EXPECT_FALSE(none.FillColor.has_value());
}

TEST(StyleApply, OsConditionFollowsTheSystemKey)
{
    // Overrides the system key the os condition compares with, and is cleared right after styling
    // so the override does not reach later tests.
    StyleOS = QStringLiteral("linux");
    FakeStyleTarget t = Marker();
    Style(QStringLiteral("#grp {if:os=LINUX;width:1} #grp {if:os=windows;height:1}"), t);
    StyleOS.reset();
    EXPECT_TRUE(t.Width.has_value());
    EXPECT_FALSE(t.Height.has_value());
}

// Two threads each style 300 polygons with the default sheet at zoom 19. Each thread's logs must
// stay identical from run to run, must equal a single-threaded run, and must differ between the
// two threads, so a mix-up of shared state would show.
TEST(StyleApply, ShapesStyledFromTwoThreadsAreStyledOneAtATime)
{
    FakeStyleOwner owner;
    owner.Zoom = 19;
    TQVCartoStyles sheet(&owner);
    sheet.setRules(DefaultStyleSheet());
    // Each thread styles its own shapes; the sheet's shared state (the
    // property lines, the shape and body being applied) is guarded.
    auto work = [&sheet](const QString& props, QStringList* firstLog, bool* same) {
        *same = true;
        for (int i = 0; i < 300; ++i) {
            FakeStyleTarget t = Polygon(props);
            sheet.SetStyle(&t);
            if (i == 0)
                *firstLog = t.Log;
            else if (t.Log != *firstLog)
                *same = false;
        }
    };
    QStringList logA, logB;
    bool sameA = false, sameB = false;
    // std::thread copies the QString arguments; the output pointers point at locals that live
    // until the joins.
    std::thread a(work, QStringLiteral("kind:building"), &logA, &sameA);
    std::thread b(work, QStringLiteral("kind:water\r\nname:lake"), &logB, &sameB);
    a.join();
    b.join();
    EXPECT_TRUE(sameA);
    EXPECT_TRUE(sameB);
    FakeStyleTarget building = Polygon(QStringLiteral("kind:building"));
    sheet.SetStyle(&building);
    EXPECT_EQ(building.Log, logA);
    FakeStyleTarget water = Polygon(QStringLiteral("kind:water\r\nname:lake"));
    sheet.SetStyle(&water);
    EXPECT_EQ(water.Log, logB);
    // The two kinds must style differently, or equal logs would prove nothing.
    EXPECT_NE(logA, logB);
}
