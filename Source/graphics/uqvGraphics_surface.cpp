// The platform canvas of a bitmap: one QPainter on an ARGB32 premultiplied
// QImage, the fill/stroke/font state and the primitives built on them.
#include "uqvGraphics.h"

#include <QFontMetricsF>
#include <QTextLine>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

QColor ToQColor(TAlphaColor c) { return QColor::fromRgba(c); }

int32_t ClampSide(int32_t v) { return std::clamp<int32_t>(v, 0, QVGraphicsLimits::MaxBitmapSide); }

QImage NewBitmap(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A failed allocation leaves a null image: nothing can be drawn on it.
    if (!image.isNull())
        image.fill(Qt::transparent);
    return image;
}

Qt::Alignment HorizontalFlag(TTextAlign a)
{
    switch (a) {
    case TTextAlign::Center:
        return Qt::AlignHCenter;
    case TTextAlign::Trailing:
        return Qt::AlignRight;
    case TTextAlign::Leading:
        break;
    }
    return Qt::AlignLeft;
}

// The layout breaks lines only at line separators; a bare CR is dropped.
QString LayoutString(const QString& text)
{
    if (!text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString s = text;
    s.remove(u'\r');
    s.replace(u'\n', QChar::LineSeparator);
    return s;
}

} // namespace

// The painter of one primitive: the scene's painter, or one opened on the
// bitmap for this call only. painter() is null when the bitmap is empty.
// The call's own painter is made only when there is no scene: a QPainter
// allocates its private state even when never begun, a cost every primitive
// of a scene (100,000 markers) would otherwise pay.
//
// A high-speed picture leaves the scene's painter without smooth picture
// scaling, so that a run of pictures (a frame of markers) does not switch the
// hint off and on for each one, which the raster engine pays for with a
// recomputation of its fast paths; every other primitive's scope puts the
// hint back first, so they all see the painter as it was begun.
class TQVBitmapCanvas::TScope {
public:
    explicit TScope(TQVBitmapCanvas& canvas, bool keepPictureHint = false)
    {
        if (canvas.FPainter.isActive()) {
            FUsed = &canvas.FPainter;
            if (!keepPictureHint && !FUsed->testRenderHint(QPainter::SmoothPixmapTransform))
                FUsed->setRenderHint(QPainter::SmoothPixmapTransform, true);
        } else if (!canvas.FImage.isNull()) {
            FLocal.emplace();
            canvas.BeginPainter(*FLocal);
            if (FLocal->isActive())
                FUsed = &*FLocal;
        }
    }
    ~TScope()
    {
        if (FLocal && FLocal->isActive())
            FLocal->end();
    }
    TScope(const TScope&) = delete;
    TScope& operator=(const TScope&) = delete;
    QPainter* painter() const { return FUsed; }

private:
    std::optional<QPainter> FLocal;
    QPainter* FUsed = nullptr;
};

TQVBitmapCanvas::TQVBitmapCanvas(int32_t width, int32_t height)
    : FImage(NewBitmap(ClampSide(width), ClampSide(height)))
{
}

TQVBitmapCanvas::~TQVBitmapCanvas()
{
    if (FPainter.isActive())
        FPainter.end();
}

void TQVBitmapCanvas::BeginPainter(QPainter& p)
{
    if (!p.begin(&FImage))
        return;
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.setTransform(FMatrix);
}

void TQVBitmapCanvas::SetSize(int32_t width, int32_t height)
{
    const bool inScene = FPainter.isActive();
    if (inScene)
        FPainter.end();
    FImage = NewBitmap(ClampSide(width), ClampSide(height));
    if (inScene && !FImage.isNull())
        BeginPainter(FPainter);
}

void TQVBitmapCanvas::Clear(TAlphaColor color)
{
    if (FImage.isNull())
        return;
    if (!FPainter.isActive()) {
        FImage.fill(ToQColor(color));
        return;
    }
    FPainter.save();
    FPainter.resetTransform();
    FPainter.setOpacity(1);
    FPainter.setCompositionMode(QPainter::CompositionMode_Source);
    FPainter.fillRect(FImage.rect(), ToQColor(color));
    FPainter.restore();
}

bool TQVBitmapCanvas::BeginScene()
{
    if (FImage.isNull())
        return false;
    if (!FPainter.isActive())
        BeginPainter(FPainter);
    return FPainter.isActive();
}

void TQVBitmapCanvas::EndScene()
{
    if (FPainter.isActive())
        FPainter.end();
}

void TQVBitmapCanvas::SetMatrix(const QTransform& m)
{
    FMatrix = m;
    if (FPainter.isActive())
        FPainter.setTransform(m);
}

TQVCanvasState TQVBitmapCanvas::SaveState() const { return TQVCanvasState { Fill, Stroke, Font, FMatrix }; }

void TQVBitmapCanvas::RestoreState(const TQVCanvasState& state)
{
    Fill = state.Fill;
    Stroke = state.Stroke;
    Font = state.Font;
    SetMatrix(state.Matrix);
}

QPen TQVBitmapCanvas::MakePen() const
{
    if (Stroke.Kind == TBrushKind::None || !(Stroke.Thickness > 0))
        return QPen(Qt::NoPen);
    if (FPenFrom == Stroke)
        return FPenMade;
    // A bitmap stroke has no picture of its own: it strokes in its colour.
    QPen pen;
    pen.setColor(ToQColor(Stroke.Color));
    pen.setWidthF(std::min(Stroke.Thickness, QVGraphicsLimits::MaxStrokeThickness));
    pen.setCapStyle(Stroke.Cap == TStrokeCap::Round ? Qt::RoundCap : Qt::FlatCap);
    switch (Stroke.Join) {
    case TStrokeJoin::Miter:
        pen.setJoinStyle(Qt::MiterJoin);
        break;
    case TStrokeJoin::Round:
        pen.setJoinStyle(Qt::RoundJoin);
        break;
    case TStrokeJoin::Bevel:
        pen.setJoinStyle(Qt::BevelJoin);
        break;
    }
    switch (Stroke.Dash) {
    case TStrokeDash::Solid:
        break;
    case TStrokeDash::Dash:
        pen.setDashPattern({ 3, 1 });
        break;
    case TStrokeDash::Dot:
        pen.setDashPattern({ 1, 1 });
        break;
    case TStrokeDash::DashDot:
        pen.setDashPattern({ 3, 1, 1, 1 });
        break;
    }
    FPenMade = pen;
    FPenFrom = Stroke;
    return pen;
}

QBrush TQVBitmapCanvas::MakeBrush() const
{
    switch (Fill.Kind) {
    case TBrushKind::None:
        return QBrush(Qt::NoBrush);
    case TBrushKind::Bitmap:
        if (!Fill.Bitmap.isNull())
            return QBrush(Fill.Bitmap);
        break;
    case TBrushKind::Solid:
        break;
    }
    if (FSolidFrom != Fill.Color) {
        FSolidMade = QBrush(ToQColor(Fill.Color));
        FSolidFrom = Fill.Color;
    }
    return FSolidMade;
}

QFont TQVBitmapCanvas::DrawFont() const
{
    if (Font.pixelSize() <= QVGraphicsLimits::MaxFontPixelSize)
        return Font;
    QFont f = Font;
    f.setPixelSize(QVGraphicsLimits::MaxFontPixelSize);
    return f;
}

template <typename Shape> void TQVBitmapCanvas::Paint(bool fill, float opacity, Shape&& shape)
{
    TScope scope(*this);
    QPainter* p = scope.painter();
    if (!p)
        return;
    if (fill) {
        const QBrush brush = MakeBrush();
        if (brush.style() == Qt::NoBrush)
            return;
        p->setPen(Qt::NoPen);
        p->setBrush(brush);
    } else {
        const QPen pen = MakePen();
        if (pen.style() == Qt::NoPen)
            return;
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
    }
    p->setOpacity(opacity);
    shape(*p);
}

namespace {
void RectShape(QPainter& p, const QRectF& r, double rx, double ry)
{
    if (rx > 0 && ry > 0)
        p.drawRoundedRect(r.normalized(), rx, ry, Qt::AbsoluteSize);
    else
        p.drawRect(r.normalized());
}
} // namespace

void TQVBitmapCanvas::FillRect(const QRectF& r, double rx, double ry, float opacity)
{
    Paint(true, opacity, [&](QPainter& p) { RectShape(p, r, rx, ry); });
}

void TQVBitmapCanvas::DrawRect(const QRectF& r, double rx, double ry, float opacity)
{
    Paint(false, opacity, [&](QPainter& p) { RectShape(p, r, rx, ry); });
}

void TQVBitmapCanvas::FillEllipse(const QRectF& r, float opacity)
{
    Paint(true, opacity, [&](QPainter& p) { p.drawEllipse(r.normalized()); });
}

void TQVBitmapCanvas::DrawEllipse(const QRectF& r, float opacity)
{
    Paint(false, opacity, [&](QPainter& p) { p.drawEllipse(r.normalized()); });
}

void TQVBitmapCanvas::FillPolygon(const QPolygonF& points, float opacity)
{
    if (points.size() >= 3)
        Paint(true, opacity, [&](QPainter& p) { p.drawPolygon(points); });
}

void TQVBitmapCanvas::DrawPolygon(const QPolygonF& points, float opacity)
{
    if (points.size() >= 2)
        Paint(false, opacity, [&](QPainter& p) { p.drawPolygon(points); });
}

void TQVBitmapCanvas::FillPath(const QPainterPath& path, float opacity)
{
    if (!path.isEmpty())
        Paint(true, opacity, [&](QPainter& p) { p.drawPath(path); });
}

void TQVBitmapCanvas::DrawPath(const QPainterPath& path, float opacity)
{
    if (!path.isEmpty())
        Paint(false, opacity, [&](QPainter& p) { p.drawPath(path); });
}

namespace {
// The box, in the painter's own coordinates, outside which a segment's ink
// cannot touch the bitmap: the bitmap mapped back through the painter's
// transform, widened by the pen's reach. A long line keeps its points up to
// a view beyond each side (so a pan has them at hand); the raster engine
// would stroke and clip each of those segments for nothing.
class TSegmentReach {
public:
    explicit TSegmentReach(const QPainter& p)
    {
        const QPaintDevice* device = p.device();
        const QTransform t = p.combinedTransform();
        if (!device || device->devicePixelRatio() != 1 || t.type() == QTransform::TxProject)
            return;
        bool invertible = false;
        const QTransform back = t.inverted(&invertible);
        // The smallest stretch of the transform: one device pixel is at most
        // 1 / stretch units here.
        const double a = t.m11(), b = t.m12(), c = t.m21(), d = t.m22();
        const double sum = a * a + b * b + c * c + d * d;
        const double det = a * d - b * c;
        const double stretch
            = std::sqrt(std::max(0.0, (sum - std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2));
        if (!invertible || !(stretch > 1e-9))
            return;
        const QPen pen = p.pen();
        const double width = std::max(pen.widthF(), 1.0);
        // Half the width reaches across the segment, a square cap's corner
        // 0.71 of it; antialiasing adds a device pixel, one more is margin.
        const double reach = (pen.isCosmetic() ? width / stretch : width) * 0.75 + 2 / stretch;
        FBox = back.mapRect(QRectF(0, 0, device->width(), device->height())).adjusted(-reach, -reach, reach, reach);
        FBounded = FBox.isValid();
    }
    // False only when the segment lies wholly to one side of the box; a
    // coordinate that is not a number leaves the segment to the painter.
    bool MayShow(const QPointF& a, const QPointF& b) const
    {
        if (!FBounded)
            return true;
        const bool left = a.x() < FBox.left() && b.x() < FBox.left();
        const bool right = a.x() > FBox.right() && b.x() > FBox.right();
        const bool above = a.y() < FBox.top() && b.y() < FBox.top();
        const bool below = a.y() > FBox.bottom() && b.y() > FBox.bottom();
        return !(left || right || above || below);
    }

private:
    // Whether the box holds (else every segment is drawn).
    bool FBounded = false;
    QRectF FBox;
};
} // namespace

void TQVBitmapCanvas::DrawSegments(const QPointF* pointPairs, int32_t segmentCount, float opacity)
{
    if (!pointPairs || segmentCount <= 0)
        return;
    // One call per segment: each starts its dash pattern afresh and blends
    // on its own, so where segments meet the opacity adds up as it does for
    // separate line calls (one drawLines call would paint the joint once).
    // A segment whose ink cannot reach the bitmap is left out: the others
    // draw the same pixels without it.
    Paint(false, opacity, [&](QPainter& p) {
        const TSegmentReach reach(p);
        for (int32_t i = 0; i < segmentCount; ++i)
            if (reach.MayShow(pointPairs[2 * i], pointPairs[2 * i + 1]))
                p.drawLine(pointPairs[2 * i], pointPairs[2 * i + 1]);
    });
}

double TQVBitmapCanvas::TextWidth(const QString& text) const
{
    if (text.isEmpty())
        return 0;
    const QFontMetricsF fm(DrawFont());
    if (text.contains(u'\n'))
        return fm.size(0, text).width();
    return fm.horizontalAdvance(text);
}

double TQVBitmapCanvas::TextHeight(const QString& text) const
{
    if (text.isEmpty())
        return 0;
    const QFontMetricsF fm(DrawFont());
    if (text.contains(u'\n'))
        return fm.size(0, text).height();
    return fm.height();
}

void TQVBitmapCanvas::FillText(
    const QRectF& box, const QString& text, bool wordWrap, float opacity, TTextAlign hAlign, TTextAlign vAlign)
{
    if (text.isEmpty())
        return;
    TScope scope(*this);
    QPainter* p = scope.painter();
    if (!p)
        return;

    QTextOption option(HorizontalFlag(hAlign));
    option.setWrapMode(wordWrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    FLayout.setFont(DrawFont());
    FLayout.setText(LayoutString(text));
    FLayout.setTextOption(option);
    const double lineWidth = std::max(0.0, box.width());
    double height = 0;
    FLayout.beginLayout();
    for (QTextLine line = FLayout.createLine(); line.isValid(); line = FLayout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    FLayout.endLayout();

    double top = box.top();
    if (vAlign == TTextAlign::Center)
        top += (box.height() - height) / 2;
    else if (vAlign == TTextAlign::Trailing)
        top = box.bottom() - height;
    p->setOpacity(opacity);
    // Text takes the fill's colour whatever the fill's kind: a figure drawn
    // without fill (or with a picture fill) still gets a readable label.
    p->setPen(ToQColor(Fill.Color));
    FLayout.draw(p, QPointF(box.left(), top));
}

bool TQVBitmapCanvas::PaintWith(const std::function<void(QPainter&)>& fn)
{
    TScope scope(*this);
    QPainter* p = scope.painter();
    if (!p)
        return false;
    const QColor colour = ToQColor(Fill.Color);
    p->setFont(DrawFont());
    p->setBrush(colour);
    p->setPen(colour);
    p->setOpacity(1);
    fn(*p);
    return true;
}

void TQVBitmapCanvas::DrawBitmap(
    const QImage& picture, const QRectF& src, const QRectF& dst, float opacity, bool highSpeed)
{
    if (picture.isNull() || !(dst.width() > 0) || !(dst.height() > 0) || !(src.width() > 0) || !(src.height() > 0))
        return;
    TScope scope(*this, true);
    QPainter* p = scope.painter();
    if (!p)
        return;
    // Painter state changes are not free in the raster engine (a hint
    // change recomputes its fast paths): each is made only when it changes
    // something. The scene's painter keeps the picture hint for the next
    // picture (see TScope); a painter of this call alone ends here.
    if (p->opacity() != static_cast<qreal>(opacity))
        p->setOpacity(opacity);
    const bool wanted = !highSpeed;
    if (p->testRenderHint(QPainter::SmoothPixmapTransform) != wanted)
        p->setRenderHint(QPainter::SmoothPixmapTransform, wanted);
    p->drawImage(dst, picture, src);
}
