// What a point of interest keeps apart until it is written: its font, a
// metre point's pixel size and a scaled anchor.
#include "ShapesFixture.h"

#include <functional>
#include <string>

using namespace shapetest;

// Fixture for the rare-part tests; the rare part is what `HasRarePart` reports once a point stores
// a value other than its defaults.
class ShapePoiRare : public ShapesTest {
protected:
    // The font a point reads before anything is written.
    static bool PoiRareHasDefaultFont(const TQVShapePOI* p)
    {
        // Font defaults: an empty family, size 11, bold on and italic off. Every test here
        // compares against these four values.
        return p->FontFamily().isEmpty() && p->FontSize() == 11 && p->FontBold() && !p->FontItalic();
    }
};

// One point set up under a figure and a screen scale. In each case, writing the defaults and
// drawing must leave the point without a rare part.
struct TPoiRareDefaultsCase {
    const char* what;
    TPOIShape figure;
    float scale;
};

// One field that should move the point into a rare part. `readsBack` checks the written value
// after the write and again after a later font-size write.
struct TPoiRareField {
    const char* what;
    // Writes a value other than the field's default.
    std::function<void(TQVShapePOI*)> write;
    std::function<bool(TQVShapePOI*)> readsBack;
    // The font's other fields keep their defaults.
    bool fontFieldsKeepDefaults;
};

namespace {

// A point that only reads, draws or is given the values it already has must keep `HasRarePart`
// false and its default font.
TEST_F(ShapePoiRare, ReadingDrawingAndWritingDefaultsMakeNoPart)
{
    const TPoiRareDefaultsCase cases[] = {
        { "a figure", poiEllipse, 1 },
        { "a figure on a screen of scale 2", poiRect, 2 },
        { "a label", poiText, 1 },
        { "a label on a screen of scale 2", poiText, 2 },
    };
    for (const TPoiRareDefaultsCase& c : cases) {
        SCOPED_TRACE(c.what);
        World.setScale(c.scale);
        TQVShapePOI* p = AddPoiAt(100, 100);
        p->setPOIShape(c.figure);
        p->setDescription(QStringLiteral("Label"));
        p->setWidth(20);
        p->setHeight(10);
        // At both scales the pixel size is still 20 x 10 right after it is set, so `PixelWidth`
        // does not include the screen scale.
        EXPECT_TRUE(PoiRareHasDefaultFont(p));
        EXPECT_EQ(p->PixelWidth(), 20);
        EXPECT_EQ(p->PixelHeight(), 10);
        // Each font field gets its default value, first through the plain setter and then through
        // the style-sheet `apply` setter. None of these writes may create a part.
        p->setFontFamily(QString());
        p->setFontSize(11);
        p->setFontBold(true);
        p->setFontItalic(false);
        p->applyFontFamily(QString());
        p->applyFontSize(11);
        p->applyFontBold(true);
        p->applyFontItalic(false);
        // The pixel unit is written here too, and the test still expects no rare part.
        p->setPOIUnit(puPixel);
        p->SaveStyle();
        p->RestoreStyle();
        // Drawing, hit-testing and bounds are reads only, so they must not create a part either.
        DrawShape(p);
        p->IsHover(p->X(), p->Y());
        p->getBounds();
        EXPECT_FALSE(p->HasRarePart());
        EXPECT_TRUE(PoiRareHasDefaultFont(p));
        // With the pixel unit, the pixel width stays equal to the plain width.
        EXPECT_EQ(p->PixelWidth(), p->Width());
    }
}

// For each field, one non-default write must create a rare part and read back, whatever is written
// after it.
TEST_F(ShapePoiRare, EachFieldReadsBackWhatWasWritten)
{
    const TPoiRareField fields[] = {
        { "font family", [](TQVShapePOI* p) { p->setFontFamily(QStringLiteral("Serif")); },
            [](TQVShapePOI* p) { return p->FontFamily() == QLatin1String("Serif"); }, false },
        { "font size", [](TQVShapePOI* p) { p->setFontSize(18); }, [](TQVShapePOI* p) { return p->FontSize() == 18; },
            false },
        { "bold", [](TQVShapePOI* p) { p->setFontBold(false); }, [](TQVShapePOI* p) { return !p->FontBold(); }, false },
        { "italic", [](TQVShapePOI* p) { p->setFontItalic(true); }, [](TQVShapePOI* p) { return p->FontItalic(); },
            false },
        { "font size from a style sheet", [](TQVShapePOI* p) { p->applyFontSize(24); },
            [](TQVShapePOI* p) { return p->FontSize() == 24; }, false },
        { "font family from a style sheet", [](TQVShapePOI* p) { p->applyFontFamily(QStringLiteral("Mono")); },
            [](TQVShapePOI* p) { return p->FontFamily() == QLatin1String("Mono"); }, false },
        { "metre size",
            [](TQVShapePOI* p) {
                // Metre sizes keep a pixel size apart. It must equal `World.MeterToPixel` at the
                // point's latitude and differ from 1000, so the conversion is visible.
                p->setPOIUnit(puMeter);
                p->setWidth(1000);
                p->setHeight(500);
            },
            [this](TQVShapePOI* p) {
                return p->PixelWidth() == World.MeterToPixel(1000, p->Latitude())
                    && p->PixelHeight() == World.MeterToPixel(500, p->Latitude()) && p->PixelWidth() != 1000;
            },
            true },
        { "anchor on a screen of scale 2",
            [this](TQVShapePOI* p) {
                // Scale 2 doubles the anchor. Left = X − 32 + 5 × 2 and Top = Y − 32 − 3 × 2.
                World.setScale(2);
                p->setXAnchor(5);
                p->setYAnchor(-3);
                DrawShape(p);
            },
            [](TQVShapePOI* p) {
                // 64 x 64 on screen, shifted by twice the anchor.
                p->ShowOnMap(false);
                return p->Left() == p->X() - 32 + 10 && p->Top() == p->Y() - 32 - 6 && p->Right2() == p->X() + 32 + 10
                    && p->Bottom2() == p->Y() + 32 - 6;
            },
            true },
        { "a figure wider than 16 bits",
            [this](TQVShapePOI* p) {
                // 40000 does not fit a signed 16-bit side. The point must still span X − 20000 to
                // X + 20000.
                p->setWidth(40000);
                p->setHeight(20);
                DrawShape(p);
            },
            [](TQVShapePOI* p) {
                p->ShowOnMap(false);
                return p->Left() == p->X() - 20000 && p->Top() == p->Y() - 10 && p->Right2() == p->X() + 20000;
            },
            true },
    };
    for (const TPoiRareField& f : fields) {
        SCOPED_TRACE(f.what);
        // Scale goes back to 1 on each pass, because the anchor case leaves it at 2.
        World.setScale(1);
        TQVShapePOI* p = AddPoiAt(100, 100);
        f.write(p);
        EXPECT_TRUE(p->HasRarePart());
        EXPECT_TRUE(f.readsBack(p));
        if (f.fontFieldsKeepDefaults) {
            EXPECT_TRUE(PoiRareHasDefaultFont(p));
        }
        // Writing another field leaves this one as it was.
        p->setFontSize(p->FontSize() == 30 ? 31 : 30);
        // The font-size cases are exempt, since that write overwrites them. Toggling between 30
        // and 31 always writes a size other than the current one.
        EXPECT_TRUE(std::string(f.what).find("font size") != std::string::npos || f.readsBack(p));
    }
}

TEST_F(ShapePoiRare, AFontChangedOnOnePointLeavesTheOthersAlone)
{
    TQVShapePOI* plain = AddPoiAt(50, 50);
    TQVShapePOI* a = AddPoiAt(100, 100);
    TQVShapePOI* b = AddPoiAt(150, 150);
    // `a` and `b` both get Serif before `a` changes. If the two shared one rare part, `b` would
    // read Sans.
    a->setFontFamily(QStringLiteral("Serif"));
    b->setFontFamily(QStringLiteral("Serif"));
    a->setFontFamily(QStringLiteral("Sans"));
    a->setFontSize(20);
    EXPECT_EQ(a->FontFamily(), QLatin1String("Sans"));
    EXPECT_EQ(b->FontFamily(), QLatin1String("Serif"));
    // `b` wrote only its family, so its size still reads the default 11.
    EXPECT_EQ(b->FontSize(), 11);
    EXPECT_TRUE(PoiRareHasDefaultFont(plain));
    EXPECT_FALSE(plain->HasRarePart());
    // Writing the empty family back makes `b` read the full default font again.
    b->setFontFamily(QString());
    EXPECT_TRUE(PoiRareHasDefaultFont(b));
    EXPECT_EQ(a->FontFamily(), QLatin1String("Sans"));
}

TEST_F(ShapePoiRare, SavedFontComesBackAndAMetrePointBackInPixelsReadsItsSize)
{
    // The hover look changes the font; the saved one comes back whole.
    TQVShapePOI* p = AddPoiAt(100, 100);
    p->setFontFamily(QStringLiteral("Serif"));
    p->setFontItalic(true);
    // The style is saved after Serif and italic are set. The later writes use both setters and
    // include a size the saved style never had.
    p->SaveStyle();
    p->setFontFamily(QStringLiteral("Sans"));
    p->applyFontSize(24);
    p->applyFontItalic(false);
    p->RestoreStyle();
    EXPECT_EQ(p->FontFamily(), QLatin1String("Serif"));
    // `applyFontSize(24)` is undone too: the size returns to the saved default of 11.
    EXPECT_EQ(p->FontSize(), 11);
    EXPECT_TRUE(p->FontItalic());
    // A point saved with the defaults and restored after a change reads
    // the defaults again.
    TQVShapePOI* q = AddPoiAt(120, 120);
    // Saved before any write, so the restore must clear the size applied next.
    q->SaveStyle();
    q->applyFontSize(24);
    q->RestoreStyle();
    EXPECT_TRUE(PoiRareHasDefaultFont(q));

    TQVShapePOI* m = AddPoiAt(100, 100);
    // After switching from metres to pixels, the pixel width reads the plain width of 1000 again.
    m->setPOIUnit(puMeter);
    m->setWidth(1000);
    ASSERT_NE(m->PixelWidth(), 1000);
    m->setPOIUnit(puPixel);
    EXPECT_EQ(m->PixelWidth(), 1000);
    m->setWidth(40);
    EXPECT_EQ(m->PixelWidth(), 40);
    DrawShape(m);
    // Once drawn, the figure spans exactly its 40 pixels.
    EXPECT_EQ(m->Right2() - m->Left(), 40);

    // The widest figure kept in the object, and one a side wider.
    TQVShapePOI* wide = AddPoiAt(100, 100);
    // 32767 still fits in the object without a rare part. Half of it truncates to 16383.
    wide->setWidth(32767);
    ASSERT_TRUE(wide->ShowOnMap(false));
    EXPECT_EQ(wide->Left(), wide->X() - 16383);
    EXPECT_FALSE(wide->HasRarePart());
    // `m` already has a rare part from its metre unit. 32768 gives a half width of exactly 16384.
    m->setWidth(32768);
    ASSERT_TRUE(m->ShowOnMap(false));
    EXPECT_EQ(m->Left(), m->X() - 16384);
}

} // namespace
