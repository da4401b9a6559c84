// A long line's stroke prepared on another thread: the line's screen points
// for one view and the picture of their stroke on a transparent bitmap of the
// canvas's size, which the line's draw lays over the canvas instead of
// stroking thousands of long segments on the main thread.
#pragma once

#include "qvTypes.h"
#include "uqvMapUtil_text.h"
#include "uqvNativeShape_box.h"

#include <QImage>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

class TQVCanvas;

// The view a line's screen points are clipped to: its top-left world pixel,
// its size and the turn margin of a map that keeps one.
struct TLineScreenView {
    int64_t Left = 0;
    int64_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t DeltaWidth = 0;
};

// Screen points of a line: the segments of its world points clipped to a box
// around the view, as runs (RunStarts: where each begins); SegEnd gives each
// point the vertex index of its segment's end.
struct TLineScreenPoints {
    std::vector<TPoint> Points;
    std::vector<int32_t> RunStarts;
    std::vector<int32_t> SegEnd;
    TBoxAccumulator Box;
};

// Builds the screen points of the world points (relative to origin, vertex
// indices in index) for the view; the vectors are cleared first and keep
// their room.
void BuildLineScreenPoints(std::span<const TPoint> world, std::span<const int32_t> index, int64_t originX,
    int64_t originY, const TLineScreenView& view, TLineScreenPoints& out);

// Everything a line's stroke depends on besides its screen points: the
// points drawn, the pens of the border and the line (a border of width or
// colour 0 is not drawn), the opacity, the joining of the points, and the
// canvas's size, matrix and the stroke kind and join it draws with.
struct TLineStrokeLook {
    int32_t Count = 0;
    bool Bezier = false;
    int32_t BorderWeight = 0;
    TAlphaColor Border = 0;
    int32_t Weight = 0;
    TAlphaColor Color = 0;
    TPenStyle Style = psSolid;
    float Opacity = 1;
    int32_t CanvasWidth = 0;
    int32_t CanvasHeight = 0;
    std::array<double, 9> Matrix {};
    int32_t StrokeKind = 0;
    int32_t StrokeJoin = 0;
    bool operator==(const TLineStrokeLook&) const = default;
};

// The canvas's part of a look: its size, matrix, stroke kind and join.
void ReadCanvasLook(TQVCanvas* canvas, TLineStrokeLook& look);

// Strokes the first look.Count points of the runs, the border first, as the
// line's draw does.
void StrokeLineRuns(
    TQVCanvas* canvas, std::span<const TPoint> points, std::span<const int32_t> runStarts, const TLineStrokeLook& look);

/* A line's stroke prepared apart from the line: the snapshot (world points,
   view, look) is taken on the main thread when the line was just read, Run
   clips and strokes on any thread, and the line keeps the picture. Its draw
   uses it only while the screen points and the look are exactly those it was
   made from; the first difference drops it for good. The snapshot's world
   points are the line's own: the line must neither change nor go while Run
   runs. */
class TLinePictureJob {
public:
    bool Wanted() const { return FWanted; }
    void Run();

private:
    friend class TQVShapeLine;
    bool FWanted = false;
    bool FDone = false;
    std::span<const TPoint> FWorld;
    std::span<const int32_t> FIndex;
    int64_t FOriginX = 0;
    int64_t FOriginY = 0;
    TLineScreenView FView;
    int32_t FVisiblePercentage = 100;
    TLineStrokeLook FLook;
    TLineScreenPoints FScreen;
    QImage FPicture;
};

// What the line keeps of a done job.
struct TLinePicture {
    std::vector<TPoint> Points;
    std::vector<int32_t> RunStarts;
    TLineStrokeLook Look;
    QImage Picture;
};
