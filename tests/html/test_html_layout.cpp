// The line layout on a fixed-width fake canvas: each character is 6 pixels
// wide at the default 12-pixel font, a line 16 high (so S = 16), ascent 9.
// A plain line is drawn with its top S below the box top; each further line
// S + 16 - 10 = 22 lower.
#include "FakeHtmlCanvas.h"
#include "zkHTMLGraphics.h"

#include <gtest/gtest.h>

namespace {
// One reported link or hover area, with the values exactly as passed to the area callback; the
// defaulted equality lets tests compare whole lists of them.
struct TArea {
    int32_t X, Y, L, H, Id;
    QString Anchor;
    friend bool operator==(const TArea&, const TArea&) = default;
};

// Everything one layout run leaves behind, collected by Lay so a test can check it after the run
// object is gone.
struct TLaid {
    TFakeHtmlCanvas Canvas;
    std::vector<TArea> Areas;
    QStringList Entries;
    QStringList Asked; // picture provider calls: "name x y l h"
    TRect Box;
    bool Cache = false;
    // The run's StaticLineHeight, taken between Start and DrawLines; 16 for the default 12-pixel
    // font at scale and leading 1.
    int32_t S = 0;
};

// Run settings, brace-initialised in field order: TOptions { czkAlignRight } sets only Flags, and
// TOptions { 0, 2.0 } sets the scale as well.
struct TOptions {
    uint32_t Flags = 0;
    double Scale = 1.0;
    int32_t HitID = -1;
    // Without it the run gets an empty picture callback.
    bool Provider = false;
    QSize Picture { 300, 20 }; // what the provider has; empty: missing
    double Leading = 1.0;
};

// Lays out html in box with both indents fixed at 10, draws it, and returns what the canvas
// recorded and what the run reported; the callbacks write through the raw pointer into the
// returned object.
std::unique_ptr<TLaid> Lay(const QString& html, TRect box, const TOptions& o = {})
{
    auto r = std::make_unique<TLaid>();
    TLaid* out = r.get();
    // Appends each area report in call order, so reports from the passes before the drawing one
    // come first.
    TGetAreaAnchor areas = [out](int32_t x, int32_t y, int32_t l, int32_t h, int32_t id, const QString& a) {
        out->Areas.push_back({ x, y, l, h, id, a });
    };
    TGetDrawGraphic provider
        = [out, o](const QString& name, QImage& gfx, int32_t x, int32_t y, int32_t& l, int32_t& h) {
              out->Asked << QStringLiteral("%1 %2 %3 %4 %5").arg(name).arg(x).arg(y).arg(l).arg(h);
              if (o.Picture.isEmpty())
                  return;
              gfx = QImage(o.Picture, QImage::Format_ARGB32_Premultiplied);
              if (l == 0)
                  l = o.Picture.width();
              if (h == 0)
                  h = o.Picture.height();
          };
    TzkHTMLText run(html, false);
    run.Start(out->Canvas, o.Scale, o.HitID, areas, o.Provider ? provider : TGetDrawGraphic {}, 10, 10, o.Leading,
        o.Flags, box);
    out->S = run.StaticLineHeight();
    run.DrawLines();
    // After drawing, Rect holds the computed bottom: the last line's text bottom, for example 32
    // for a single plain line.
    out->Box = run.Rect();
    out->Cache = run.CanCache();
    // The entry list after layout, including the <br> entries the layout inserted where it broke
    // lines.
    out->Entries = run.WordTagTexts();
    return r;
}

// Builds an expected rectangle from its left, top, right and bottom.
TRectF At(double l, double t, double r, double b) { return TRectF { l, t, r, b }; }
} // namespace

TEST(HtmlLayout, OneLineStartsSBelowTheTopAndEndsAtItsTextBottom)
{
    const auto r = Lay("Hello world ", TRect { 0, 0, 200, 0 });
    ASSERT_EQ(r->Canvas.Words.size(), 2u);
    // Box top 0 and S 16 put the line's top at 16 and its bottom at 16 + 16 = 32, which is also
    // the box bottom; the first word starts at the indent of 10.
    EXPECT_EQ(r->Canvas.Words[0].Rect, At(10, 16, 48, 32));
    EXPECT_EQ(r->Canvas.Words[1].Rect, At(48, 16, 86, 32));
    // Opaque black, the colour the fake canvas's constructor sets as its fill.
    EXPECT_EQ(r->Canvas.Words[0].Color, 0xFF000000u);
    EXPECT_EQ(r->Box.Bottom, 32);
    EXPECT_TRUE(r->Cache);
}

TEST(HtmlLayout, LineBreaksCutWordsAndAlignment)
{
    struct Case {
        const char* Html;
        int32_t Right;
        uint32_t Flags;
        QStringList Entries;
        std::vector<std::pair<QString, TRectF>> Words;
        int32_t Bottom;
    };
    // Each further line lies 22 below the one before (16, 38, 60), so with n lines Bottom is 16 +
    // 22(n - 1) + 16: 54 for two lines, 76 for three. Right alignment at right 200 moves the
    // 76-wide line to start at 200 - 76 = 124. Centring adds half of the 114 left after the
    // indent, so the line starts at 10 + 57 = 67. In the empty-line cases the second break adds 16
    // x 1 - 10 = 6, so b sits at 44 with or without the flag, since at leading 1 both advances are
    // equal.
    const Case cases[] = {
        // The look-ahead moves a word that would end past the right edge.
        { "Hello world ", 60, 0, { "Hello ", "<br>", "world " },
            { { "Hello ", At(10, 16, 48, 32) }, { "world ", At(10, 38, 48, 54) } }, 54 },
        // A word wider than the line is cut at the last character that fits.
        { "abcdefghijkl ", 60, 0, { "abcdefgh", "<br>", "ijkl " },
            { { "abcdefgh", At(10, 16, 60, 32) }, { "ijkl ", At(10, 38, 42, 54) } }, 54 },
        // Not even one character fits: one stays on each line.
        { "abc", 12, 0, { "a", "<br>", "b", "<br>", "c" },
            { { "a", At(10, 16, 18, 32) }, { "b", At(10, 38, 18, 54) }, { "c", At(10, 60, 18, 76) } }, 76 },
        // Right: the line ends at the box right; centred: half the room.
        { "Hello world ", 200, czkAlignRight, { "Hello ", "world " },
            { { "Hello ", At(124, 16, 162, 32) }, { "world ", At(162, 16, 200, 32) } }, 32 },
        { "Hello world ", 200, czkAlignCenter, { "Hello ", "world " },
            { { "Hello ", At(67, 16, 105, 32) }, { "world ", At(105, 16, 143, 32) } }, 32 },
        { "Hello world ", 60, czkAlignRight, { "Hello ", "<br>", "world " },
            { { "Hello ", At(22, 16, 60, 32) }, { "world ", At(22, 38, 60, 54) } }, 54 },
        // A tag wider than the room left goes to the next line.
        { "abcdef <font color=ff0000>x</font>", 60, 0, { "abcdef ", "<br>", "<font color=ff0000>", "x", "</font>" },
            { { "abcdef ", At(10, 16, 54, 32) }, { "x", At(10, 38, 18, 54) } }, 54 },
        // The extra advance of one break.
        { "a<br br=6>b", 200, 0, { "a", "<br br=6>", "b" },
            { { "a", At(10, 16, 18, 32) }, { "b", At(10, 44, 18, 60) } }, 60 },
        // An empty line advances by S x leading (then 10 less, as every break).
        { "a<br><br>b", 200, 0, { "a", "<br>", "<br>", "b" }, { { "b", At(10, 44, 18, 60) } }, 60 },
        { "a<br><br>b", 200, czkEmptyLineHeight, { "a", "<br>", "<br>", "b" }, { { "b", At(10, 44, 18, 60) } }, 60 },
    };
    // Each case checks the entry list with its inserted breaks, then each expected word, found as
    // the first one drawn with that text, and finally the bottom.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Html);
        const auto r = Lay(c.Html, TRect { 0, 0, c.Right, 0 }, TOptions { c.Flags });
        EXPECT_EQ(r->Entries, c.Entries);
        for (const auto& [text, rect] : c.Words) {
            const TDrawnWord* w = r->Canvas.Word(text);
            ASSERT_NE(w, nullptr) << text.toStdString();
            EXPECT_EQ(w->Rect, rect) << text.toStdString();
        }
        EXPECT_EQ(r->Box.Bottom, c.Bottom);
    }
}

TEST(HtmlLayout, TabStopsScaleWithTheScreen)
{
    // The tab stop counts from the box left, so b starts at 50, past the end of "a ". At scale 2
    // the stop becomes 100 and the 12-pixel font becomes 24.
    const auto one = Lay("a <tab=50>b ", TRect { 0, 0, 300, 0 });
    ASSERT_NE(one->Canvas.Word("b "), nullptr);
    EXPECT_EQ(one->Canvas.Word("b ")->Rect.Left, 50);
    const auto two = Lay("a <tab=50>b ", TRect { 0, 0, 300, 0 }, TOptions { 0, 2.0 });
    ASSERT_NE(two->Canvas.Word("b "), nullptr);
    EXPECT_EQ(two->Canvas.Word("b ")->Rect.Left, 100);
    EXPECT_EQ(two->Canvas.Word("b ")->Size, 24);
}

TEST(HtmlLayout, PictureWiderThanTheRoomIsNarrowedAndEndsTheLine)
{
    TOptions o;
    o.Provider = true;
    // The 300-wide picture cannot fit in the 240 pixels from the indent at 10 to the right at 250,
    // so it is narrowed to 235 and a break is inserted after it.
    const auto r = Lay("<img src=Pic width=300 height=20>after ", TRect { 0, 0, 250, 0 }, o);
    EXPECT_EQ(r->Entries, (QStringList { "<img src=Pic width=300 height=20>", "<br>", "after " }));
    ASSERT_EQ(r->Canvas.Bitmaps.size(), 1u);
    EXPECT_EQ(r->Canvas.Bitmaps[0], At(10, 4, 245, 24)); // ends 5 pixels before the right
    EXPECT_TRUE(r->Asked.contains("Pic 10 4 235 20"));
    const TDrawnWord* after = r->Canvas.Word("after ");
    ASSERT_NE(after, nullptr);
    // The next line starts at 30, below the picture's bottom at 4 + 20 = 24, and the box ends at
    // that line's text bottom, 30 + 16 = 46.
    EXPECT_EQ(after->Rect, At(10, 30, 48, 46));
    EXPECT_GE(after->Rect.Top, 24);
    EXPECT_EQ(r->Box.Bottom, 46);
    EXPECT_TRUE(r->Cache);

    // Inside a link the break closes the link and opens it again.
    const auto link = Lay("<a href=u><img src=Pic width=300 height=20>x</a>", TRect { 0, 0, 250, 0 }, o);
    // The reopened link carries its href in quotes, so the entry text differs from the original
    // opening tag.
    EXPECT_EQ(link->Entries,
        (QStringList {
            "<a href=u>", "<img src=Pic width=300 height=20>", "</a>", "<br>", "<a href=\"u\">", "x", "</a>" }));
}

TEST(HtmlLayout, MissingPictureCountsAs32AndIsAskedAgainAtItsPlace)
{
    TOptions o;
    o.Provider = true;
    // An empty size makes the provider return without an image.
    o.Picture = QSize();
    const auto r = Lay("<img src=Gone>", TRect { 0, 0, 200, 0 }, o);
    // A missing picture makes the result uncacheable.
    EXPECT_FALSE(r->Cache);
    EXPECT_TRUE(r->Canvas.Bitmaps.empty());
    // The first request comes with position -1,-1 and zero size. The later one at 10,4 asks for
    // the 32 x 32 placeholder, and the bottom becomes 4 + 32 = 36.
    EXPECT_EQ(r->Asked.first(), QString("Gone -1 -1 0 0"));
    EXPECT_TRUE(r->Asked.contains("Gone 10 4 32 32")); // where a placeholder goes
    EXPECT_EQ(r->Box.Bottom, 36);
}

TEST(HtmlLayout, LinkAreasAreReportedAtTheirDrawPosition)
{
    // The area starts where "see " ends, at 10 + 26 = 36, and is 26 wide, as a four-character word
    // is drawn here. The anchor comes back lowercased, and the id is the HitID, -1 by default.
    const auto r = Lay("see <a href=\"HTTP://X.org\">link</a> now ", TRect { 0, 0, 200, 0 });
    ASSERT_FALSE(r->Areas.empty());
    EXPECT_EQ(r->Areas.back(), (TArea { 36, 16, 26, 16, -1, "http://x.org" }));
    // The passes before the drawing one report the area too, without width.
    for (size_t i = 0; i + 1 < r->Areas.size(); ++i)
        EXPECT_EQ(r->Areas[i].L, 0);
    EXPECT_TRUE(r->Canvas.Word("link")->Underline);
    EXPECT_FALSE(r->Canvas.Word("now ")->Underline);

    // A link over a line feed gives one area per line.
    const auto two = Lay("<a href=u>go\non</a>", TRect { 0, 0, 200, 0 });
    // Keeps only the reports from the drawing pass, the ones that have a width.
    std::vector<TArea> wide;
    for (const TArea& a : two->Areas)
        if (a.L != 0)
            wide.push_back(a);
    EXPECT_EQ(wide, (std::vector<TArea> { { 10, 16, 14, 16, -1, "u" }, { 10, 38, 14, 16, -1, "u" } }));
}

TEST(HtmlLayout, HoverFontUsesHoverColoursForTheHitEntry)
{
    // With HitID 1 the hover entry draws its text in hcolor and paints hbkcolor behind the
    // three-character word, from 10 to 30; its area carries id 1 and an empty anchor.
    const QString html = "<font hcolor=ff0000 hbkcolor=00ff00>hov</font> ";
    TOptions hit;
    hit.HitID = 1;
    const auto on = Lay(html, TRect { 0, 0, 200, 0 }, hit);
    // Output coloured for a hit depends on the hit id, so the result is not cacheable.
    EXPECT_FALSE(on->Cache);
    EXPECT_EQ(on->Canvas.Word("hov")->Color, 0xFFFF0000u);
    ASSERT_EQ(on->Canvas.Fills.size(), 1u);
    EXPECT_EQ(on->Canvas.Fills[0].Color, 0xFF00FF00u);
    EXPECT_EQ(on->Canvas.Fills[0].Rect, At(10, 16, 30, 32));
    EXPECT_EQ(on->Areas.back(), (TArea { 10, 16, 20, 16, 1, "" }));

    // With no hit the normal colour is used and nothing is filled.
    const auto off = Lay(html, TRect { 0, 0, 200, 0 });
    EXPECT_EQ(off->Canvas.Word("hov")->Color, 0xFF000000u);
    EXPECT_TRUE(off->Canvas.Fills.empty());
}

TEST(HtmlLayout, FontStateOfALineIsTheSameWhenMeasuredAndDrawn)
{
    // Bold and a font open on one line and close on a later one: the first
    // word of the first line is still drawn plain and black (the line is
    // drawn from the state it was measured from), and the closing tags
    // return to the state before the font, not to the later line's start.
    const auto r = Lay("plain <b><font color=ff0000 size=20>big ok</font></b> tail ", TRect { 0, 0, 120, 0 });
    const TDrawnWord* plain = r->Canvas.Word("plain ");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->Bold);
    EXPECT_EQ(plain->Color, 0xFF000000u);
    EXPECT_EQ(plain->Size, 12);
    EXPECT_TRUE(r->Canvas.Word("big ")->Bold);
    EXPECT_EQ(r->Canvas.Word("big ")->Color, 0xFFFF0000u);
    EXPECT_EQ(r->Canvas.Word("big ")->Size, 20);
    EXPECT_EQ(r->Canvas.Word("tail ")->Size, 12);
    EXPECT_FALSE(r->Canvas.Word("tail ")->Bold);
}

TEST(HtmlLayout, HeadingsAndTheFirstWordBlock)
{
    // h1 makes its text bold at 20 pixels, and the layout inserts a break after </h1>, so "small "
    // starts a new line in the plain 12-pixel font.
    const auto h = Lay("<h1>Big</h1>small ", TRect { 0, 0, 200, 0 });
    EXPECT_EQ(h->Entries, (QStringList { "<h1>", "Big", "</h1>", "<br>", "small " }));
    EXPECT_TRUE(h->Canvas.Word("Big")->Bold);
    EXPECT_EQ(h->Canvas.Word("Big")->Size, 20);
    EXPECT_FALSE(h->Canvas.Word("small ")->Bold);
    EXPECT_EQ(h->Canvas.Word("small ")->Size, 12);
    EXPECT_GT(h->Canvas.Word("small ")->Rect.Top, h->Canvas.Word("Big")->Rect.Bottom - 10);

    // With czkFirstWordBlock the first word leaves the entry list and is drawn wrapped into the
    // whole box, 0,0 to 200,100, without the indents; only "rest " is laid out as a line.
    const auto b = Lay("Title rest ", TRect { 0, 0, 200, 100 }, TOptions { czkFirstWordBlock });
    EXPECT_EQ(b->Entries, QStringList { "rest " });
    ASSERT_EQ(b->Canvas.Words.size(), 2u);
    EXPECT_EQ(b->Canvas.Words[0].Text, QString("Title"));
    EXPECT_TRUE(b->Canvas.Words[0].Wrap);
    EXPECT_EQ(b->Canvas.Words[0].Rect, At(0, 0, 200, 100));
    EXPECT_EQ(b->Canvas.Words[1].Text, QString("rest "));
}

TEST(HtmlLayout, MeasuringGivesTheBottomOfDrawingAndDrawsNothing)
{
    // Combines a heading, styles, a break advance, a picture, a tab, a link and a word that must
    // be cut, laid out at three widths so the wrapping differs each time.
    const QString html = "<h2>Title</h2><b>Bold</b> and <i>italic</i> words <font color=ff0000 size=14>in colour</font>"
                         "<br br=4><img src=Pic width=40 height=30> a picture<tab=120>tab "
                         "<a href=\"http://example.org\">a link</a> and averyveryverylongwordthatmustbecut end";
    for (const int32_t right : { 60, 150, 400 }) {
        SCOPED_TRACE(right);
        TOptions o;
        o.Provider = true;
        const auto drawn = Lay(html, TRect { 5, 7, right, 0 }, o);
        o.Flags = czkMeasureOnly;
        // The same run with czkMeasureOnly must give the same bottom, areas and entries, while
        // drawing no words and no pictures.
        const auto measured = Lay(html, TRect { 5, 7, right, 0 }, o);
        EXPECT_EQ(measured->Box.Bottom, drawn->Box.Bottom);
        EXPECT_EQ(measured->Areas, drawn->Areas);
        EXPECT_EQ(measured->Entries, drawn->Entries);
        EXPECT_TRUE(measured->Canvas.Words.empty());
        EXPECT_TRUE(measured->Canvas.Bitmaps.empty());
        EXPECT_FALSE(drawn->Canvas.Words.empty());
        double lowest = 0;
        for (const auto& w : drawn->Canvas.Words)
            lowest = std::max(lowest, w.Rect.Bottom);
        EXPECT_EQ(drawn->Box.Bottom, Round(lowest)) << "the bottom is the last line's text bottom";
    }
}

TEST(HtmlLayout, EmptyAndBlankTextsDrawNothing)
{
    // Empty text and text made only of blanks, line ends and tabs.
    for (const char* text : { "", " ", " \r\n\t " }) {
        TFakeHtmlCanvas canvas;
        TRect box { 3, 40, 200, 300 };
        // HTMLDraw returns false and sets the box bottom to its top, 40, leaving the other edges
        // as they were.
        EXPECT_FALSE(HTMLDraw(canvas, text, false, 1, -1, {}, {}, 10, 10, 1, 0, box));
        EXPECT_EQ(box, (TRect { 3, 40, 200, 40 }));
        EXPECT_TRUE(canvas.Words.empty());
    }
}

TEST(HtmlLayout, BadInputEndsWithSomethingSensible)
{
    // A 20000-character word, tried alone and between short words, forces the cut to repeat many
    // times.
    const QString longWord(20000, QChar('w'));
    const char* texts[] = { "<b><i><u><s>unclosed <font color=ff0000>tags <a href=x>everywhere",
        "<blink>unknown</blink> <p>tags</p> <zz", "<<<>>> < > <> <<b>>", "<font", "<a href=", ">",
        "<font size=99999999>huge</font> <font width=-99999 height=99999>w</font>",
        "<img src=x width=99999999 height=99999999>", "<img src=x width=-50 height=-50>pic",
        "<tab=99999999>x<tab=-5>y<tab=>z", "<br br=1e308>a<br br=-1e308>b",
        "<font color=ff0000><plaintext>aaaa <b>bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb <br> cccc</plaintext>",
        "<a href=x><font hcolor=ff0000>long linked text in a narrow box</font></a>",
        "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80" };
    // Box widths of 200, 1, zero (left equal to right), negative (right before left) and 20.
    const TRect boxes[] = { { 0, 0, 200, 0 }, { 0, 0, 1, 0 }, { 50, 0, 50, 0 }, { 50, 0, -100, 0 }, { 0, 0, 20, 0 } };
    QStringList all;
    for (const char* t : texts)
        all << QString::fromUtf8(t);
    all << longWord << ("a " + longWord + " b");
    // Every text meets every box, both without flags and with a centred first-word block; only the
    // end state is checked here, never exact positions.
    for (const QString& text : all) {
        for (const TRect& b : boxes) {
            for (const uint32_t flags : { 0u, czkFirstWordBlock | czkAlignCenter }) {
                TFakeHtmlCanvas canvas;
                TRect box = b;
                HTMLDraw(
                    canvas, text, false, 1, 0, [](int32_t, int32_t, int32_t, int32_t, int32_t, const QString&) {},
                    [](const QString&, QImage&, int32_t, int32_t, int32_t&, int32_t&) {}, 10, 10, 1, flags, box);
                // The bottom must never end above the top, and a word drawn with empty text is
                // allowed only as the wrapped first-word block.
                EXPECT_GE(box.Bottom, box.Top) << text.left(40).toStdString();
                for (const auto& w : canvas.Words)
                    EXPECT_FALSE(w.Text.isEmpty() && !w.Wrap);
            }
        }
    }
}

TEST(HtmlLayout, RightToLeftKeepsWordsInReverseOrder)
{
    TFakeHtmlCanvas canvas;
    TRect box { 0, 0, 300, 0 };
    // In right-to-left mode the words are drawn last first: "three " comes first in the list and
    // lies left of "one ".
    HTMLDraw(canvas, "one two three ", true, 1, -1, {}, {}, 10, 10, 1, 0, box);
    ASSERT_EQ(canvas.Words.size(), 3u);
    EXPECT_EQ(canvas.Words[0].Text, QString("three "));
    EXPECT_EQ(canvas.Words[2].Text, QString("one "));
    EXPECT_LT(canvas.Words[0].Rect.Left, canvas.Words[2].Rect.Left);
}

TEST(HtmlLayout, PlainTextDrawsTagsAsWordsAndStillWraps)
{
    // Inside <plaintext> tags are drawn as words: "<br>" stays on the same line as "a", and "<b>"
    // does not make x bold.
    const auto r = Lay("<plaintext>a<br>b <b>x</plaintext> ", TRect { 0, 0, 200, 0 });
    for (const char* w : { "a", "<br>", "b ", "<b>", "x" })
        ASSERT_NE(r->Canvas.Word(w), nullptr) << w;
    EXPECT_EQ(r->Canvas.Word("<br>")->Rect.Top, r->Canvas.Word("a")->Rect.Top);
    EXPECT_FALSE(r->Canvas.Word("x")->Bold);

    // The breaks the layout inserts are breaks even in plain-text mode, so a
    // cut word ends: its rest goes to the next line.
    const auto cut = Lay("<plaintext>abcdefghijkl ", TRect { 0, 0, 60, 0 });
    EXPECT_EQ(cut->Entries, (QStringList { "<plaintext>", "<br>", "abcdefgh", "<br>", "ijkl " }));
    ASSERT_NE(cut->Canvas.Word("ijkl "), nullptr);
    EXPECT_EQ(cut->Canvas.Word("ijkl ")->Rect.Top, cut->Canvas.Word("abcdefgh")->Rect.Top + 22);
}

TEST(HtmlLayout, LeadingScalesTheFontAndTheEmptyLineAdvance)
{
    TOptions o;
    o.Leading = 1.5;
    // Leading 1.5 scales the 12-pixel font to 18, whose line height is 18 + 4 = 22, so S is
    // Round(22 x 1.5) = 33.
    const auto base = Lay("a<br><br>b", TRect { 0, 0, 200, 0 }, o);
    o.Flags = czkEmptyLineHeight;
    // The two runs differ only in how far the empty line advances, so the gap between the two tops
    // of b is Round(33 x 1.5) - 33.
    const auto byHeight = Lay("a<br><br>b", TRect { 0, 0, 200, 0 }, o);
    EXPECT_EQ(base->Canvas.Word("a")->Size, 18);
    EXPECT_EQ(base->S, Round(22 * 1.5)); // line height of the 18-pixel font x leading
    // An empty line advances S x leading, or with flag $10 the line height (S).
    EXPECT_EQ(base->Canvas.Word("b")->Rect.Top - byHeight->Canvas.Word("b")->Rect.Top, Round(base->S * 1.5) - base->S);
}
