// A long polyline stroked by several threads at once, each run on a layer of
// its own laid over the bitmap in order.
#include "PixelProbe.h"
#include "uqvGraphics.h"

#include <gtest/gtest.h>
#include <vector>

namespace {
// A saw of count segments across a w x h bitmap, as a long track folds.
std::vector<QPointF> SegmentLayersSaw(int32_t count, int32_t w, int32_t h)
{
    std::vector<QPointF> pairs;
    pairs.reserve(size_t(count) * 2);
    QPointF at(4, -20);
    for (int32_t i = 0; i < count; ++i) {
        const QPointF next(4 + (i * 7919 % (w - 8)) + 0.37 * (i % 3), i % 2 ? h + 20.0 : -20.0);
        pairs.push_back(at);
        pairs.push_back(next);
        at = next;
    }
    return pairs;
}

QImage SegmentLayersDraw(const std::vector<QPointF>& pairs, int32_t layers, float thickness, float opacity)
{
    TQVBitmapCanvas canvas(320, 240);
    canvas.Clear(0xFFFFFFFF);
    canvas.Stroke.Color = 0xFF2040C0;
    canvas.Stroke.Thickness = thickness;
    TQVBitmapCanvas::SegmentLayers = layers;
    canvas.DrawSegments(pairs.data(), int32_t(pairs.size() / 2), opacity);
    return canvas.Image().copy();
}

} // namespace

TEST(SegmentLayers, ALongLineStrokedByThreadsLooksAsStrokedByOne)
{
    struct Restore {
        ~Restore()
        {
            TQVBitmapCanvas::ParallelSegments = 2000;
            TQVBitmapCanvas::SegmentLayers = 0;
        }
    } restore;
    TQVBitmapCanvas::ParallelSegments = 2000;
    const std::vector<QPointF> pairs = SegmentLayersSaw(2400, 320, 240);
    struct Case {
        float Thickness;
        float Opacity;
    };
    for (const Case k : { Case { 1, 1 }, Case { 2, 1 }, Case { 3, 0.5f } }) {
        const QImage one = SegmentLayersDraw(pairs, 1, k.Thickness, k.Opacity);
        for (int32_t layers : { 2, 4 }) {
            const QImage many = SegmentLayersDraw(pairs, layers, k.Thickness, k.Opacity);
            // Ink laid over ink later rounds apart by a few units at most,
            // however many strokes overlap (here dozens on a pixel).
            EXPECT_LE(MaxChannelDifference(one, many), 5)
                << "layers " << layers << " thickness " << k.Thickness << " opacity " << k.Opacity;
        }
    }
    // Fewer segments than the threshold stay on one thread: the same pixels.
    TQVBitmapCanvas::ParallelSegments = 5000;
    EXPECT_TRUE(SegmentLayersDraw(pairs, 4, 2, 1) == SegmentLayersDraw(pairs, 1, 2, 1));
}
