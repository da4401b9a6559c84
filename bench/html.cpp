// HTML layout of a typical info window (ten lines with tags and a picture),
// and of long plain descriptions (8 to 256 KB in a 5 and a 200 pixel box),
// each against Qt's own text layout of the same plain text.
#include "zkHTMLGraphics.h"

#include "BenchMain.h"
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <benchmark/benchmark.h>

namespace {
// Ten lines of markup that HtmlRun lays out as they are, and that PlainText turns into plain text
// for the Qt cases, so both sides wrap the same words.
const char* const InfoWindow = "<b>Cafe Central</b>\n"
                               "<img src=pic.png width=48 height=48> Herrengasse 14, 1010 Wien\n"
                               "<i>Open</i> daily 8:00 - 22:00, <b>kitchen</b> until 21:30\n"
                               "<font color=C02020>Rating 4.5</font> of 5 from 2,314 visitors\n"
                               "Phone<tab=60>+43 1 533 37 63\n"
                               "<a href=\"http://example.org\">Website</a> and menu online\n"
                               "Coffee house since 1876, known for its literary guests\n"
                               "and its pastries, served in a vaulted hall.\n"
                               "<u>Reservations</u> recommended at weekends\n"
                               "<font size=9>Data: example</font>";
// The line width in pixels for both sides: the markup box runs from x 10 to 10 + Width, and the
// surface is Width + 20 wide, which leaves a 10-pixel margin on each side.
constexpr int Width = 320;

QString PlainText()
{
    QString s = QString::fromUtf8(InfoWindow);
    // Every run from '<' to the next '>' is dropped, the picture and tab tags included, so
    // "<i>Open</i> daily" becomes "Open daily" and the Qt text has no picture.
    s.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    // QTextLayout breaks a line on QChar::LineSeparator, so each source line still starts a line
    // of its own.
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

struct TSurface {
    // The painter is opened on Image in the initializer list, which works only because Image is
    // declared before Painter; Font comes later but is first used in the body.
    TSurface()
        : Image(Width + 20, 400, QImage::Format_ARGB32_Premultiplied)
        , Painter(&Image)
    {
        Image.fill(Qt::white);
        // QTextLayout is handed this font directly, and the painter carries it too, so both sides
        // start from 11-pixel text.
        Font.setPixelSize(11);
        Painter.setFont(Font);
        Painter.setBrush(QColor(Qt::black));
    }
    QImage Image;
    QPainter Painter;
    QFont Font;
};

const QImage& Picture()
{
    // Built on the first call and then shared by every run, so handing the picture out costs no
    // drawing.
    static const QImage pic = [] {
        QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(40, 90, 200));
        return img;
    }();
    return pic;
}

// The picture source for HTMLDraw: whatever name it is asked for, it returns the one 48 x 48
// picture and leaves both int references unchanged.
void Provider(const QString&, QImage& gfx, int32_t, int32_t, int32_t&, int32_t&) { gfx = Picture(); }

void HtmlRun(benchmark::State& state, uint32_t flags)
{
    TSurface s;
    const QString html = QString::fromUtf8(InfoWindow) + QLatin1Char(' ');
    int32_t bottom = 0;
    for (auto _ : state) {
        // HTMLDraw writes the laid-out bottom back into box.Bottom, and the last run's value
        // becomes the "bottom" counter.
        TRect box { 10, 10, 10 + Width, 0 };
        HTMLDraw(&s.Painter, html, false, 1.0, -1, {}, Provider, 10, 10, 1.0, flags, box);
        bottom = box.Bottom;
        benchmark::DoNotOptimize(bottom);
    }
    state.counters["bottom"] = bottom;
}

void QtRun(benchmark::State& state, bool draw)
{
    TSurface s;
    const QString text = PlainText();
    double height = 0;
    for (auto _ : state) {
        QTextLayout layout(text, s.Font, &s.Image);
        layout.beginLayout();
        double y = 0;
        // Lines are taken until createLine returns an invalid line, which happens once the text is
        // used up; each line is set below the last, so y ends as the total height.
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(Width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        if (draw)
            layout.draw(&s.Painter, QPointF(10, 10));
        height = y;
        benchmark::DoNotOptimize(height);
    }
    state.counters["bottom"] = height;
}

// A description of about Kb kilobytes (characters): words of 1 to 11 letters,
// a line feed now and then, the same every run.
QString Description(int64_t Kb)
{
    QString s;
    const qsizetype size = static_cast<qsizetype>(Kb) * 1024;
    s.reserve(size + 16);
    // A fixed seed and a 32-bit linear congruential step make the text identical on every run and
    // for both layouts.
    uint32_t seed = 12345;
    // The loop ends only after a whole word, so for Kb 8 the text can pass 8192 characters by up
    // to 12; the reserve of size + 16 covers that.
    while (s.size() < size) {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 and up pick 1 to 11 letters; letter i comes from seed >> (i + 3), so
        // neighbouring letters share most of their bits.
        const int letters = 1 + static_cast<int>((seed >> 16) % 11);
        for (int i = 0; i < letters; ++i)
            s += QLatin1Char(static_cast<char>('a' + (seed >> (i + 3)) % 26));
        // A word ends with a line feed when (seed >> 24) % 40 is 0, about one word in 40.
        s += (seed >> 24) % 40 == 0 ? QLatin1Char('\n') : QLatin1Char(' ');
    }
    return s;
}

// Layout only (flag 4) of a description in a box of the given width.
void BM_HtmlLayout_Description(benchmark::State& state)
{
    TSurface s;
    const QString html = Description(state.range(0));
    const int32_t width = static_cast<int32_t>(state.range(1));
    int32_t bottom = 0;
    for (auto _ : state) {
        TRect box { 0, 0, width, 0 };
        // At width 5 nearly every word needs its own line, so this case is mostly line breaking;
        // at 200 it is mostly measuring.
        HTMLDraw(&s.Painter, html, false, 1.0, -1, {}, {}, 0, 0, 1.0, czkMeasureOnly, box);
        bottom = box.Bottom;
        benchmark::DoNotOptimize(bottom);
    }
    state.counters["bottom"] = bottom;
}

// QTextLayout of the same text, line feeds as line separators, lines of the
// same width.
void BM_QTextLayout_Description(benchmark::State& state)
{
    TSurface s;
    QString text = Description(state.range(0));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const double width = static_cast<double>(state.range(1));
    double height = 0;
    for (auto _ : state) {
        QTextLayout layout(text, s.Font, &s.Image);
        layout.beginLayout();
        double y = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        height = y;
        benchmark::DoNotOptimize(height);
    }
    state.counters["bottom"] = height;
}

void DescriptionSizes(benchmark::internal::Benchmark* b)
{
    // Three sizes times two widths give six argument pairs, { kb, width }, read back as range(0)
    // and range(1).
    for (const int64_t kb : { 8, 64, 256 })
        for (const int64_t width : { 5, 200 })
            b->Args({ kb, width });
    b->Unit(benchmark::kMillisecond);
}

void BM_HtmlLayout_InfoWindow(benchmark::State& state) { HtmlRun(state, czkMeasureOnly); }
void BM_QTextLayout_PlainText(benchmark::State& state) { QtRun(state, false); }
void BM_HtmlDraw_InfoWindow(benchmark::State& state) { HtmlRun(state, 0); }
void BM_QTextLayoutDraw_PlainText(benchmark::State& state) { QtRun(state, true); }
} // namespace

BENCHMARK(BM_HtmlLayout_InfoWindow);
BENCHMARK(BM_QTextLayout_PlainText);
BENCHMARK(BM_HtmlDraw_InfoWindow);
BENCHMARK(BM_QTextLayoutDraw_PlainText);
BENCHMARK(BM_HtmlLayout_Description)->Apply(DescriptionSizes);
BENCHMARK(BM_QTextLayout_Description)->Apply(DescriptionSizes);

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
