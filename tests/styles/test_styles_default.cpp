// The default sheet: its rules as read, the look it gives the vector-tile
// features and markers, and its pictures.
#include "StyleTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Sets the top byte to 0xFF so colours compare as fully opaque AARRGGBB values; for example,
// Opaque(0x54B4EA) yields 0xFF54B4EA.
constexpr TAlphaColor Opaque(uint32_t rgb) { return 0xFF000000u | rgb; }

// Takes the target by value, so the caller's copy stays unstyled. Each call builds a fresh owner
// at the given zoom and a sheet bound to it. The sheet reads the default rules before SetStyle
// runs, so no state carries over from one case to the next.
FakeStyleTarget StyledAt(FakeStyleTarget t, int32_t zoom)
{
    FakeStyleOwner owner;
    owner.Zoom = zoom;
    TQVCartoStyles sheet(&owner);
    sheet.setRules(DefaultStyleSheet());
    sheet.SetStyle(&t);
    return t;
}

// True only when the name is present, carries the PNG data prefix, decodes from base64 and loads
// as a PNG of exactly w by h pixels.
bool IsPicture(const std::optional<QString>& name, int w, int h)
{
    const QString prefix = QStringLiteral("data:image/png;base64,");
    if (!name || !name->startsWith(prefix))
        return false;
    const QImage image = QImage::fromData(
        QByteArray::fromBase64(name->mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors), "PNG");
    return image.width() == w && image.height() == h;
}

} // namespace

// Checks the parsed shape of the default sheet: which selectors survive, which zoom keys exist,
// and how the paired bodies chain.
TEST(DefaultSheet, ReadsIntoItsLists)
{
    // No owner is needed here, because only the rule lists are inspected.
    TQVCartoStyles sheet;
    sheet.setRules(DefaultStyleSheet());
    const TQVCartoRuleList& general = sheet.GeneralRules();
    // Rule 36 sets nothing and is dropped.
    EXPECT_EQ(general.Find(QStringLiteral(".land:base")), nullptr);
    // The zoom lists: "zoom *", the first tokens as written, and the rest.
    for (const char* key :
        { "zoom *", "if:kind!=;zoom 18", "if:kind=;zoom 18", "zoom 18", "zoom 19", "zoom 20", "zoom 21", "zoom 22" })
        EXPECT_NE(sheet.ZoomRules(QString::fromLatin1(key)), nullptr) << key;
    // The exact count rules out stray zoom keys beyond the eight listed above.
    EXPECT_EQ(sheet.ZoomListCount(), 8);
    EXPECT_EQ(sheet.ZoomRules(QStringLiteral("zoom 17")), nullptr);
    // At zoom 18 only "#.marker" and ".Poi.Text" have rules.
    const TQVCartoRuleList* z18 = sheet.ZoomRules(QStringLiteral("zoom 18"));
    // ASSERT rather than EXPECT, since Entry(1) below would read past the list if it held fewer
    // entries.
    ASSERT_EQ(z18->Count(), 2);
    EXPECT_EQ(z18->Entry(0).Selector, QStringLiteral("#.marker"));
    EXPECT_EQ(z18->Entry(1).Selector, QStringLiteral(".Poi.Text"));
    // The "rtl" pairs chain in sheet order.
    const qvcss::TQVCartoCSSValues* parking = general.Find(QStringLiteral(".kind:parking"));
    ASSERT_NE(parking, nullptr);
    // Asserted first so the FNext dereferences below cannot touch null.
    ASSERT_NE(parking->FNext, nullptr);
    EXPECT_EQ(parking->FConditionValue, QStringLiteral("vcl"));
    EXPECT_EQ(parking->FNext->FConditionValue, QStringLiteral("fmx"));
    EXPECT_EQ(parking->FNext->FNext, nullptr);
}

// Each case styles one marker at one zoom and checks visibility, z-index and whether both anchors
// were set to the centring value.
TEST(DefaultSheet, MarkersByKindAndZoom)
{
    struct Case {
        const char* What;
        FakeStyleTarget Target;
        int32_t Zoom;
        bool Visible;
        std::optional<int32_t> ZIndex;
        bool Centred;
    };
    // A kind absent from the icon table in the next test, so only the rules shared by all kinded
    // markers reach it.
    const QString shop = QStringLiteral("kind:shop");
    const Case cases[] = {
        // Markers without a kind: visible everywhere, left where they are.
        { "no kind, 17", Marker(), 17, true, std::nullopt, false },
        { "no kind, 19", Marker(), 19, true, std::nullopt, false },
        // With a kind: hidden up to 18 (the first token of the zoom list is
        // no zoom key, so 18 gets nothing), shown from 19; centred at 11.
        { "kind, 17", Marker(shop), 17, false, 11, true },
        { "kind, 18", Marker(shop), 18, false, 11, true },
        { "kind, 19", Marker(shop), 19, true, 11, true },
        { "kind, 22", Marker(shop), 22, true, 11, true },
        // Kinds with icons in the general rules show at every zoom.
        { "embassy, 17", Marker(QStringLiteral("kind:embassy")), 17, true, 11, true },
        { "toilets, 17", Marker(QStringLiteral("kind:toilets")), 17, true, 11, true },
        { "pharmacy, 17", Marker(QStringLiteral("kind:pharmacy")), 17, true, 20, true },
        { "parking, 17", Marker(QStringLiteral("kind:parking")), 17, true, 20, true },
        // Icons without a visible rule follow the zoom.
        { "bakery, 17", Marker(QStringLiteral("kind:bakery")), 17, false, 11, true },
        { "cafe, 19", Marker(QStringLiteral("kind:cafe")), 19, true, 20, true },
        // The default group's markers ("#" + ".marker") are visible at every
        // zoom and take z-index 5 from 18; the general rule of markers with a
        // kind, applied last, puts those back at 11.
        { "default group, no kind, 17", Marker({}, {}), 17, true, std::nullopt, false },
        { "default group, no kind, 18", Marker({}, {}), 18, true, 5, false },
        { "default group, kind, 17", Marker(shop, {}), 17, true, 11, true },
        { "default group, kind, 18", Marker(shop, {}), 18, true, 11, true },
    };
    // SCOPED_TRACE names the failing case, because all cases share the same three EXPECTs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const FakeStyleTarget t = StyledAt(c.Target, c.Zoom);
        EXPECT_EQ(t.Visible, c.Visible);
        EXPECT_EQ(t.ZIndex, c.ZIndex);
        // Both anchors must equal -77777 at once: a marker with only one anchor set counts as not
        // centred.
        EXPECT_EQ(t.XAnchor == -77777 && t.YAnchor == -77777, c.Centred);
    }
    // The default group's kinded marker at 18 went through z-index 5 first.
    const FakeStyleTarget t = StyledAt(Marker(shop, {}), 18);
    // Log records every property write, so two z-index entries show the value 5 was set and then
    // overwritten by 11, the final value checked in the table.
    EXPECT_EQ(t.Log.count(QStringLiteral("zindex")), 2);
}

// Styles one marker per kind at zoom 19, where kinded markers are visible, and checks that its
// Filename is an embedded PNG of the listed size.
TEST(DefaultSheet, MarkerIconsAreTheirPictures)
{
    struct Case {
        const char* Kind;
        int Width;
        int Height;
    };
    const Case cases[] = {
        { "bakery", 26, 26 },
        { "bank", 16, 16 },
        { "cafe", 26, 26 },
        { "embassy", 14, 17 },
        { "toilets", 24, 24 },
        { "subway_entrance", 14, 20 },
        { "supermarket", 26, 26 },
        { "butcher", 26, 26 },
        { "bar", 26, 26 },
        { "pub", 26, 26 },
        { "restaurant", 18, 26 },
        { "fast_food", 18, 26 },
        { "post_office", 24, 24 },
        { "pharmacy", 22, 22 },
        { "parking", 17, 15 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        const FakeStyleTarget t = StyledAt(Marker(QStringLiteral("kind:") + QLatin1String(c.Kind)), 19);
        // Width and height are checked on the decoded image, not read from the sheet.
        EXPECT_TRUE(IsPicture(t.Filename, c.Width, c.Height));
    }
    // A POI does not take pictures.
    EXPECT_FALSE(StyledAt(Poi(poiEllipse, QStringLiteral("kind:bakery")), 19).Filename.has_value());
}

// All cases are styled at zoom 17. Unset expectations are std::nullopt, so a property the sheet
// should leave alone fails the test if it is written.
TEST(DefaultSheet, PolygonsAndLines)
{
    struct Case {
        const char* What;
        FakeStyleTarget Target;
        std::optional<TAlphaColor> Fill;
        std::optional<uint8_t> FillOpacity;
        std::optional<TAlphaColor> Color;
        std::optional<uint8_t> Weight;
        std::optional<int32_t> ZIndex;
    };
    // Marks a polygon as the parent of holes; for buildings this switches to silver at full fill
    // opacity and z-index 0 instead of the brown fill.
    auto hole = [](const QString& props) {
        FakeStyleTarget p = Polygon(props);
        p.HoleParent = true;
        return p;
    };
    const Case cases[] = {
        { "water", Polygon(QStringLiteral("kind:water")), Opaque(0x54B4EA), std::nullopt, std::nullopt, 0, -10 },
        { "riverbank polygon", Polygon(QStringLiteral("kind:riverbank")), Opaque(0x54B4EA), std::nullopt, std::nullopt,
            0, -10 },
        { "riverbank in a tunnel", Polygon(QStringLiteral("kind:riverbank\r\nis_tunnel:yes")), Opaque(0x54B4EA), 5,
            std::nullopt, 0, -10 },
        // Buildings: light brown at half fill opacity with a dark outline,
        // unless they only carry a label; their holes silver.
        { "building", Polygon(QStringLiteral("kind:building")), Opaque(0xD3BB94), 50, Opaque(0x844E06), 1, -10 },
        { "building label", Polygon(QStringLiteral("kind:building\r\nlabel_placement:yes")), std::nullopt, std::nullopt,
            std::nullopt, 0, -1 },
        { "building hole", hole(QStringLiteral("kind:building")), Opaque(0xC0C0C0), 100, Opaque(0x844E06), 1, 0 },
        { "house", Polygon(QStringLiteral("kind:house")), Opaque(0xD3BB94), 50, Opaque(0x844E06), 1, -10 },
        // A line is no polygon: "hole" is one of its properties.
        { "house line with hole property", Line(QStringLiteral("kind:house\r\nhole:true")), std::nullopt, std::nullopt,
            Opaque(0x844E06), 1, 0 },
        { "highway", Line(QStringLiteral("kind:highway")), std::nullopt, std::nullopt, Opaque(0xEC7D06), 9, 2 },
        { "river", Line(QStringLiteral("kind:river")), std::nullopt, std::nullopt, Opaque(0x54B4EA), 4, -1 },
        { "rail", Line(QStringLiteral("kind:rail")), std::nullopt, std::nullopt, Opaque(0xFFFFFF), 1, 3 },
        { "rail tunnel", Line(QStringLiteral("kind:rail\r\nis_tunnel:yes")), std::nullopt, std::nullopt,
            Opaque(0x808080), 2, -1 },
        { "village", Polygon(QStringLiteral("kind:village\r\npopulation:4000")), std::nullopt, std::nullopt,
            Opaque(0x008000), 0, -1 },
        // Rule 36 (".land:base {}") was dropped: such a polygon has no kind either.
        { "discarded rule", Polygon(QStringLiteral("land:base")), std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, std::nullopt },
        { "kind without rules", Polygon(QStringLiteral("kind:nothing")), std::nullopt, std::nullopt, std::nullopt, 0,
            -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // One zoom for all cases keeps the results dependent only on kind and shape type.
        const FakeStyleTarget t = StyledAt(c.Target, 17);
        EXPECT_EQ(t.FillColor, c.Fill);
        EXPECT_EQ(t.FillOpacity, c.FillOpacity);
        EXPECT_EQ(t.Color, c.Color);
        EXPECT_EQ(t.Weight, c.Weight);
        EXPECT_EQ(t.ZIndex, c.ZIndex);
    }
    // A polygon without kind gets nothing at all.
    EXPECT_TRUE(StyledAt(Polygon(), 17).Log.isEmpty());
}

// The parking and civic rules come as pairs chained under one selector, with condition values
// "vcl" then "fmx"; the results show only the second body applied.
TEST(DefaultSheet, OnlyTheFmxHalfOfThePairedRulesHolds)
{
    const FakeStyleTarget parking = StyledAt(Polygon(QStringLiteral("kind:parking")), 17);
    // bsGraphic means the polygon is filled with the picture in BrushFilename rather than a
    // colour.
    EXPECT_EQ(parking.Brush, bsGraphic);
    EXPECT_TRUE(IsPicture(parking.BrushFilename, 56, 56));
    EXPECT_EQ(parking.FillOpacity, 50);
    EXPECT_EQ(parking.ZIndex, -1);
    // The absence of fill, outline and hover border colours shows that nothing from the "vcl" half
    // leaked through.
    EXPECT_FALSE(parking.FillColor.has_value());
    EXPECT_FALSE(parking.Color.has_value());
    EXPECT_FALSE(parking.HoverBorderColor.has_value());

    // Civic: the building look of rule 68, then the fmx picture fill.
    const FakeStyleTarget civic = StyledAt(Polygon(QStringLiteral("kind:civic")), 17);
    // Civic keeps the building colours, opacity and z-index while also gaining the picture brush,
    // so the two rules combine rather than replace each other.
    EXPECT_EQ(civic.Brush, bsGraphic);
    EXPECT_TRUE(IsPicture(civic.BrushFilename, 32, 32));
    EXPECT_EQ(civic.FillColor, Opaque(0xD3BB94));
    EXPECT_EQ(civic.Color, Opaque(0x844E06));
    EXPECT_EQ(civic.FillOpacity, 50);
    EXPECT_EQ(civic.ZIndex, -10);

    // Footway uses a 56 by 56 picture, the same size as the parking fill.
    const FakeStyleTarget footway = StyledAt(Polygon(QStringLiteral("kind:footway")), 17);
    EXPECT_TRUE(IsPicture(footway.BrushFilename, 56, 56));
}

// Text POIs are hidden at 18 unless they carry a name, and chapels and addresses wait until 19.
// Ellipse POIs keep visibility unset and take z-index 20, and only the hover state or a town kind
// sets a font size.
TEST(DefaultSheet, PointsOfInterest)
{
    struct Case {
        const char* What;
        FakeStyleTarget Target;
        int32_t Zoom;
        std::optional<bool> Visible;
        std::optional<int32_t> Width;
        std::optional<int32_t> ZIndex;
        std::optional<int32_t> FontSize;
    };
    // Sets both the Name field and a name property, appended with the same CR LF separator the
    // property strings use between pairs.
    auto named = [](FakeStyleTarget t) {
        t.Name = QStringLiteral("n");
        t.Props += QStringLiteral("\r\nname:Hall");
        return t;
    };
    // Hover alone, with no kind, is enough to give an ellipse POI font size 24.
    auto hovered = [](FakeStyleTarget t) {
        t.Hover = true;
        return t;
    };
    const Case cases[] = {
        { "text building, 17", Poi(poiText, QStringLiteral("kind:building")), 17, false, 50, 5, std::nullopt },
        { "text building, 18", Poi(poiText, QStringLiteral("kind:building")), 18, false, 60, 5, std::nullopt },
        { "named text building, 18", named(Poi(poiText, QStringLiteral("kind:building"))), 18, true, 60, 5,
            std::nullopt },
        { "text chapel, 18", named(Poi(poiText, QStringLiteral("kind:chapel"))), 18, false, 60, 5, std::nullopt },
        { "text chapel, 19", named(Poi(poiText, QStringLiteral("kind:chapel"))), 19, true, 60, 5, std::nullopt },
        { "ellipse", Poi(poiEllipse, QStringLiteral("kind:building")), 18, std::nullopt, std::nullopt, 20,
            std::nullopt },
        { "town", Poi(poiEllipse, QStringLiteral("kind:town")), 18, std::nullopt, std::nullopt, 20, 18 },
        { "hovered POI", hovered(Poi(poiEllipse)), 18, std::nullopt, std::nullopt, 20, 24 },
        { "POI not hovered", Poi(poiEllipse), 18, std::nullopt, std::nullopt, 20, std::nullopt },
        { "address, 18", Poi(poiText, QStringLiteral("kind:address")), 18, false, 60, 5, std::nullopt },
        { "address, 19", Poi(poiText, QStringLiteral("kind:address")), 19, true, 60, 5, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        // Visible is compared as an optional: ellipse cases expect the sheet never to write it.
        const FakeStyleTarget t = StyledAt(c.Target, c.Zoom);
        EXPECT_EQ(t.Visible, c.Visible);
        EXPECT_EQ(t.Width, c.Width);
        EXPECT_EQ(t.ZIndex, c.ZIndex);
        EXPECT_EQ(t.FontSize, c.FontSize);
    }
}

TEST(DefaultSheet, PicturesAreThePngsOfTheirSizes)
{
    // The count is asserted first so the loop cannot silently cover fewer pictures than the table
    // declares.
    ASSERT_EQ(StylePictureCount, 15);
    for (int32_t i = 0; i < StylePictureCount; ++i) {
        const TStylePicture& p = StylePictures[i];
        SCOPED_TRACE(p.Name);
        const QImage image = QImage::fromData(
            QByteArray::fromBase64(QByteArray(p.Base64), QByteArray::AbortOnBase64DecodingErrors), "PNG");
        // A null image would have size 0 by 0 and no pixels, making every check below meaningless,
        // so the loop stops here.
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.width(), p.Width);
        EXPECT_EQ(image.height(), p.Height);
        // A symbol, not an empty picture: some pixels are opaque.
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) == 255;
        // More than a tenth of the pixels must be fully opaque; for a 26 by 26 picture the integer
        // bound is 676 / 10 = 67, so at least 68 are needed.
        EXPECT_GT(opaque, image.width() * image.height() / 10);
        // Each picture's base64 text must appear verbatim in the default sheet, tying the picture
        // table to the rules that embed it.
        EXPECT_TRUE(DefaultStyleSheet().contains(QLatin1String(p.Base64)));
    }
}
