// Splitting texts into words and tags, attributes and colours.
#include "FakeHtmlCanvas.h"
#include "zkHTMLGraphics.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {
// Builds a run on the text alone and returns its entries as strings, so tokenizing can be checked
// without a canvas.
QStringList Split(const QString& html, bool rtl = false)
{
    TzkHTMLText run(html, rtl);
    return run.WordTagTexts();
}
} // namespace

// The cases set the rules. A word keeps one trailing space, and each further space becomes its own
// " " entry. A "<" with no ">" stays text. "\r\n" and "\n" become <br>. A lower-case link split by
// a line break is closed before the <br> and reopened after it, but upper-case tags are left as
// written. Trailing spaces fold into one, and trailing line breaks are dropped while an explicit
// trailing <br> stays. In right-to-left runs the words come out in reverse order.
TEST(HtmlTokenize, TextsBecomeWordsAndTags)
{
    // Rtl defaults to false, so the left-to-right cases leave it out.
    struct Case {
        QString In;
        QStringList Out;
        bool Rtl = false;
    };
    const Case cases[] = {
        { "a <b>bold</b> c", { "a ", "<b>", "bold", "</b>", " ", "c" } },
        { "x<b>word</b>y", { "x", "<b>", "word", "</b>", "y" } },
        { "two words", { "two ", "words" } },
        { "a   b", { "a ", " ", " ", "b" } },
        { " lead", { " ", "lead" } },
        { "a < b and c", { "a ", "< ", "b ", "and ", "c" } },
        { "<b", { "<b" } },
        { "x <notag", { "x ", "<notag" } },
        { "line1\r\nline2", { "line1", "<br>", "line2" } },
        { "<a href=x>go\non</a>", { "<a href=x>", "go", "</a>", "<br>", "<a href=x>", "on", "</a>" } },
        { "<a href=x>go<br>on</a>", { "<a href=x>", "go", "</a>", "<br>", "<a href=x>", "on", "</a>" } },
        { "<A HREF=X>go<BR>on</A>", { "<A HREF=X>", "go", "<BR>", "on", "</A>" } },
        { "<a href=x>go</a><br>on", { "<a href=x>", "go", "</a>", "<br>", "on" } },
        { "end   ", { "end " } },
        { "end\n\n", { "end" } },
        { "end<br>", { "end", "<br>" } },
        { "   ", { " " } },
        { "one two three", { "three", "two ", "one " }, true },
        { "a <b>c</b>", { "c", "a ", "<b>", "</b>" }, true },
        { "<p>para</p>", { "<p>", "para", "</p>" } },
        { "a\n", { "a" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Split(c.In, c.Rtl), c.Out) << c.In.toStdString();
}

// The attribute name is matched regardless of case, as HREF= shows. The value keeps its own case
// and may be quoted or bare, and a quote left open ends at ">". A missing attribute, an empty name
// or tag, or a name that is the whole tag all give an empty string. " color=" does not match
// inside "bkcolor=", so a leading space keeps one name from matching the tail of another.
TEST(HtmlMarkup, GetAttributeReadsQuotedAndBareValues)
{
    struct Case {
        const char* Name;
        const char* Tag;
        const char* Out;
    };
    const Case cases[] = {
        { "href=", "<a href=\"Http://X.org/A b\">", "Http://X.org/A b" },
        { "href=", "<a HREF=Page.html>", "Page.html" },
        { "src=", "<img src=Pic.png width=3>", "Pic.png" },
        { "width=", "<img src=Pic.png width=3>", "3" },
        { "height=", "<img src=a>", "" },
        { " color=", "<font bkcolor=00ff00>", "" },
        { " bkcolor=", "<font bkcolor=00ff00>", "00ff00" },
        { "href=", "<a href=\"unterminated>", "unterminated" },
        { "", "<a href=x>", "" },
        { "href=", "", "" },
        { "<a href=x>", "<a href=x>", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TzkHTMLText::GetAttribute(c.Name, c.Tag), QString(c.Out)) << c.Name << " in " << c.Tag;
}

TEST(HtmlMarkup, ParseColorReadsRgbAndRgba)
{
    // Six hex digits give an opaque colour: the 0xFF alpha goes in the top byte, above the red,
    // green and blue pairs.
    EXPECT_EQ(TzkHTMLText::ParseColor("FF0000"), 0xFFFF0000u);
    // Tests for GreatCirclePoints, which cuts the great-circle arc between two positions into
    // points no more than a given step apart, and for AddGreatCircleToLine, which appends those
    // points to a line. ArcMetres measures each piece with the haversine formula on the same
    // 6378137 m sphere, so lengths can be compared with the step. The cases cover point counts,
    // keeping both ends exactly as given, even spacing, and staying on the great circle. They also
    // cover crossing the antimeridian, antipodes and poles, and bad input. RecordingLine stands in
    // for a line and records each appended vertex.
    EXPECT_EQ(TzkHTMLText::ParseColor("ff000080"), 0x80FF0000u);
    // A three-digit text is not widened to six: "F00" gives opaque black, not red.
    EXPECT_EQ(TzkHTMLText::ParseColor("F00"), 0xFF000000u);
    EXPECT_EQ(TzkHTMLText::ParseColor("00ff00a"), 0xFF00FF00u); // alpha only with exactly eight
    EXPECT_EQ(TzkHTMLText::ParseColor("zz10+f"), 0xFF001000u); // a pair that is not hex gives 0
    // Empty input still gets the opaque alpha.
    EXPECT_EQ(TzkHTMLText::ParseColor(""), 0xFF000000u);
}

namespace {
// A started run on the fake canvas, for interpreting entries one by one.
struct TRun {
    // Starts the run on a fake canvas with a 200-pixel-wide box, and pushes every area the run
    // reports into Areas. Tests can then call DoTag directly and read the font, colours and areas
    // it leaves. The callback holds this, so a TRun must stay where it was made.
    explicit TRun(double scale = 1.0, const QString& text = QStringLiteral("x"))
        : Run(text, false)
    {
        Run.Start(
            Canvas, scale, -1,
            [this](int32_t x, int32_t y, int32_t l, int32_t h, int32_t id, const QString& a) {
                Areas.push_back({ x, y, l, h, id, a });
            },
            {}, 10, 10, 1.0, 0, TRect { 0, 0, 200, 0 });
    }
    struct TArea {
        int32_t X, Y, L, H, Id;
        QString Anchor;
    };
    TFakeHtmlCanvas Canvas;
    TzkHTMLText Run;
    std::vector<TArea> Areas;
};
} // namespace

// Kinds: words, "<>" and an unclosed "<b" are text. <br> in any case is a break, and its br= value
// is kept. <img> is a picture and <tab=> a tab. Tags it does not know, such as <p>, <hr>, or a
// known name with extra text like "<b x>", are unknown.
TEST(HtmlMarkup, DoTagKindsAndStyles)
{
    TRun r;
    QFont& f = r.Canvas.Font;
    struct Step {
        const char* Entry;
        int32_t Kind;
    };
    const Step kinds[] = { { "word", zkKindText }, { "<br>", zkKindBreak }, { "<BR br=6>", zkKindBreak },
        { "<img src=a>", zkKindPicture }, { "<tab=20>", zkKindTab }, { "<p>", zkKindUnknown },
        { "<b x>", zkKindUnknown }, { "<>", zkKindText }, { "<b", zkKindText }, { "<hr>", zkKindUnknown } };
    for (const Step& s : kinds)
        EXPECT_EQ(r.Run.DoTag(s.Entry, 0), s.Kind) << s.Entry;
    // The br=6 of "<BR br=6>" is still held after the later tags, as the run's extra break height.
    EXPECT_EQ(r.Run.DeltaBR(), 6);

    // Style tags are read in any case and change the canvas font itself, and each closing tag
    // clears only its own style.
    EXPECT_EQ(r.Run.DoTag("<B>", 0), zkKindFormat);
    EXPECT_TRUE(f.bold());
    r.Run.DoTag("<i>", 0);
    r.Run.DoTag("<u>", 0);
    r.Run.DoTag("<s>", 0);
    EXPECT_TRUE(f.italic() && f.underline() && f.strikeOut());
    r.Run.DoTag("</b>", 0);
    r.Run.DoTag("</i>", 0);
    r.Run.DoTag("</u>", 0);
    r.Run.DoTag("</s>", 0);
    EXPECT_FALSE(f.bold() || f.italic() || f.underline() || f.strikeOut());
}

// Font sizes at scale 1 and 2: size=3 gives 11 pixels times the scale, and size=14 at scale 2
// gives 28. width= is scaled the same way and kept at least 1, as width=-4 shows. An unreadable
// size gives 11, and a huge size is capped at zkMaxFontPixelSize.
TEST(HtmlMarkup, FontTagSizesColoursAndClose)
{
    struct Case {
        const char* Tag;
        double Scale;
        int32_t Size;
    };
    const Case cases[] = { { "<font size=3>", 1, 11 }, { "<font size=3>", 2, 22 }, { "<font size=14>", 2, 28 },
        { "<font size=x>", 1, 11 }, { "<font size=1e9>", 1, zkMaxFontPixelSize }, { "<font width=9>", 2, 18 },
        { "<font width=-4>", 1, 1 }, { "<font face=Serif>", 1, 24 } };
    for (const Case& c : cases) {
        TRun r(c.Scale);
        r.Run.DoTag(c.Tag, 0);
        // The face case ignores its listed Size: a face alone leaves the size at 12 pixels times
        // the scale, so at scale 2 it expects Round(24).
        const int32_t expected = std::string(c.Tag).find("face") != std::string::npos ? Round(12 * c.Scale) : c.Size;
        EXPECT_EQ(zkFontPixelSize(r.Canvas.Font), expected) << c.Tag << " at " << c.Scale;
    }

    TRun r;
    // One tag sets the face, colour, background and extra height. The face is stored in lower
    // case, colours are read by ParseColor, and height=3 becomes DeltaFontH. None of these stop
    // caching.
    r.Run.DoTag("<font face=\"DejaVu Serif\" color=FF0000 bkcolor=00FF0080 height=3>", 0);
    EXPECT_EQ(r.Canvas.Font.family(), QString("dejavu serif"));
    EXPECT_EQ(r.Run.TextColor(), 0xFFFF0000u);
    EXPECT_EQ(r.Run.DeltaFontH(), 3);
    EXPECT_TRUE(r.Run.CanCache());
    // </font> puts back the text colour and the canvas's starting family.
    EXPECT_EQ(r.Run.DoTag("</font>", 5), zkKindFormat);
    EXPECT_EQ(r.Run.TextColor(), 0xFF000000u); // the slot's fill colour
    EXPECT_EQ(r.Canvas.Font.family(), TFakeHtmlCanvas().Font.family());
    EXPECT_TRUE(r.Areas.empty()); // no hover colour, no area

    // A hover colour makes the result uncacheable. Its closing tag reports an area with no anchor;
    // with 6 passed at the opening and 8 at the closing, the area's Id is 7.
    r.Run.DoTag("<font hcolor=0000ff>", 6);
    EXPECT_FALSE(r.Run.CanCache());
    r.Run.DoTag("</font>", 8);
    ASSERT_EQ(r.Areas.size(), 1u);
    EXPECT_EQ(r.Areas[0].Id, 7);
    EXPECT_EQ(r.Areas[0].Anchor, QString());
}

// At scale 2: <h1> counts as a break and sets a bold 40-pixel font. </h1> sets TagBreak and goes
// back to 24 pixels, the 12-pixel start times 2.
TEST(HtmlMarkup, HeadingsLinksTabsAndPlainText)
{
    TRun r(2.0);
    EXPECT_EQ(r.Run.DoTag("<h1>", 0), zkKindBreak);
    EXPECT_EQ(zkFontPixelSize(r.Canvas.Font), 40);
    EXPECT_TRUE(r.Canvas.Font.bold());
    EXPECT_EQ(r.Run.DoTag("</h1>", 0), zkKindFormat);
    EXPECT_TRUE(r.Run.TagBreak());
    EXPECT_FALSE(r.Canvas.Font.bold());
    EXPECT_EQ(zkFontPixelSize(r.Canvas.Font), 24);

    r.Run.DoTag("<A HREF=\"Http://Example.ORG\">", 0);
    EXPECT_TRUE(r.Canvas.Font.underline());
    r.Run.DoTag("</a>", 0);
    EXPECT_FALSE(r.Canvas.Font.underline());
    ASSERT_EQ(r.Areas.size(), 1u);
    EXPECT_EQ(r.Areas[0].Id, -1);
    // The whole address is lower-cased in the reported anchor.
    EXPECT_EQ(r.Areas[0].Anchor, QString("http://example.org"));

    // Tab positions are scaled: 50 at scale 2 gives 100. A value past the box or one that is not a
    // number leaves the last tab in place.
    r.Run.DoTag("<tab=50>", 0);
    EXPECT_EQ(r.Run.Tab(), 100);
    r.Run.DoTag("<tab=150>", 0); // 300 is past the box right: ignored
    EXPECT_EQ(r.Run.Tab(), 100);
    r.Run.DoTag("<tab=abc>", 0);
    EXPECT_EQ(r.Run.Tab(), 100);

    // Inside <PlainText> tags are read as words and change no style, until </plaintext> turns tag
    // reading back on.
    EXPECT_EQ(r.Run.DoTag("<PlainText>", 0), zkKindFormat);
    EXPECT_EQ(r.Run.DoTag("<b>", 0), zkKindText);
    EXPECT_FALSE(r.Canvas.Font.bold());
    EXPECT_EQ(r.Run.DoTag("</plaintext>", 0), zkKindFormat);
    EXPECT_EQ(r.Run.DoTag("<b>", 0), zkKindFormat);
}

// zkReadNumber takes a comma or a dot as the decimal mark under a German and a US locale alike. It
// refuses words, infinities and NaN and leaves the output unchanged when it fails. Tag values go
// through the same reading: br=6,5 gives 6.5, and size=14.4 rounds to 14 pixels.
TEST(HtmlMarkup, NumbersFollowTheLocaleAndAcceptCommaOrDot)
{
    // A default-built QLocale is the current default, and it is restored after the loop; only
    // non-fatal checks come before that, so the restore always runs.
    const QLocale saved;
    for (const QLocale& loc :
        { QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::English, QLocale::UnitedStates) }) {
        QLocale::setDefault(loc);
        for (const char* v : { "2,5", "2.5" }) {
            double d = 0;
            EXPECT_TRUE(zkReadNumber(v, d)) << v;
            EXPECT_DOUBLE_EQ(d, 2.5) << v << " in " << loc.name().toStdString();
        }
        double d = 7;
        EXPECT_FALSE(zkReadNumber("abc", d));
        EXPECT_FALSE(zkReadNumber("inf", d));
        EXPECT_FALSE(zkReadNumber("nan", d));
        EXPECT_EQ(d, 7);
        TRun r;
        r.Run.DoTag("<br br=6,5>", 0);
        EXPECT_DOUBLE_EQ(r.Run.DeltaBR(), 6.5);
        r.Run.DoTag("<font size=14.4>", 0);
        EXPECT_EQ(zkFontPixelSize(r.Canvas.Font), 14);
    }
    QLocale::setDefault(saved);
}

// When both sizes are in the tag, they win and the provider is not asked. With no provider the
// size stays 0 by 0 and the run can still cache. A provider with no picture gives 32 by 32 and
// stops caching. A provider with a picture fills in whichever size the tag lacks or could not
// read: width=x gives 40 but keeps height 10.
TEST(HtmlMarkup, PictureSizesFromTheTagOrTheProvider)
{
    struct Case {
        const char* Tag;
        bool Provider;
        bool Has;
        int32_t W, H;
        bool Cache;
        bool Asked;
    };
    const Case cases[] = {
        { "<img src=Pic.PNG>", false, false, 0, 0, true, false },
        { "<img src=Pic.PNG>", true, false, 32, 32, false, true },
        { "<img src=Pic.PNG>", true, true, 40, 30, true, true },
        { "<img src=Pic.PNG width=20 height=10>", true, false, 20, 10, true, false },
        { "<img src=Pic.PNG width=x height=10>", true, true, 40, 10, true, true },
    };
    for (const Case& c : cases) {
        TFakeHtmlCanvas canvas;
        TzkHTMLText run("x", false);
        QStringList asked;
        // The provider fills in only sizes left at 0, so sizes from the tag pass through
        // unchanged.
        TGetDrawGraphic provider = [&](const QString& name, QImage& gfx, int32_t x, int32_t y, int32_t& l, int32_t& h) {
            asked << QStringLiteral("%1 %2 %3").arg(name).arg(x).arg(y);
            if (c.Has) {
                gfx = QImage(40, 30, QImage::Format_ARGB32_Premultiplied);
                l = l ? l : 40;
                h = h ? h : 30;
            }
        };
        run.Start(
            canvas, 1.0, -1, {}, c.Provider ? provider : TGetDrawGraphic {}, 10, 10, 1.0, 0, TRect { 0, 0, 200, 0 });
        EXPECT_EQ(run.DoTag(c.Tag, 0), zkKindPicture);
        EXPECT_EQ(run.ImgSrc(), QString("Pic.PNG"));
        EXPECT_EQ(run.ImgWidth(), c.W) << c.Tag;
        EXPECT_EQ(run.ImgHeight(), c.H) << c.Tag;
        EXPECT_EQ(run.CanCache(), c.Cache) << c.Tag;
        // The provider is asked at most once, with position -1, -1, because the tag is only being
        // sized here.
        EXPECT_EQ(asked, c.Asked ? QStringList { "Pic.PNG -1 -1" } : QStringList {}) << c.Tag;
    }
}
