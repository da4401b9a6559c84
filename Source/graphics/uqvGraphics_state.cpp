// Construction, properties, opacities, scenes, saved canvas state and the
// turn of points about the pivot.
#include "uqvGraphics.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The percentage rule of both opacities, then the clamp to 0..1.
float OpacityValue(float value)
{
    // NaN fails every comparison, so std::clamp would return it unchanged; it is mapped to 0
    // first.
    if (std::isnan(value))
        return 0;
    // Values above 1 are read as percentages: 50 becomes 0.5, 1.5 becomes 0.015 and 255 becomes
    // 2.55, which clamps to 1. A value of 1 stays fully opaque, and negative values clamp to 0.
    if (value > 1)
        value /= 100;
    return std::clamp(value, 0.0f, 1.0f);
}

// The size and font pixel size a new canvas starts with.
constexpr int32_t DefaultWidth = 320;
constexpr int32_t DefaultHeight = 240;
constexpr int32_t DefaultFontSize = 11;

} // namespace

// Clamps instead of wrapping: 3,000,000,000 becomes 2,147,483,647.
int32_t QVSaturate(int64_t v)
{
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The offsets are taken in double so the subtraction cannot overflow; each turned offset is
// rounded and the sum saturated. Example: p (10,0), pivot (0,0), c 0, s 1 gives (0,10).
TPoint QVTurnPoint(TPoint p, TPoint pivot, double c, double s)
{
    const double dx = static_cast<double>(p.X) - pivot.X;
    const double dy = static_cast<double>(p.Y) - pivot.Y;
    return TPoint { QVSaturate(int64_t(pivot.X) + Round64(dx * c - dy * s)),
        QVSaturate(int64_t(pivot.Y) + Round64(dx * s + dy * c)) };
}

// psSolid, and any value outside the four listed cases, falls through to Solid.
TStrokeDash QVDashOf(TPenStyle style)
{
    switch (style) {
    case psDot:
        return TStrokeDash::Dot;
    case psDash:
        return TStrokeDash::Dash;
    case psDashDot:
        return TStrokeDash::DashDot;
    case psSolid:
        break;
    }
    return TStrokeDash::Solid;
}

TQVCanvas::TQVCanvas()
    : FCanvas(DefaultWidth, DefaultHeight)
    , FWidth(DefaultWidth)
    , FHeight(DefaultHeight)
{
    FCanvas.Clear(0xFFFFFFFF);
    FFill = TQVBrush { TBrushKind::Solid, 0xFF000000, QImage() };
    FStroke = TQVStrokeBrush {};
    FStroke.Color = 0xFFFFFFFF;
    FCanvas.Font.setPixelSize(DefaultFontSize);
    // Both opacities go through the setters, so they take the same percentage rule and clamp as
    // later changes.
    setOpacity(1);
    setFillOpacity(1);
}

TQVCanvas::~TQVCanvas() = default;

void TQVCanvas::setOpacity(float value) { FOpacity = OpacityValue(value); }

void TQVCanvas::setFillOpacity(float value) { FFillOpacity = OpacityValue(value); }

void TQVCanvas::setWidth(int32_t value)
{
    // A negative side becomes 0. SetSize gets both stored sides, so the other side is kept.
    FWidth = std::clamp<int32_t>(value, 0, QVGraphicsLimits::MaxBitmapSide);
    FCanvas.SetSize(FWidth, FHeight);
}

void TQVCanvas::setHeight(int32_t value)
{
    FHeight = std::clamp<int32_t>(value, 0, QVGraphicsLimits::MaxBitmapSide);
    FCanvas.SetSize(FWidth, FHeight);
}

int32_t TQVCanvas::FontSize() const { return Round(zkFontPixelSize(FCanvas.Font)); }

void TQVCanvas::setFontSize(double value) { zkSetFontPixelSize(FCanvas.Font, value); }

bool TQVCanvas::BeginUpdate()
{
    // Scenes nest: only the outermost call begins the platform scene. A failed begin returns false
    // without raising the count.
    if (FBeginUpdate == 0) {
        // The thickness is read before BeginScene and written back after it; cap and kind are
        // reset to flat and solid.
        const float thickness = FCanvas.Stroke.Thickness;
        if (!FCanvas.BeginScene())
            return false;
        FCanvas.Stroke.Thickness = thickness;
        FCanvas.Stroke.Cap = TStrokeCap::Flat;
        FCanvas.Stroke.Kind = TBrushKind::Solid;
    }
    ++FBeginUpdate;
    return true;
}

void TQVCanvas::EndUpdate()
{
    // An unmatched EndUpdate is ignored. Only the call that brings the count back to 0 ends the
    // scene.
    if (FBeginUpdate <= 0)
        return;
    if (--FBeginUpdate == 0)
        FCanvas.EndScene();
}

// RestoreCanvas writes these back and also sets both opacities to 1, which are not saved here.
void TQVCanvas::SaveCanvas()
{
    FFill = FCanvas.Fill;
    FStroke = FCanvas.Stroke;
    FFont = FCanvas.Font;
}

void TQVCanvas::RestoreCanvas()
{
    FCanvas.Fill = FFill;
    FCanvas.Stroke = FStroke;
    FCanvas.Font = FFont;
    FOpacity = 1.0f;
    FFillOpacity = 1.0f;
}

void TQVCanvas::PenWidth(int32_t value)
{
    FCanvas.Stroke.Thickness = static_cast<float>(value);
    FWeight = value;
}

// Unlike PenWidth, this leaves FWeight and the cap as they were.
void TQVCanvas::StylePolyline(int32_t Weight, TAlphaColor Color, TPenStyle Style)
{
    FCanvas.Stroke.Color = Color;
    FCanvas.Stroke.Thickness = static_cast<float>(Weight);
    FCanvas.Stroke.Dash = QVDashOf(Style);
}

// The drawing API of the original canvas had these; the map draws its lines
// through Polyline and Poly, so they keep no state.
void TQVCanvas::moveto(int32_t, int32_t) { }
void TQVCanvas::lineto(int32_t, int32_t) { }
void TQVCanvas::PolyBezier(std::span<const TPoint>, int32_t) { }

// Both corners are turned in place about FCenterRotation with CAngle and SAngle.
void TQVCanvas::RotationXYX2Y2(int32_t& x, int32_t& y, int32_t& x2, int32_t& y2) const
{
    const TPoint a = QVTurnPoint(TPoint { x, y }, FCenterRotation, CAngle, SAngle);
    const TPoint b = QVTurnPoint(TPoint { x2, y2 }, FCenterRotation, CAngle, SAngle);
    x = a.X;
    y = a.Y;
    x2 = b.X;
    y2 = b.Y;
}
