// The drawing surface of a map: an off-screen ARGB bitmap with the drawing
// state the map component adds on top of the platform canvas (two opacities,
// rotation of figures and text about a pivot, pen styles as dash patterns,
// fill-then-outline figures, text on one reusable layout, pictures, HTML).
//
// Two layers:
// - TQVBitmapCanvas is the platform canvas of the bitmap: fill, stroke and font
//   state plus primitives (fill/stroke a rectangle, ellipse, polygon, path or
//   segment list, lay out text, copy a picture), drawn by one QPainter that is
//   open between BeginScene and EndScene. The HTML renderer draws through it.
// - TQVCanvas is the surface every shape, cluster and info window draws on.
//
// Main thread only (the surface is used while painting).
#pragma once

#include "qvTypes.h"
#include "uqvMapUtil_text.h"
#include "zkHTMLGraphics.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTextLayout>
#include <QTransform>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

// Screen points with real coordinates (the outline of a polygon shape).
using TPolygon = std::vector<TPointF>;
// A path of moves, lines and curves (the closed outline of a polygon shape).
using TPathData = QPainterPath;

// Horizontal or vertical alignment of text in its box.
enum class TTextAlign { Center, Leading, Trailing };

// What a fill or a stroke paints with.
enum class TBrushKind { None, Solid, Bitmap };
enum class TStrokeCap { Flat, Round };
enum class TStrokeJoin { Miter, Round, Bevel };
// Dash patterns of a stroke, in units of its thickness: dash 3 on 1 off,
// dot 1 on 1 off, dash-dot 3 on 1 off 1 on 1 off.
enum class TStrokeDash { Solid, Dash, Dot, DashDot };

// Fill of the canvas (its "brush"). A bitmap fill tiles Bitmap from the
// bitmap's origin; an empty Bitmap fills with Color.
struct TQVBrush {
    TBrushKind Kind = TBrushKind::Solid;
    TAlphaColor Color = 0xFF000000;
    QImage Bitmap;
};

// Stroke of the canvas (its "pen"). A thickness of 0 or less draws nothing.
struct TQVStrokeBrush {
    TBrushKind Kind = TBrushKind::Solid;
    TAlphaColor Color = 0xFF000000;
    float Thickness = 1;
    TStrokeCap Cap = TStrokeCap::Flat;
    TStrokeJoin Join = TStrokeJoin::Miter;
    TStrokeDash Dash = TStrokeDash::Solid;
    friend bool operator==(const TQVStrokeBrush&, const TQVStrokeBrush&) = default;
};

// Limits that keep hostile sizes from exhausting memory or time.
namespace QVGraphicsLimits {
// Largest bitmap side we allocate: 8192 x 8192 ARGB is 256 MiB.
constexpr int32_t MaxBitmapSide = 8192;
// Thicker strokes cover the largest bitmap anyway; Qt refuses far larger widths.
constexpr float MaxStrokeThickness = 2 * MaxBitmapSide;
// Larger fonts are drawn at this pixel size, the HTML renderer's limit.
constexpr int32_t MaxFontPixelSize = zkMaxFontPixelSize;
} // namespace QVGraphicsLimits

// The canvas state that SaveState/RestoreState keep: fill, stroke, font, matrix.
struct TQVCanvasState {
    TQVBrush Fill;
    TQVStrokeBrush Stroke;
    QFont Font;
    QTransform Matrix;
};

// The platform canvas of one bitmap. Drawing happens between BeginScene and
// EndScene (nested scenes are the caller's business: TQVCanvas counts them).
// A primitive called outside a scene paints through a painter opened for that
// one call, so nothing is lost, only speed.
class TQVBitmapCanvas {
public:
    TQVBitmapCanvas(int32_t width, int32_t height);
    ~TQVBitmapCanvas();
    TQVBitmapCanvas(const TQVBitmapCanvas&) = delete;
    TQVBitmapCanvas& operator=(const TQVBitmapCanvas&) = delete;

    const QImage& Image() const { return FImage; }
    int32_t Width() const { return FImage.width(); }
    int32_t Height() const { return FImage.height(); }
    // New size, each side clamped to 0 .. MaxBitmapSide; the contents become
    // transparent. An open scene stays open on the new bitmap.
    void SetSize(int32_t width, int32_t height);
    // Every pixel := color (no blending).
    void Clear(TAlphaColor color);

    // False when the bitmap is empty (a side of 0): nothing can be drawn.
    bool BeginScene();
    void EndScene();
    bool InScene() const { return FPainter.isActive(); }

    // The drawing state, read and written directly by the surface and the
    // HTML renderer.
    TQVBrush Fill;
    TQVStrokeBrush Stroke;
    QFont Font;
    QTransform Matrix() const { return FMatrix; }
    void SetMatrix(const QTransform& m);
    TQVCanvasState SaveState() const;
    void RestoreState(const TQVCanvasState& state);

    // Fill with Fill, outline with Stroke, each at the given opacity (0..1).
    // rx, ry are corner radii (0: square corners).
    void FillRect(const QRectF& r, double rx, double ry, float opacity);
    void DrawRect(const QRectF& r, double rx, double ry, float opacity);
    void FillEllipse(const QRectF& r, float opacity);
    void DrawEllipse(const QRectF& r, float opacity);
    void FillPolygon(const QPolygonF& points, float opacity);
    // Outline of the closed polygon.
    void DrawPolygon(const QPolygonF& points, float opacity);
    void FillPath(const QPainterPath& path, float opacity);
    void DrawPath(const QPainterPath& path, float opacity);
    // Strokes each pair (points[2k], points[2k+1]) as a segment of its own:
    // each starts its dash pattern afresh and blends on its own.
    void DrawSegments(const QPointF* pointPairs, int32_t segmentCount, float opacity);

    // Text in the font and the fill colour at the given opacity, laid out in
    // box on the one reusable text layout; lines are aligned by hAlign within
    // the box width and the block by vAlign within its height. Text may
    // overflow the box; it is not clipped.
    void FillText(
        const QRectF& box, const QString& text, bool wordWrap, float opacity, TTextAlign hAlign, TTextAlign vAlign);
    // Advance width and line-box height of text in the font (0 for empty text).
    double TextWidth(const QString& text) const;
    double TextHeight(const QString& text) const;

    // Runs fn with the painter of the scene, or one opened for this call,
    // set to the font (pixel size within limits), a solid brush and pen of
    // the fill colour, full opacity and the current matrix. False (fn not
    // run) when the bitmap is empty.
    bool PaintWith(const std::function<void(QPainter&)>& fn);

    // Copies the src box of picture into the dst box at opacity. A src box
    // running past the picture is clipped to it, and dst shrinks by the same
    // share, so the scale stays. highSpeed: no interpolation.
    void DrawBitmap(const QImage& picture, const QRectF& src, const QRectF& dst, float opacity, bool highSpeed);

private:
    class TScope;
    // Runs shape(painter) with the fill (no outline) or the stroke (no fill)
    // set at opacity; nothing when that brush or pen paints nothing.
    template <typename Shape> void Paint(bool fill, float opacity, Shape&& shape);
    QPen MakePen() const;
    QBrush MakeBrush() const;
    QFont DrawFont() const;
    void BeginPainter(QPainter& p);

    // The bitmap: ARGB32 premultiplied.
    QImage FImage;
    // Open while a scene is on; also used for single-call scopes.
    QPainter FPainter;
    // Current matrix, applied to the painter of every primitive.
    QTransform FMatrix;
    // The one text layout reused by every FillText.
    QTextLayout FLayout;
    // The last pen and brush made, with the stroke and the solid fill colour
    // they were made from: a frame of many shapes of one look makes each
    // once instead of a heap block (and a dash list) per figure.
    mutable QPen FPenMade;
    mutable std::optional<TQVStrokeBrush> FPenFrom;
    mutable QBrush FSolidMade;
    mutable std::optional<TAlphaColor> FSolidFrom;
};

// Fetches a picture by name (file, web address, data URI) from the picture
// cache; a null image while it is missing or still loading.
using TQVPictureSource = std::function<QImage(const QString& name)>;

// v saturated to the 32-bit signed range.
int32_t QVSaturate(int64_t v);
// Turns (x, y) about pivot with c = cosine and s = sine of the turn,
// rounding half to even; the result saturates at the 32-bit range.
TPoint QVTurnPoint(TPoint p, TPoint pivot, double c, double s);
// The ten vertices of the five-pointed star drawn in r (before any turn):
// even indices inner points, index 5 the top tip.
std::array<TPoint, 10> QVStarPoints(const TRect& r);
// The six vertices of the hexagon drawn in r (before any turn): flat top
// and bottom, corners at left and right, in the top-left square of side 2r.
std::array<TPoint, 6> QVHexagonPoints(const TRect& r);
// path := the closed outline through points (moved to the first, lined to
// each next one, closed); empty for no points. Its room is reused.
void QVRingPath(std::span<const TPointF> points, TPathData& path);
// The dash pattern a pen style maps to.
TStrokeDash QVDashOf(TPenStyle style);

/* TQVCanvas: the drawing surface of one map.

   Scene: BeginUpdate at depth 0 opens the painter (fails, returning false and
   leaving the depth at 0, when the bitmap is empty); every BeginUpdate that
   succeeds adds one to the depth and every EndUpdate above 0 takes one off;
   the painter closes when the depth returns to 0. Drawing outside a scene
   still works, one painter per call.

   Angle, CenterRotation, CosAngle and SinAngle are set together by whoever
   draws turned; the surface never derives the cosine and sine from Angle.
   Figures use CosAngle/SinAngle, text uses Angle. */
class TQVCanvas : public TObject {
public:
    TQVCanvas();
    ~TQVCanvas() override;
    TQVCanvas(const TQVCanvas&) = delete;
    TQVCanvas& operator=(const TQVCanvas&) = delete;

    // --- state ---------------------------------------------------------
    int32_t Angle() const { return FAngle; }
    void setAngle(int32_t value) { FAngle = value; }
    TPoint CenterRotation() const { return FCenterRotation; }
    void setCenterRotation(TPoint value) { FCenterRotation = value; }
    double CosAngle() const { return CAngle; }
    void setCosAngle(double value) { CAngle = value; }
    double SinAngle() const { return SAngle; }
    void setSinAngle(double value) { SAngle = value; }
    double Scale() const { return FScale; }
    void setScale(double value) { FScale = value; }
    const TPathData& Path() const { return FPath; }

    // Opacity of outlines, lines, text and pictures; FillOpacity of fills.
    // A value above 1 is a percentage (50 gives 0.5, 1.5 gives 0.015); the
    // result is clamped to 0..1 (NaN counts as 0).
    float Opacity() const { return FOpacity; }
    void setOpacity(float value);
    float FillOpacity() const { return FFillOpacity; }
    void setFillOpacity(float value);

    int32_t Width() const { return FWidth; }
    void setWidth(int32_t value);
    int32_t Height() const { return FHeight; }
    void setHeight(int32_t value);

    // The bitmap canvas fill; the setter assigns the brush to it.
    TQVBrush& Brush() { return FCanvas.Fill; }
    void setBrush(const TQVBrush& value) { FCanvas.Fill = value; }
    // The bitmap canvas stroke; the setter does nothing.
    TQVStrokeBrush& Pen() { return FCanvas.Stroke; }
    void setPen(const TQVStrokeBrush&) { }
    // The bitmap canvas font (sizes in pixels); the setter does nothing.
    QFont& Font() { return FCanvas.Font; }
    void setFont(const QFont&) { }
    // The fill colour: text is drawn in the brush colour.
    TAlphaColor FontColor() const { return FCanvas.Fill.Color; }
    void setFontColor(TAlphaColor value) { FCanvas.Fill.Color = value; }
    // Font pixel size, read rounded; written rounded to a whole pixel within
    // 1 .. MaxFontPixelSize (the font works in whole pixels).
    int32_t FontSize() const;
    void setFontSize(double value);
    const QImage& Bitmap() const { return FCanvas.Image(); }
    // The platform canvas of the bitmap (the HTML renderer and the map
    // control's clear draw on it directly).
    TQVBitmapCanvas& Canvas() { return FCanvas; }

    bool BeginUpdate();
    void EndUpdate();
    // Copies fill, stroke and font of the bitmap canvas aside / back;
    // RestoreCanvas also sets both opacities to 1.
    void SaveCanvas();
    void RestoreCanvas();
    void PenWidth(int32_t value);
    void StylePolyline(int32_t Weight, TAlphaColor Color, TPenStyle Style);
    void moveto(int32_t x, int32_t y);
    void lineto(int32_t x, int32_t y);
    void PolyBezier(std::span<const TPoint> Points, int32_t Count);

    // --- lines and paths -----------------------------------------------
    // Count is the index of the last point drawn: segments i -> i+1 for
    // i = 0 .. Count-1. A Count past the array is cut to its last point.
    // Both report false, as callers expect.
    bool Polyline(std::span<const TPoint> Points, int32_t Count);
    bool PolylineToPath(std::span<const TPoint> Points, int32_t Count);
    void DrawPath();
    void Poly(
        bool Bezier, std::span<const TPoint> Points, int32_t Count, int32_t Weight, TAlphaColor Color, TPenStyle Style);

    // --- figures -------------------------------------------------------
    void Rectangle(int32_t x, int32_t y, int32_t x1, int32_t y1);
    void RoundRect(int32_t x, int32_t y, int32_t x1, int32_t y1, int32_t rx, int32_t ry);
    void Ellipse(int32_t X, int32_t Y, int32_t X1, int32_t Y1);
    void Polygon(std::span<const TPoint> Points);
    // The caller's points are never changed (the turn works on a copy).
    void Polygon(const TPolygon& Points);
    void Polygon(const TPathData& Points);
    // The closed outline through Points: Polygon(TPathData) of the path
    // that moves to the first point, lines to each next one and closes,
    // made in a path the surface keeps (see FRingPath). Not turned: the
    // matrix turns it, as it does any path.
    void PolygonRing(std::span<const TPointF> Points);
    void AlphaBlendPolygon(std::span<const TPoint> Points, TAlphaColor Color, uint8_t _Opacity);
    void DrawStar(const TRect& Rect);
    void DrawHexagon(const TRect& Rect);
    void RotationXYX2Y2(int32_t& x, int32_t& y, int32_t& x2, int32_t& y2) const;

    // --- text ----------------------------------------------------------
    void TextOut(int32_t x, int32_t y, const QString& Text);
    void DrawText(const QString& Text, const TRect& r, TTextAlign Align);
    void TextRect(const TRect& Rect, int32_t X, int32_t Y, const QString& Text);
    int32_t TextWidth(const QString& value) const;
    int32_t TextHeight(const QString& value) const;

    // --- pictures ------------------------------------------------------
    void Draw(int32_t x, int32_t y, const QImage& graphic, int32_t W, int32_t H, int32_t OriginX, int32_t OriginY);
    // Where named pictures come from (the picture cache of the image thread).
    const TQVPictureSource& PictureSource() const { return FPictureSource; }
    void setPictureSource(TQVPictureSource value) { FPictureSource = std::move(value); }
    // Draw of the named picture at its own size; false (nothing drawn) while
    // no source is set or the picture is missing.
    bool DrawPicture(int32_t x, int32_t y, const QString& name);

    // --- HTML ----------------------------------------------------------
    // The HTML renderer on the bitmap canvas, in its font and fill colour:
    // the text with one blank added, the surface's own Scale (_scale is not
    // used), first-line indent and indent 10, leading 1.0. vRect's bottom
    // becomes the bottom of the laid-out text; the result tells whether the
    // drawn text may be cached. On an empty bitmap nothing is laid out: the
    // bottom becomes the top and the result is false.
    virtual bool DrawHTML(const QString& vHTMLstr, bool bdRightToLeft, TRect& vRect, uint32_t czkFlags,
        const TGetDrawGraphic& doGetDrawGraphic, const TGetAreaAnchor& doGetAreaAnchor, int32_t HitID, double _scale);

private:
    void FillAndOutline(const QPolygonF& points);
    void TurnedText(double pivotX, double pivotY, const QString& text, TTextAlign hAlign);

    // The surface: the bitmap and its canvas.
    TQVBitmapCanvas FCanvas;
    // Rotation in whole degrees; 0 means no rotation.
    int32_t FAngle = 0;
    // Pivot of every rotation.
    TPoint FCenterRotation;
    // Cosine and sine used to turn figures (set by the caller with Angle).
    double CAngle = 1;
    double SAngle = 0;
    // Screen scale handed to the HTML renderer.
    double FScale = 1.0;
    // Nesting depth of BeginUpdate.
    int32_t FBeginUpdate = 0;
    // Path of PolylineToPath, DrawPath and Poly.
    TPathData FPath;
    // Saved copies of the bitmap canvas font, fill and stroke (SaveCanvas).
    QFont FFont;
    TQVBrush FFill;
    TQVStrokeBrush FStroke;
    // Opacity of outlines, lines, text and pictures, 0..1.
    float FOpacity = 1;
    // Opacity of fills, 0..1.
    float FFillOpacity = 1;
    // Last thickness given to PenWidth.
    int32_t FWeight = 0;
    // Size of the bitmap.
    int32_t FWidth = 0;
    int32_t FHeight = 0;
    // Where DrawPicture takes named pictures from (may be unset).
    TQVPictureSource FPictureSource;
    // Point pairs of Polyline, reused so a line allocates nothing per call.
    std::vector<QPointF> FSegments;
    // The path of PolygonRing, cleared and refilled at each call (its room
    // is reused).
    TPathData FRingPath;
};
