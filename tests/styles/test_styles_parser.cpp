// Reading a sheet's text into rule lists: selectors, zoom keys, declarations,
// conditions, the text kept, the time stamp, and broken sheets.
#include "StyleTestSupport.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using qvcss::TQVCartoCSSValues;

namespace {

// The one body of a sheet "sel {<declarations>}" (nil when discarded).
const TQVCartoCSSValues* OneBody(TQVCartoStyles& sheet, const QString& declarations)
{
    sheet.setRules(QStringLiteral("sel {") + declarations + QStringLiteral("}"));
    return sheet.GeneralRules().Find(QStringLiteral("sel"));
}

int ChainLength(const TQVCartoCSSValues* body)
{
    int n = 0;
    for (; body; body = body->FNext.get())
        ++n;
    return n;
}

} // namespace

TEST(StyleParser, SelectorsAndZoomListsGoToTheirLists)
{
    struct Case {
        const char* Sheet;
        const char* ZoomKey; // "" = general list
        const char* Selector;
        bool Present;
    };
    const Case cases[] = {
        // A zoom list binds only to the first selector of its rule.
        { "a, b [zoom 18] {weight:5}", "zoom 18", "a", true },
        { "a, b [zoom 18] {weight:5}", "", "a", false },
        { "a, b [zoom 18] {weight:5}", "", "b", true },
        { "a, b [zoom 18] {weight:5}", "zoom 18", "b", false },
        // Later zoom tokens get "zoom " in front.
        { ".x [zoom 18,19] {zindex:1}", "zoom 18", ".x", true },
        { ".x [zoom 18,19] {zindex:1}", "zoom 19", ".x", true },
        { ".x [zoom 18, 19 ,20] {zindex:1}", "zoom 20", ".x", true },
        { ".x [zoom *] {zindex:1}", "zoom *", ".x", true },
        // The first token is taken as written, whatever it says.
        { ".x [if:kind!=;zoom 18,19] {zindex:1}", "if:kind!=;zoom 18", ".x", true },
        { ".x [if:kind!=;zoom 18,19] {zindex:1}", "zoom 18", ".x", false },
        { ".x [if:kind!=;zoom 18,19] {zindex:1}", "zoom 19", ".x", true },
        // Selectors are trimmed and looked up without regard to case.
        { "  .A.b ,  #G  {zindex:1}", "", ".a.B", true },
        { "  .A.b ,  #G  {zindex:1}", "", "#g", true },
        // Empty selectors between commas are skipped.
        { ",, .c ,{zindex:1}", "", ".c", true },
        // A body that sets nothing is discarded, the selector not entered.
        { ".land:base {}", "", ".land:base", false },
        { ".x {if:kind=a}", "", ".x", false },
        { ".x {border:1}", "", ".x", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sheet);
        TQVCartoStyles sheet;
        sheet.setRules(QString::fromLatin1(c.Sheet));
        const QString zoom = QString::fromLatin1(c.ZoomKey);
        const TQVCartoRuleList* list = zoom.isEmpty() ? &sheet.GeneralRules() : sheet.ZoomRules(zoom);
        const bool present = list && list->Find(QString::fromLatin1(c.Selector));
        EXPECT_EQ(present, c.Present) << c.ZoomKey << " / " << c.Selector;
    }
}

TEST(StyleParser, DeclarationsAreRecognisedByTheirLetters)
{
    struct Case {
        const char* Declaration;
        TQVCartoCSSPropertie Property; // the one property it sets
        std::function<bool(const TQVCartoCSSValues&)> Value;
    };
    const Case cases[] = {
        { "bcolor:#102030", cpBorderColor, [](auto& b) { return b.FBorderColor == 0xFF102030u; } },
        { "brushstyle:diagcross", cpPolygonStyle, [](auto& b) { return b.FPolygoneStyle == bsDiagCross; } },
        { "brushstyle:Graphic", cpPolygonStyle, [](auto& b) { return b.FPolygoneStyle == bsGraphic; } },
        { "brushstyle:dots", cpPolygonStyle, [](auto& b) { return b.FPolygoneStyle == bsSolid; } },
        { "bsize:3", cpBorderSize, [](auto& b) { return b.FBorderSize == 3; } },
        { "bsize:x", cpBorderSize, [](auto& b) { return b.FBorderSize == 1; } },
        { "color:red", cpColor, [](auto& b) { return b.FCOlor == 0xFFFF0000u; } },
        { "color:$80FF0000", cpColor, [](auto& b) { return b.FCOlor == 0x80FF0000u; } },
        { "color:#12", cpColor, [](auto& b) { return b.FCOlor == 0u; } },
        { "color:silver", cpColor, [](auto& b) { return b.FCOlor == 0xFFC0C0C0u; } },
        // "none" is a transparent outline or fill, not a black one.
        { "color:NONE", cpOpacity, [](auto& b) { return b.FOpacity == 0; } },
        { "fcolor:none", cpFillOpacity, [](auto& b) { return b.FFillOpacity == 0; } },
        { "hcolor:none", cpHoverColor, [](auto& b) { return b.FHoverColor == 0u; } },
        { "fcolor:#54b4eA", cpFillColor, [](auto& b) { return b.FFillColor == 0xFF54B4EAu; } },
        { "fopacity:50", cpFillOpacity, [](auto& b) { return b.FFillOpacity == 50; } },
        { "fopacity:half", cpFillOpacity, [](auto& b) { return b.FFillOpacity == 100; } },
        { "fopacity:101", cpFillOpacity, [](auto& b) { return b.FFillOpacity == 100; } },
        { "fopacity:200", cpFillOpacity, [](auto& b) { return b.FFillOpacity == 100; } },
        { "fontfamily:Arial", cpFontFamily, [](auto& b) { return b.FFontFamily == QLatin1String("Arial"); } },
        { "fontsize:18", cpFontSize, [](auto& b) { return b.FFontSize == 18; } },
        { "fontsize:big", cpFontSize, [](auto& b) { return b.FFontSize == 10; } },
        { "fontbold:TRUE", cpFontBold, [](auto& b) { return b.FFontBold; } },
        { "fontitalic:yes", cpFontItalic, [](auto& b) { return !b.FFontItalic; } },
        { "graphic:base64,QUJD", cpGraphic,
            [](auto& b) { return b.FGraphic == QLatin1String("data:image/png;base64,QUJD"); } },
        { "graphic:http://127.0.0.1/a.png", cpGraphic,
            [](auto& b) { return b.FGraphic == QLatin1String("http://127.0.0.1/a.png"); } },
        { "hbcolor:blue", cpHoverBorderColor, [](auto& b) { return b.FHoverBorderColor == 0xFF0000FFu; } },
        { "hcolor:#B02D2D", cpHoverColor, [](auto& b) { return b.FHoverColor == 0xFFB02D2Du; } },
        { "height:100", cpHeight, [](auto& b) { return b.FHeight == 100; } },
        { "level:[height]", cpLevel, [](auto& b) { return b.FLevel == QLatin1String("[height]"); } },
        { "opacity:40", cpOpacity, [](auto& b) { return b.FOpacity == 40; } },
        // Opacities are percentages: anything above 100 is opaque.
        { "opacity:300", cpOpacity, [](auto& b) { return b.FOpacity == 100; } },
        { "opacity:101", cpOpacity, [](auto& b) { return b.FOpacity == 100; } },
        { "opacity:255", cpOpacity, [](auto& b) { return b.FOpacity == 100; } },
        { "opacity:-3", cpOpacity, [](auto& b) { return b.FOpacity == 0; } },
        { "opacity:100", cpOpacity, [](auto& b) { return b.FOpacity == 100; } },
        { "penStyle:dash", cpPenStyle, [](auto& b) { return b.FPenStyle == psDash; } },
        { "penstyle:Dot", cpPenStyle, [](auto& b) { return b.FPenStyle == psDot; } },
        { "penstyle:DASHDOT", cpPenStyle, [](auto& b) { return b.FPenStyle == psDashDot; } },
        { "penStyle:dotDash", cpPenStyle, [](auto& b) { return b.FPenStyle == psSolid; } },
        { "rotation:true", cpRotate, [](auto& b) { return b.FRotate; } },
        { "unit:Meter", cpUnit, [](auto& b) { return b.FUnit == puMeter; } },
        { "unit:px", cpUnit, [](auto& b) { return b.FUnit == puPixel; } },
        { "visible:[text]", cpVisible, [](auto& b) { return b.FVisible == QLatin1String("[text]"); } },
        { "weight:9", cpWeight, [](auto& b) { return b.FWeight == 9; } },
        { "weight:-4", cpWeight, [](auto& b) { return b.FWeight == 0; } },
        // A weight is no percentage: it keeps the whole byte.
        { "weight:200", cpWeight, [](auto& b) { return b.FWeight == 200; } },
        { "weight:300", cpWeight, [](auto& b) { return b.FWeight == 255; } },
        { "width:60", cpWidth, [](auto& b) { return b.FWidth == 60; } },
        { "width:", cpWidth, [](auto& b) { return b.FWidth == 10; } },
        { "xanchor:50%", cpXAnchor, [](auto& b) { return b.FXAnchor == -77777; } },
        { "xanchor:4", cpXAnchor, [](auto& b) { return b.FXAnchor == 4; } },
        { "yanchor:-2", cpYAnchor, [](auto& b) { return b.FYAnchor == -2; } },
        { "zindex:-10", cpZindex, [](auto& b) { return b.FZindex == -10; } },
        // Only the first letter is tested: "zoom:5" is a z-index.
        { "zoom:5", cpZindex, [](auto& b) { return b.FZindex == 5; } },
        // Values are taken unchanged: a blank before a number is no number.
        { "zindex: 7", cpZindex, [](auto& b) { return b.FZindex == 0; } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Declaration);
        TQVCartoStyles sheet;
        const TQVCartoCSSValues* body = OneBody(sheet, QString::fromLatin1(c.Declaration));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->FProperties, CSSBit(c.Property));
        EXPECT_TRUE(c.Value(*body));
    }
}

TEST(StyleParser, UnrecognisedDeclarationsAreIgnored)
{
    const char* ignored[] = {
        "border:1", // 'b' with second letter 'o'
        " color:red", // the name begins with a blank
        "c:red", // names of one letter
        "qcolor:red", // no declaration starts with 'q'
        "hx:1", // 'h' with second letter 'x'
        "fcolox:1", // 'f' ending with 'x'
        "wx:1",
        "color", // no ':'
        "",
    };
    for (const char* d : ignored) {
        SCOPED_TRACE(d);
        TQVCartoStyles sheet;
        EXPECT_EQ(OneBody(sheet, QString::fromLatin1(d)), nullptr);
    }
    // Beside them, what can be read is kept.
    TQVCartoStyles sheet;
    const TQVCartoCSSValues* body = OneBody(sheet, QStringLiteral("border:1; color:red;zindex:4;weight:2"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->FProperties, CSSBit(cpZindex) | CSSBit(cpWeight));
}

TEST(StyleParser, ConditionsTakeTheFirstOperatorBeforeTheLastCharacter)
{
    struct Case {
        const char* If;
        TQVCartoCSSCondition Op;
        const char* Property;
        const char* Value;
    };
    const Case cases[] = {
        { "kind=water", ccEgal, "kind", "water" },
        { "population>6000", ccSup, "population", "6000" },
        { "population<5000", ccInf, "population", "5000" },
        { "a>=1", ccSupEgal, "a", "1" },
        { "a<=1", ccInfEgal, "a", "1" },
        { "kind!=yes", ccDifferent, "kind", "yes" },
        { "name^=Rue", ccStartPos, "name", "Rue" },
        { "name~=Paix", ccPos, "name", "Paix" },
        // An operator that is the last character places no condition...
        { "kind=", ccNo, "", "" },
        { "kind>", ccNo, "", "" },
        // ...but one of two characters ending the text compares with "".
        { "kind!=", ccDifferent, "kind", "" },
        { "kind>=", ccSupEgal, "kind", "" },
        // '!', '^', '~' without '=' are ordinary characters.
        { "a!b=c", ccEgal, "a!b", "c" },
        { "a~b", ccNo, "", "" },
        { "x^y<3", ccInf, "x^y", "3" },
        // Neither side is trimmed; the first operator wins.
        { " kind = a=b", ccEgal, " kind ", " a=b" },
        { "", ccNo, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.If);
        TQVCartoStyles sheet;
        const TQVCartoCSSValues* body
            = OneBody(sheet, QStringLiteral("if:") + QString::fromLatin1(c.If) + QStringLiteral(";width:1"));
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->FCondition, c.Op);
        EXPECT_EQ(body->FConditionProperty, QString::fromLatin1(c.Property));
        EXPECT_EQ(body->FConditionValue, QString::fromLatin1(c.Value));
    }
}

TEST(StyleParser, BodiesOfOneSelectorChainInSheetOrder)
{
    TQVCartoStyles sheet;
    sheet.setRules(QStringLiteral(".a {width:1} .b {width:9} .A {width:2;if:k=v} .a {} .a {width:3}"));
    const TQVCartoCSSValues* body = sheet.GeneralRules().Find(QStringLiteral(".a"));
    ASSERT_EQ(ChainLength(body), 3);
    EXPECT_EQ(body->FWidth, 1);
    EXPECT_EQ(body->FNext->FWidth, 2);
    EXPECT_EQ(body->FNext->FCondition, ccEgal);
    EXPECT_EQ(body->FNext->FNext->FWidth, 3);
    // The list keeps the order in which selectors first appeared.
    ASSERT_EQ(sheet.GeneralRules().Count(), 2);
    EXPECT_EQ(sheet.GeneralRules().Entry(0).Selector, QStringLiteral(".a"));
    EXPECT_EQ(sheet.GeneralRules().Entry(1).Selector, QStringLiteral(".b"));
}

TEST(StyleParser, TextTimeStampAndReassignment)
{
    FakeStyleOwner owner;
    TQVCartoStyles sheet(&owner);
    EXPECT_EQ(sheet.TimeChanged(), 0u);

    sheet.setRules(QStringLiteral(".a {width:1}"));
    const uint32_t first = sheet.TimeChanged();
    EXPECT_NE(first, 0u);
    EXPECT_EQ(owner.Repaints, 1);
    EXPECT_FALSE(sheet.isChanged());

    // addRule alone raises the flag; UpdateStyles then stamps.
    sheet.addRule(QStringLiteral(".b {width:2"), true);
    EXPECT_TRUE(sheet.isChanged());
    EXPECT_EQ(sheet.TimeChanged(), first);
    EXPECT_EQ(sheet.Rules(), QStringLiteral(".a {width:1}.b {width:2\r\n"));
    ASSERT_NE(sheet.GeneralRules().Find(QStringLiteral(".b")), nullptr);
    sheet.UpdateStyles();
    EXPECT_NE(sheet.TimeChanged(), first);
    EXPECT_EQ(owner.Repaints, 2);
    sheet.UpdateStyles(); // nothing new
    EXPECT_EQ(owner.Repaints, 2);

    // A rule kept out of the text is still stored.
    sheet.addRule(QStringLiteral(".c {width:3"), false);
    EXPECT_EQ(sheet.Rules(), QStringLiteral(".a {width:1}.b {width:2\r\n"));
    EXPECT_NE(sheet.GeneralRules().Find(QStringLiteral(".c")), nullptr);

    // Zoom changes stamp only while zoom lists exist.
    uint32_t before = sheet.TimeChanged();
    sheet.UpdateStylesZoom();
    EXPECT_EQ(sheet.TimeChanged(), before);
    sheet.setRules(QStringLiteral(".z [zoom 3] {width:1}"));
    before = sheet.TimeChanged();
    sheet.UpdateStylesZoom();
    EXPECT_NE(sheet.TimeChanged(), before);

    // Assigning again leaves only the second sheet's rules.
    EXPECT_EQ(sheet.GeneralRules().Find(QStringLiteral(".a")), nullptr);
    EXPECT_EQ(sheet.ZoomListCount(), 1);
    sheet.setRules(QStringLiteral(".y {width:1}"));
    EXPECT_EQ(sheet.ZoomListCount(), 0);
    EXPECT_EQ(sheet.GeneralRules().Count(), 1);

    // Without an owner nothing is stamped.
    TQVCartoStyles alone;
    alone.setRules(QStringLiteral(".a {width:1}"));
    EXPECT_EQ(alone.TimeChanged(), 0u);
    EXPECT_TRUE(alone.isChanged());

    // Two sheets never share a stamp.
    FakeStyleOwner owner2;
    TQVCartoStyles other(&owner2);
    other.setRules(QStringLiteral(".a {width:1}"));
    EXPECT_NE(other.TimeChanged(), sheet.TimeChanged());
}

TEST(StyleParser, LoadFromFile)
{
    const QString dir = MakeTempDir();
    FakeStyleOwner owner;
    TQVCartoStyles sheet(&owner);
    sheet.setRules(QStringLiteral(".keep {width:1}"));

    EXPECT_FALSE(sheet.LoadFromFile(dir + QStringLiteral("/missing.css")));
    EXPECT_NE(sheet.GeneralRules().Find(QStringLiteral(".keep")), nullptr);

    // A byte-order mark selects UTF-8; lines come back joined by CR LF.
    const QString path = dir + QStringLiteral("/sheet.css");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xEF\xBB\xBF.kind:caf\xC3\xA9 {width:4}\n.b {\nwidth:5;}\n");
    file.close();
    ASSERT_TRUE(sheet.LoadFromFile(path));
    EXPECT_EQ(sheet.GeneralRules().Find(QStringLiteral(".keep")), nullptr);
    const TQVCartoCSSValues* body = sheet.GeneralRules().Find(QString::fromUtf8(".kind:caf\xC3\xA9"));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->FWidth, 4);
    // The name after the line break begins with LF: not a declaration.
    EXPECT_EQ(sheet.GeneralRules().Find(QStringLiteral(".b")), nullptr);
    EXPECT_TRUE(sheet.Rules().endsWith(QStringLiteral("width:5;}\r\n")));
}

TEST(StyleParser, BrokenSheetsKeepWhatCanBeRead)
{
    struct Case {
        const char* Sheet;
        QStringList Stored; // selectors in the general list, in order
    };
    const Case cases[] = {
        // Text after the last '}' is no rule.
        { "a {width:1} b {width:2", { "a" } },
        // A rule without '{' is dropped; the next one still counts.
        { "a width:1} b {width:2}", { "b" } },
        // '{' inside the body is part of a name, which is not recognised.
        { "a {{width:1} b {width:2}", { "b" } },
        { "}}}} a {zindex:1}}}", { "a" } },
        // A '}' inside a value ends the rule there.
        { "a {graphic:x}y;width:3} b {width:2}", { "a", "b" } },
        // A zoom list without ']' runs to the '{'.
        { "a [zoom 5 {width:1} b {width:2}", { "b" } },
        { "[zoom 5] {width:1} {width:2} , {width:3}", {} },
        { "a {bogus:1;width:1;;;:;zz}", { "a" } },
        { "\x01\x02 {width:1}", { "\x01\x02" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Sheet);
        FakeStyleOwner owner;
        TQVCartoStyles sheet(&owner);
        sheet.setRules(QString::fromLatin1(c.Sheet));
        QStringList stored;
        for (int32_t i = 0; i < sheet.GeneralRules().Count(); ++i)
            stored << sheet.GeneralRules().Entry(i).Selector;
        EXPECT_EQ(stored, c.Stored);
        // The sheet still styles a shape.
        FakeStyleTarget t = Marker(QStringLiteral("kind:x"));
        sheet.SetStyle(&t);
    }
    // "a [zoom 5 {..." stored "a" under the key "zoom 5".
    TQVCartoStyles sheet;
    sheet.setRules(QStringLiteral("a [zoom 5 {width:1}"));
    ASSERT_NE(sheet.ZoomRules(QStringLiteral("zoom 5")), nullptr);
    EXPECT_NE(sheet.ZoomRules(QStringLiteral("zoom 5"))->Find(QStringLiteral("a")), nullptr);
}

TEST(StyleParser, LargeSheetsReadInLinearTime)
{
    // 200,000 bodies of one selector and 50,000 selectors: the chain is
    // freed without deep recursion and lookups stay hashed.
    QString same;
    for (int i = 0; i < 200000; ++i)
        same += QStringLiteral(".a{zindex:1}");
    QString many;
    for (int i = 0; i < 50000; ++i)
        many += QStringLiteral(".s%1,").arg(i);
    many += QStringLiteral("{width:2}");
    {
        TQVCartoStyles sheet;
        sheet.setRules(same + many);
        EXPECT_EQ(ChainLength(sheet.GeneralRules().Find(QStringLiteral(".a"))), 200000);
        EXPECT_EQ(sheet.GeneralRules().Count(), 50001);
    }
}
