// HTML layout of a typical info window (ten lines with tags and a picture)
// against Qt's own text layout of the same plain text.
#include "zkHTMLGraphics.h"

#include "BenchMain.h"
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <benchmark/benchmark.h>

namespace {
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
constexpr int Width = 320;

QString PlainText()
{
    QString s = QString::fromUtf8(InfoWindow);
    s.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

struct TSurface {
    TSurface()
        : Image(Width + 20, 400, QImage::Format_ARGB32_Premultiplied)
        , Painter(&Image)
    {
        Image.fill(Qt::white);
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
    static const QImage pic = [] {
        QImage img(48, 48, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(40, 90, 200));
        return img;
    }();
    return pic;
}

void Provider(const QString&, QImage& gfx, int32_t, int32_t, int32_t&, int32_t&) { gfx = Picture(); }

void HtmlRun(benchmark::State& state, uint32_t flags)
{
    TSurface s;
    const QString html = QString::fromUtf8(InfoWindow) + QLatin1Char(' ');
    int32_t bottom = 0;
    for (auto _ : state) {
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

void BM_HtmlLayout_InfoWindow(benchmark::State& state) { HtmlRun(state, czkMeasureOnly); }
void BM_QTextLayout_PlainText(benchmark::State& state) { QtRun(state, false); }
void BM_HtmlDraw_InfoWindow(benchmark::State& state) { HtmlRun(state, 0); }
void BM_QTextLayoutDraw_PlainText(benchmark::State& state) { QtRun(state, true); }
} // namespace

BENCHMARK(BM_HtmlLayout_InfoWindow);
BENCHMARK(BM_QTextLayout_PlainText);
BENCHMARK(BM_HtmlDraw_InfoWindow);
BENCHMARK(BM_QTextLayoutDraw_PlainText);

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
