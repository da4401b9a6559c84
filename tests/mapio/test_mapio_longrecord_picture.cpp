// A long line read from a text has the stroke of its view prepared while the
// record is taken apart: its first draw lays that picture over the canvas,
// and any change of the view, the path or the look drops it for the stroke
// made there and then.
#include "MapIoFixture.h"

#include "TestSupport.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

using namespace mapiotest;

namespace {

// A long line of count vertices (about 20 characters each), its look given
// in front of the vertices: upright sweeps a pixel or so apart at zoom 15,
// or a walk of random steps that crosses itself at every angle.
QString LinePictureRecord(const QString& look, int count, bool walk)
{
    QString text = QStringLiteral("[polylines]\r\n") + look + QStringLiteral("latlng=");
    text.reserve(qsizetype(count) * 24 + 64);
    uint32_t seed = 11;
    double lat = 48.03, lng = 2.0018;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        if (walk) {
            seed = seed * 1664525u + 1013904223u;
            lat = std::clamp(lat + 0.0004 * (double(seed >> 8) / double(1u << 24) - 0.5), 48.025, 48.035);
            seed = seed * 1664525u + 1013904223u;
            lng = std::clamp(lng + 0.0006 * (double(seed >> 8) / double(1u << 24) - 0.5), 1.995, 2.008);
        } else {
            lat = 48.0 + 0.06 * (i % 1000) / 1000.0;
            lng = 2.0 + 0.06 * (i / 1000 % 1000) / 1000.0;
        }
        text += QString::number(lat, 'f', 6) + QLatin1Char(',') + QString::number(lng, 'f', 6);
    }
    return text + QStringLiteral(";name=long;\r\n");
}

// Largest difference of one channel between two pictures of one size, and
// how many pixels differ at all.
struct TLinePictureDiff {
    int Largest = 0;
    int Pixels = 0;
};

TLinePictureDiff LinePictureCompare(const QImage& a, const QImage& b)
{
    TLinePictureDiff diff;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p == q)
                continue;
            ++diff.Pixels;
            diff.Largest = std::max({ diff.Largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q)) });
        }
    return diff;
}

} // namespace

// A look and a shape of the line at a zoom; Levels: the most one colour
// channel of the first frame may differ from the stroke made at the draw
// (0 where no two antialiased edges cross: the sweeps).
struct LinePictureCase {
    const char* Name;
    const char* Look;
    int Zoom;
    bool Walk;
    int Levels;
};

class MapIoLinePicture : public MapIoTest, public ::testing::WithParamInterface<LinePictureCase> {
protected:
    MapIoLinePicture()
    {
        World.setZoom(GetParam().Zoom);
        CentreOn(48.03, 2.0018);
    }
    // A background of colours the line is laid over.
    void PaintBackground()
    {
        const QRect all(0, 0, Canvas.Width(), Canvas.Height());
        Canvas.Canvas().PaintWith([&all](QPainter& p) {
            QLinearGradient ramp(all.topLeft(), all.bottomRight());
            ramp.setColorAt(0, QColor(250, 240, 200));
            ramp.setColorAt(1, QColor(20, 60, 120));
            p.resetTransform();
            p.fillRect(all, ramp);
        });
    }
    QImage DrawOnBackground(TQVShape* shape)
    {
        PaintBackground();
        DrawShape(shape);
        return Picture().copy();
    }
    // Reads the case's line (past 1 MB of record) into the copy's default
    // group.
    TQVShapeLine* ReadLine()
    {
        const LinePictureCase& c = GetParam();
        TQVShapes* home = Copy->getShapes(QString());
        home->setToTxt(LinePictureRecord(QString::fromLatin1(c.Look), 60000, c.Walk));
        if (!PumpQueuedCalls() || home->Lines()->Count() != 1)
            return nullptr;
        return home->Lines()->getLine(0);
    }
};

TEST_P(MapIoLinePicture, FirstDrawLaysThePreparedStrokeAsTheStrokeDrawsIt)
{
    TQVShapeLine* line = ReadLine();
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->StrokePrepared());
    const QImage prepared = DrawOnBackground(line);
    // The bounds came with the world points: the box of the vertices.
    const TLineVertexBox box = LineVertexBox(line->Points().Positions());
    EXPECT_EQ(line->SouthWestLatitude(), box.LatSW);
    EXPECT_EQ(line->SouthWestLongitude(), box.LngSW);
    EXPECT_EQ(line->NorthEastLatitude(), box.LatNE);
    EXPECT_EQ(line->NorthEastLongitude(), box.LngNE);
    EXPECT_TRUE(line->StrokePrepared()) << "the first draw did not use the prepared stroke";
    // A frame at rest again uses it too.
    EXPECT_EQ(DrawOnBackground(line), prepared);
    // Moved sideways and back: the picture is dropped and the stroke made
    // at the draw.
    CentreOn(48.03, 2.0021);
    DrawOnBackground(line);
    EXPECT_FALSE(line->StrokePrepared());
    CentreOn(48.03, 2.0018);
    const QImage stroked = DrawOnBackground(line);
    const TLinePictureDiff diff = LinePictureCompare(prepared, stroked);
    EXPECT_LE(diff.Largest, GetParam().Levels) << diff.Pixels << " pixels differ";
    if (GetParam().Levels == 0) {
        EXPECT_EQ(diff.Pixels, 0);
    }
}

// Whatever the stroke depends on, changed before the first draw, leaves the
// picture unused and dropped; the draw strokes as it always does.
TEST_P(MapIoLinePicture, AnyChangeOfLookPathOrCanvasDropsThePicture)
{
    const std::vector<std::pair<const char*, std::function<void(TQVShapeLine*, TQVCanvas&)>>> changes = {
        { "colour", [](TQVShapeLine* l, TQVCanvas&) { l->setColor(0xFF00A000); } },
        { "weight", [](TQVShapeLine* l, TQVCanvas&) { l->setWeight(uint8_t(l->Weight() + 1)); } },
        { "opacity", [](TQVShapeLine* l, TQVCanvas&) { l->setOpacity(50); } },
        { "pen style", [](TQVShapeLine* l, TQVCanvas&) { l->setPenStyle(psDot); } },
        { "border", [](TQVShapeLine* l, TQVCanvas&) { l->setBorderSize(l->BorderSize() + 1); } },
        { "selected", [](TQVShapeLine* l, TQVCanvas&) { l->setSelected(true); } },
        { "visible share", [](TQVShapeLine* l, TQVCanvas&) { l->setVisiblePercentage(50); } },
        { "line type", [](TQVShapeLine* l, TQVCanvas&) { l->setLineType(ltBezier); } },
        { "path", [](TQVShapeLine* l, TQVCanvas&) { l->setPoint(0, 48.031, 2.0019, QV_NO_ALTITUDE); } },
        { "canvas turned", [](TQVShapeLine*, TQVCanvas& c) { c.Canvas().SetMatrix(QTransform().rotate(30)); } },
        { "canvas size", [](TQVShapeLine*, TQVCanvas& c) { c.setWidth(shapetest::ViewSide + 10); } },
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        Copy->getShapes(QString())->Clear();
        Canvas.setWidth(shapetest::ViewSide);
        Canvas.Canvas().SetMatrix(QTransform());
        TQVShapeLine* line = ReadLine();
        ASSERT_NE(line, nullptr);
        ASSERT_TRUE(line->StrokePrepared());
        change(line, Canvas);
        const QImage drawn = DrawOnBackground(line);
        EXPECT_FALSE(line->StrokePrepared());
        // The same draw again, from nothing prepared: the same picture.
        EXPECT_EQ(DrawOnBackground(line), drawn);
    }
    Canvas.Canvas().SetMatrix(QTransform());
}

INSTANTIATE_TEST_SUITE_P(Looks, MapIoLinePicture,
    ::testing::Values(LinePictureCase { "plain", "color=#FF0000;weight=3;", 15, false, 0 },
        LinePictureCase { "dense14", "color=#FF0000;weight=2;", 14, false, 0 },
        LinePictureCase { "dense13", "color=#FF0000;weight=2;", 13, false, 0 },
        LinePictureCase { "wide16", "color=#FF0000;weight=5;", 16, false, 0 },
        LinePictureCase { "border", "color=#0000FF;weight=2;bcolor=#00FF00;bsize=2;", 15, false, 0 },
        LinePictureCase { "border14", "color=#0000FF;weight=2;bcolor=#00FF00;bsize=1;", 14, false, 0 },
        LinePictureCase { "dashed", "color=#FF0000;weight=4;ps=dash;", 15, false, 0 },
        LinePictureCase { "translucent", "color=#FF0000;weight=4;ps=dash;opacity=60;", 15, false, 1 },
        LinePictureCase { "walk", "color=#FF0000;weight=3;", 15, true, 2 },
        LinePictureCase { "walk12", "color=#FF0000;weight=6;", 12, true, 2 },
        LinePictureCase { "walk17", "color=#FF0000;weight=2;bcolor=#00FF00;bsize=1;", 17, true, 2 }),
    [](const ::testing::TestParamInfo<LinePictureCase>& info) { return std::string(info.param.Name); });
