// The line layout against outputs recorded from the layout as it was before
// it was made linear in the text's length: for a corpus of texts, box widths
// and options, the entries left after the run, every word, fill and picture
// drawn, every area reported, every picture-provider call, the box bottom and
// the cacheable result must stay what they were.
//
// golden/layout_golden.txt holds one line per case: its name, the number of
// lines describing the run and their SHA-1. It is written by this test with
// QV_HTML_GOLDEN_WRITE=1, and was first captured from the old layout. That
// layout also interpreted every entry up to the next break after each drawn
// line (to collect the metrics of a line not measured yet, which contribute
// nothing there); the areas and picture measurements reported by that scan
// were left out of the capture: their number grew with the square of the
// text's length, and the linear layout no longer makes them.
#include "FakeHtmlCanvas.h"
#include "zkHTMLGraphics.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

QString GoldenPath()
{
    // From the test folder, not __FILE__: a compiler cache may make that relative.
    return QStringLiteral(QV_TESTS_DIR "/html/golden/layout_golden.txt");
}

const char* const GoldenTexts[] = {
    "Hello world ",
    "The quick brown fox jumps over the lazy dog and keeps running past the old mill by the river ",
    "a  b   c    d\n\ne\r\nf \n",
    "<b>Cafe Central</b>\n<img src=pic.png width=48 height=48> Herrengasse 14, 1010 Wien\n"
    "<i>Open</i> daily 8:00 - 22:00, <b>kitchen</b> until 21:30\n"
    "<font color=C02020>Rating 4.5</font> of 5 from 2,314 visitors\nPhone<tab=60>+43 1 533 37 63\n"
    "<a href=\"http://example.org\">Website</a> and menu online\n<u>Reservations</u> recommended at weekends\n"
    "<font size=9>Data: example</font> ",
    "<h1>Title</h1>text under the title<h3>Sub</h3>more <s>struck</s> text<h6>tiny</h6>end ",
    "see <a href=\"HTTP://X.org\">a link with several words in it</a> and <a href=y>another</a> now ",
    "<a href=u>go\non and on</a> after<br>the <a href=w>link over a long stretch of words</a>",
    "<font hcolor=ff0000 hbkcolor=00ff00>hover words here</font> plain <font bkcolor=0000ff color=ffffff>on "
    "blue</font> <font face=Serif size=20 width=14 height=6>big</font> tail ",
    "plain <b><font color=ff0000 size=20>big words that run on</font></b> tail of the text ",
    "<img src=Pic width=300 height=20>after <img src=Gone> and <img src=Sized width=30> and "
    "<a href=p><img src=Pic width=300 height=40>x</a> end ",
    "averyveryverylongwordthatmustbecutintopieces short abcdefghijklmnopqrstuvwxyz0123456789 end",
    "a<br br=6>b<br><br>c<br br=x>d <tab=50>e<tab=-5>f <tab=zz>g ",
    "<plaintext>a<br>b <b>x</plaintext> <b>bold</b> abcdefghijklmnop ",
    "<blink>unknown</blink> <p>tags</p> <zz <<b>>x <b x=1>not bold</b> ",
    "one two three four five six seven eight nine ten ",
    "<font color=ff0000>red <a href=q>link inside a font that wraps</a> still red</font> <u>under</u> ",
};

// Longer texts: many lines, tags of every kind spread over them, a word far
// wider than any box.
QStringList LongTexts()
{
    static const char* const pieces[] = { "word ", "<b>bold</b> ", "<i>it", "</i> ", "<a href=L>link text</a> ",
        "<font color=00ff00 size=14>green words</font> ", "<img src=Pic width=20 height=10>", "\n", "<tab=30>",
        "<font hcolor=ff0000>hot</font> ", "longerwordwithoutblanks ", "<h4>head</h4>", "a  ", "<br br=3>" };
    QString mixed;
    uint32_t seed = 7;
    for (int i = 0; i < 400; ++i) {
        seed = seed * 1103515245u + 12345u;
        mixed += QString::fromUtf8(pieces[(seed >> 16) % std::size(pieces)]);
    }
    return { mixed, QString(700, QLatin1Char('w')) + QStringLiteral(" end") };
}

struct TRunOptions {
    const char* Name;
    uint32_t Flags;
    double Scale;
    double Leading;
    int32_t HitID;
    int32_t Indent1, Indent;
    bool RightToLeft;
};

const TRunOptions Options[] = {
    { "plain", 0, 1.0, 1.0, -1, 10, 10, false },
    { "right", czkAlignRight, 1.0, 1.2, 1, 0, 15, false },
    { "centre+empty", czkAlignCenter | czkEmptyLineHeight, 1.5, 1.0, 2, 5, 0, false },
    { "measure", czkMeasureOnly, 1.0, 1.0, -1, 10, 10, false },
    { "block", czkFirstWordBlock, 1.0, 1.0, 3, 10, 10, false },
    { "rtl", 0, 1.0, 1.0, -1, 10, 10, true },
};

const int32_t Rights[] = { 5, 45, 70, 130, 220, 400 };

QString Num(double v) { return QString::number(v, 'g', 10); }
QString Box(const TRectF& r)
{
    return QStringLiteral("%1,%2,%3,%4").arg(Num(r.Left), Num(r.Top), Num(r.Right), Num(r.Bottom));
}

// One run described line by line.
QStringList Describe(const QString& Html, const TRunOptions& o, int32_t Right)
{
    QStringList out;
    TFakeHtmlCanvas canvas;
    TGetAreaAnchor areas = [&out](int32_t x, int32_t y, int32_t l, int32_t h, int32_t id, const QString& a) {
        out << QStringLiteral("area %1 %2 %3 %4 %5 %6").arg(x).arg(y).arg(l).arg(h).arg(id).arg(a);
    };
    TGetDrawGraphic provider = [&out](const QString& name, QImage& gfx, int32_t x, int32_t y, int32_t& l, int32_t& h) {
        out << QStringLiteral("asked %1 %2 %3 %4 %5").arg(name).arg(x).arg(y).arg(l).arg(h);
        if (name == QLatin1String("Gone"))
            return;
        gfx = QImage(QSize(64, 24), QImage::Format_ARGB32_Premultiplied);
        if (l == 0)
            l = 64;
        if (h == 0)
            h = 24;
    };
    TRect box { 0, 3, Right, 0 };
    bool cache = false;
    QStringList entries;
    {
        TzkHTMLText run(Html, o.RightToLeft);
        run.Start(canvas, o.Scale, o.HitID, areas, provider, o.Indent1, o.Indent, o.Leading, o.Flags, box);
        run.DrawLines();
        box = run.Rect();
        cache = run.CanCache();
        entries = run.WordTagTexts();
    }
    for (const TDrawnWord& w : canvas.Words)
        out << QStringLiteral("word [%1] %2 %3 %4%5%6%7")
                   .arg(w.Text, Box(w.Rect))
                   .arg(w.Color, 8, 16, QLatin1Char('0'))
                   .arg(w.Size)
                   .arg(w.Bold ? QStringLiteral(" b") : QString(), w.Underline ? QStringLiteral(" u") : QString(),
                       w.Wrap ? QStringLiteral(" wrap") : QString());
    for (const TDrawnFill& f : canvas.Fills)
        out << QStringLiteral("fill %1 %2").arg(Box(f.Rect)).arg(f.Color, 8, 16, QLatin1Char('0'));
    for (const TRectF& b : canvas.Bitmaps)
        out << QStringLiteral("bitmap %1").arg(Box(b));
    out << QStringLiteral("entries [%1]").arg(entries.join(QStringLiteral("][")));
    out << QStringLiteral("bottom %1 cache %2").arg(box.Bottom).arg(cache ? 1 : 0);
    for (QString& line : out)
        line.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return out;
}

QString CaseName(int t, const TRunOptions& o, int32_t right)
{
    return QStringLiteral("text %1 %2 right %3").arg(t).arg(QString::fromLatin1(o.Name)).arg(right);
}

// The fingerprint of a run: its line count and a SHA-1 of its lines.
QString Fingerprint(const QStringList& Lines)
{
    QCryptographicHash h(QCryptographicHash::Sha1);
    qsizetype n = 0;
    for (const QString& line : Lines) {
        h.addData(line.toUtf8());
        h.addData(QByteArrayView("\n"));
        ++n;
    }
    return QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(h.result().toHex()));
}

struct TCase {
    QString Name;
    QStringList Lines;
};

std::vector<TCase> DescribeAll()
{
    std::vector<TCase> all;
    QStringList texts;
    for (const char* text : GoldenTexts)
        texts << QString::fromUtf8(text);
    texts << LongTexts();
    int t = 0;
    for (const QString& text : texts) {
        for (const TRunOptions& o : Options)
            for (const int32_t right : Rights)
                all.push_back({ CaseName(t, o, right), Describe(text, o, right) });
        ++t;
    }
    return all;
}

} // namespace

TEST(HtmlGolden, LayoutKeepsTheOutputsRecordedBeforeItWasMadeLinear)
{
    const std::vector<TCase> now = DescribeAll();
    if (qEnvironmentVariableIntValue("QV_HTML_GOLDEN_WRITE") == 1) {
        QFile f(GoldenPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text));
        QTextStream s(&f);
        for (const TCase& c : now)
            s << c.Name << " | " << Fingerprint(c.Lines) << '\n';
        GTEST_SKIP() << "written " << GoldenPath().toStdString();
    }
    QFile f(GoldenPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text)) << GoldenPath().toStdString();
    QStringList golden;
    QTextStream s(&f);
    while (!s.atEnd())
        golden << s.readLine();
    ASSERT_EQ(golden.size(), static_cast<qsizetype>(now.size()));
    int mismatches = 0;
    for (size_t i = 0; i < now.size(); ++i) {
        const QString line = now[i].Name + QStringLiteral(" | ") + Fingerprint(now[i].Lines);
        if (line == golden[static_cast<qsizetype>(i)])
            continue;
        if (++mismatches <= 5)
            ADD_FAILURE() << "recorded: " << golden[static_cast<qsizetype>(i)].toStdString()
                          << "\nnow:      " << line.toStdString() << "\n  "
                          << now[i].Lines.join(QStringLiteral("\n  ")).toStdString();
    }
    EXPECT_EQ(mismatches, 0);
}
