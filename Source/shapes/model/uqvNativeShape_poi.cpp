// Points of interest: eight figures in pixel or metre sizes, text labels.
#include "uqvGraphics.h"
#include "uqvMapUtil_world.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_lists.h"

#include <array>
#include <cmath>

namespace {
// The class and figure name, as written to the qvshape property by setPOIShape; POIKindLine adds
// its own prefix to it.
QString POIKindValue(TPOIShape figure) { return QStringLiteral("TQVShapePOI.") + POIShapeToString(figure); }

// The whole kind line of a figure, made once and shared by every new point
// of interest (each held a copy of its own, about a hundred bytes).
const QString& POIKindLine(TPOIShape figure)
{
    // Built once, on the first call. It is indexed by figure value, so the figure must lie in
    // 0..poiText.
    static const std::array<QString, poiText + 1> lines = [] {
        std::array<QString, poiText + 1> made;
        for (int f = 0; f <= poiText; ++f)
            made[f] = QStringLiteral("qvshape:") + POIKindValue(TPOIShape(f));
        return made;
    }();
    return lines[figure];
}
} // namespace

TQVShapePool& TQVShapePOI::Pool()
{
    // Never freed: a point freed while static objects go still finds it.
    static auto* pool = new TQVShapePool(sizeof(TQVShapePOI));
    return *pool;
}

// A 32 x 32 pixel figure with a 1-pixel border. The kind line comes from the shared table for the
// current FPoiShape, so InitKindLine gets a string that lives as long as the program.
TQVShapePOI::TQVShapePOI(TQVShapeList* owner)
    : TQVShape(owner)
{
    FZindexOrderClass = qvOrderPOI;
    FClusterable = true;
    FW = FH = 32;
    FBorderSize = 1;
    _id = owner ? owner->Id() : 0;
    RecomputeOrder();
    InitKindLine(POIKindLine(FPoiShape));
}

// The block is seeded with FW and FH as its pixel size, the value StorePixelSize leaves unstored
// while no block exists.
TQVShapePOI::TQVPOIRare& TQVShapePOI::Rare()
{
    if (!FRare) {
        FRare = std::make_unique<TQVPOIRare>();
        FRare->PixelWidth = FW;
        FRare->PixelHeight = FH;
    }
    return *FRare;
}

// A pixel size equal to the nominal size needs no block; once a block exists, every size is
// written.
void TQVShapePOI::StorePixelSize(int32_t width, int32_t height)
{
    if (!FRare && width == FW && height == FH)
        return;
    TQVPOIRare& rare = Rare();
    rare.PixelWidth = width;
    rare.PixelHeight = height;
}

// An anchor of 0, 0 needs no block, as above.
void TQVShapePOI::StoreScaledAnchor(int32_t x, int32_t y)
{
    if (!FRare && x == 0 && y == 0)
        return;
    TQVPOIRare& rare = Rare();
    rare.XAnchor = x;
    rare.YAnchor = y;
}

// A pair where both sizes lie above FarSize and at most INT16_MAX fits the two 16-bit fields. Any
// other pair sets both fields to FarSize and keeps the real values in the rare block. Example: 64
// x 40 stays inline, while 40000 x 20 goes to the block.
void TQVShapePOI::StoreScaledSize(int32_t width, int32_t height)
{
    const auto narrow = [](int32_t v) { return v > FarSize && v <= INT16_MAX; };
    if (narrow(width) && narrow(height)) {
        _FPixelWidth = int16_t(width);
        _FPIxelHeight = int16_t(height);
        return;
    }
    _FPixelWidth = _FPIxelHeight = FarSize;
    TQVPOIRare& rare = Rare();
    rare.ScaledWidth = width;
    rare.ScaledHeight = height;
}

// The default font (empty family, default size and weight, not italic) needs no block.
void TQVShapePOI::StoreFont(const QString& family, int32_t size, bool bold, bool italic)
{
    if (!FRare && family.isEmpty() && size == DefaultFontSize && bold == DefaultFontBold && !italic)
        return;
    TQVPOIRare& rare = Rare();
    rare.FontFamily = family;
    rare.FontSize = size;
    rare.FontBold = bold;
    rare.FontItalic = italic;
}

// World coordinates are recomputed only when the zoom or tile size differs from the stamp; the
// stamp is then renewed. Metre points convert FW and FH to pixels at their latitude, and pixel
// points keep them.
void TQVShapePOI::UpdatePixelSize()
{
    if (FWorldInfo) {
        // The world position follows the zoom it is stamped with.
        if (FWorldInfo->Zoom() != FPZoom || FWorldInfo->TileSize() != FPTileSize)
            FWorldInfo->LatLngToWorldXY(FLat, FLng, FWX, FWY);
        FPZoom = FWorldInfo->Zoom();
        FPTileSize = FWorldInfo->TileSize();
    }
    if (FUnit == puMeter && FWorldInfo)
        StorePixelSize(FWorldInfo->MeterToPixel(FW, FLat), FWorldInfo->MeterToPixel(FH, FLat));
    else
        StorePixelSize(FW, FH);
}

void TQVShapePOI::setPOIUnit(TPOIUnit value)
{
    FUnit = value;
    UpdatePixelSize();
    Update();
}

void TQVShapePOI::setPOIShape(TPOIShape value)
{
    FPoiShape = value;
    setProperty(QStringLiteral("qvshape"), POIKindValue(value));
    Update();
}

// A metre size converts to pixels now, not at the next ShowOnMap.
void TQVShapePOI::setWidth(int32_t value)
{
    TQVShape::setWidth(value);
    UpdatePixelSize();
}

void TQVShapePOI::setHeight(int32_t value)
{
    TQVShape::setHeight(value);
    UpdatePixelSize();
}

// A new latitude changes the metre-to-pixel factor, so the pixel size is recomputed.
void TQVShapePOI::SetPosition(double dLat, double dLng)
{
    TQVShape::SetPosition(dLat, dLng);
    UpdatePixelSize();
}

// The zoom-0 ground resolution is scaled by cos(latitude), halved per zoom level, multiplied by
// the pixel width and rounded to centimetres. At latitude 60, cos is 0.5, so the width in metres
// is half the equator's.
double TQVShapePOI::MeterWidth() const
{
    if (!FWorldInfo)
        return 0;
    const double m = std::cos(FLat * qvworld::Pi / 180) * qvworld::GroundResolutionZoom0
        / std::pow(2.0, FWorldInfo->Zoom()) * PixelWidth();
    return std::round(m * 100) / 100;
}

double TQVShapePOI::MeterHeight() const
{
    if (!FWorldInfo)
        return 0;
    const double m = std::cos(FLat * qvworld::Pi / 180) * qvworld::GroundResolutionZoom0
        / std::pow(2.0, FWorldInfo->Zoom()) * PixelHeight();
    return std::round(m * 100) / 100;
}

void TQVShapePOI::setBorderColor(TAlphaColor value)
{
    FBorderColor = value;
    Update();
}

// DrawFigure applies it as the pen width.
void TQVShapePOI::setBorderSize(int32_t value)
{
    FBorderSize = value;
    Update();
}

void TQVShapePOI::setHoverBorderColor(TAlphaColor value)
{
    FHoverBorder = value;
    Update();
}

// These four change one font field without Update, passing the other three through; StoreFont
// decides whether the block is needed.
void TQVShapePOI::applyFontFamily(const QString& value) { StoreFont(value, FontSize(), FontBold(), FontItalic()); }

void TQVShapePOI::applyFontSize(int32_t value) { StoreFont(FontFamily(), value, FontBold(), FontItalic()); }

void TQVShapePOI::applyFontBold(bool value) { StoreFont(FontFamily(), FontSize(), value, FontItalic()); }

void TQVShapePOI::applyFontItalic(bool value) { StoreFont(FontFamily(), FontSize(), FontBold(), value); }

// An equal value returns without raising Update.
void TQVShapePOI::setFontFamily(const QString& value)
{
    if (value == FontFamily())
        return;
    applyFontFamily(value);
    Update();
}

void TQVShapePOI::setFontSize(int32_t value)
{
    if (value == FontSize())
        return;
    applyFontSize(value);
    Update();
}

void TQVShapePOI::setFontBold(bool value)
{
    if (value == FontBold())
        return;
    applyFontBold(value);
    Update();
}

void TQVShapePOI::setFontItalic(bool value)
{
    if (value == FontItalic())
        return;
    applyFontItalic(value);
    Update();
}

// Equal values return at once, and points of vector tile groups never become editable. The set is
// told before the flag changes.
void TQVShapePOI::setEditable(bool value)
{
    if (value == FEditable || IsVectorTileGroup(GroupHost()))
        return;
    // The set's one editor serves one point at a time: switching on takes
    // it over, switching off lets it go only when it edits this point.
    // Either way the point keeps its draggable flag, re-applied with its
    // order.
    const bool draggable = FDraggable;
    if (TQVShapeSetHost* set = SetHost()) {
        set->EditPoi(this, value);
    }
    FEditable = value;
    setDraggable(draggable);
}

void TQVShapePOI::setPressed(bool value)
{
    TQVShape::setPressed(value);
    TQVShapeSetHost* set = SetHost();
    if (!FEditable || !set)
        return;
    // The handles hide while the point is pressed (it may be dragged) and
    // come back on its new edges when it is released.
    set->ShowPoiEditHandles(!value);
    // The off then on pair passes setEditable's equality check both times, so both calls reach the
    // set.
    if (!value) {
        setEditable(false);
        setEditable(true);
    }
}

void TQVShapePOI::SaveStyle()
{
    SaveBaseStyle();
    SavedLook()->Unit = FUnit;
    SavedLook()->FontFamily = FontFamily();
    SavedLook()->FontSize = FontSize();
    SavedLook()->FontBold = FontBold();
    SavedLook()->FontItalic = FontItalic();
}

// The font is stored without an Update; setPOIUnit then recomputes the pixel size and raises one
// Update for both.
void TQVShapePOI::RestoreStyle()
{
    if (!SavedLook())
        return;
    RestoreBaseStyle();
    const TQVShapeLook& look = *SavedLook();
    StoreFont(look.FontFamily, look.FontSize, look.FontBold, look.FontItalic);
    setPOIUnit(SavedLook()->Unit);
}

// Metre points redo their pixel size when the zoom changed since the stamp. A world scale above 1
// multiplies only pixel points' size and anchor. Example: 32 x 32 with anchor 4, 8 at scale 2
// becomes 64 x 64 with anchor 8, 16. The point is then placed from its kept world position.
bool TQVShapePOI::ShowOnMap(bool)
{
    TQVWorldInfo* w = FWorldInfo;
    if (!w)
        return false;
    _scale = w->Scale();
    if (FUnit == puMeter && w->Zoom() != FPZoom)
        StorePixelSize(w->MeterToPixel(FW, FLat), w->MeterToPixel(FH, FLat));
    const int32_t pixelWidth = PixelWidth(), pixelHeight = PixelHeight();
    if (_scale <= 1 || FUnit == puMeter) {
        StoreScaledSize(pixelWidth, pixelHeight);
        StoreScaledAnchor(FXAnchor, FYAnchor);
    } else {
        StoreScaledSize(Round(pixelWidth * _scale), Round(pixelHeight * _scale));
        StoreScaledAnchor(Round(FXAnchor * _scale), Round(FYAnchor * _scale));
    }
    PlaceOnScreen(TScreenPointFrom::KeptWorld, AnchorOffset());
    // The box on screen is the pixel size (a metre point's Width is metres).
    return MeetsView(FLeft, FTop, ScaledWidth(), ScaledHeight()) && getVisible();
}

// Centred on the position; the anchor shifts the figure by the scaled
// anchor (so QV_ANCHOR_HALF has no meaning of its own here).
TPoint TQVShapePOI::AnchorOffset() const
{
    // Example: a 64 x 64 figure with anchor 0, 0 gives 32, 32; with anchor 32, 64 it gives 0, -32.
    return { ScaledWidth() / 2 - ScaledXAnchor(), ScaledHeight() / 2 - ScaledYAnchor() };
}

// The top-right and bottom-left corners of the scaled box on screen become the north-east and
// south-west corners of the box.
void TQVShapePOI::getBounds()
{
    if (!FWorldInfo)
        return;
    double neLat, neLng, swLat, swLng;
    FWorldInfo->XYToLatLng(FLeft + ScaledWidth(), FTop, neLat, neLng);
    FWorldInfo->XYToLatLng(FLeft, FTop + ScaledHeight(), swLat, swLng);
    SetColdBox(swLat, swLng, neLat, neLng);
}

// Edges count as inside. Unturned points use FLeft/FTop to _left2/_top2, as left by the last
// drawing. The hover offsets are measured from the box's own left and top.
bool TQVShapePOI::IsHover(int32_t iX, int32_t iY)
{
    int32_t left = FLeft, top = FTop, right = _left2, bottom = _top2;
    if (FAngle != 0) {
        // The turned box of the last drawing; none yet: an empty box.
        const TQVShapeCold* cold = FCold.get();
        left = cold ? cold->RLeft : 0;
        top = cold ? cold->RTop : 0;
        right = cold ? cold->RLeft + cold->RWidth : 0;
        bottom = cold ? cold->RTop + cold->RHeight : 0;
    }
    if (iX < left || iX > right || iY < top || iY > bottom)
        return false;
    FXHover = iX - left;
    FYHover = iY - top;
    return true;
}

// FReady stays false while drawing. TRestore's destructor restores the canvas, resets the angle to
// 0 with cos 1 and sin 0, and sets FReady, even if DrawFigure throws.
void TQVShapePOI::Draw()
{
    TQVShapeGroupHost* group = GroupHost();
    // Labels are skipped while the map moves: text is the slowest figure.
    if (FPoiShape == poiText && group && group->IsMoving())
        return;
    TQVCanvas* canvas = Canvas();
    if (!canvas)
        return;
    FReady = false;
    canvas->SaveCanvas();
    struct TRestore {
        TQVShapePOI* Self;
        TQVCanvas* Canvas;
        ~TRestore()
        {
            Canvas->RestoreCanvas();
            Canvas->setAngle(0);
            Canvas->setCosAngle(1);
            Canvas->setSinAngle(0);
            Self->FReady = true;
        }
    } restore { this, canvas };
    DrawFigure(canvas);
}

void TQVShapePOI::DrawFigure(TQVCanvas* canvas)
{
    const bool lit = FHover || FSelected;
    canvas->Brush().Kind = TBrushKind::Solid;
    canvas->Brush().Color = lit ? FHoverColor : FCOlor;
    canvas->Pen().Kind = TBrushKind::Solid;
    canvas->Pen().Dash = TStrokeDash::Solid;
    canvas->Pen().Color = lit ? FHoverBorder : FBorderColor;
    // The surface takes fractions; 0..100 is ours.
    canvas->setOpacity(FOpacity / 100.0f);
    canvas->setFillOpacity(FOpacity / 100.0f);
    canvas->PenWidth(FBorderSize);

    const int32_t xAnchor = ScaledXAnchor(), yAnchor = ScaledYAnchor();
    const int32_t W = ScaledWidth(), H = ScaledHeight();
    // The right and bottom edges come from the screen point, half the size and the anchor, while
    // left and top come from placement. Example: FX 100, W 40, anchor 0 gives _left2 120.
    _left2 = FX + W / 2 + xAnchor;
    _top2 = FY + H / 2 + yAnchor;
    const int32_t L = FLeft, T = FTop, Rt = _left2, B = _top2;
    TRect R { L, T, Rt, B };

    canvas->setAngle(FAngle);
    canvas->setCosAngle(CosAngle());
    canvas->setSinAngle(SinAngle());
    // The map's turn replaces the point's own angle only for points with FRotation set.
    if (FRotation && FWorldInfo && FWorldInfo->RotationAngle() != 0) {
        const int32_t a = Round(FWorldInfo->RotationAngle() - FAngle);
        canvas->setAngle(a);
        canvas->setCosAngle(std::cos(-a * qvworld::Pi / 180));
        canvas->setSinAngle(std::sin(-a * qvworld::Pi / 180));
    }
    // Figures turn about the position's screen point.
    canvas->setCenterRotation(TPoint { L + W / 2 - xAnchor, T + H / 2 - yAnchor });

    switch (FPoiShape) {
    case poiEllipse:
        canvas->Ellipse(L, T, Rt, B);
        break;
    case poiStar:
        canvas->DrawStar(R);
        break;
    case poiRect: {
        const TPoint pts[] = { { L, T }, { Rt, T }, { Rt, B }, { L, B }, { L, T } };
        canvas->Polygon(pts);
        break;
    }
    case poiTriangle: {
        const TPoint pts[] = { { L + W / 2, T }, { Rt, B }, { L, B } };
        canvas->Polygon(pts);
        break;
    }
    // The point's own handler wins over the list's.
    case poiOwnerDraw: {
        TOnDrawShape handler = OnOwnerDraw;
        if (!handler && FParentList)
            handler = FParentList->OnOwnerDraw;
        if (handler)
            handler(canvas, R, this);
        break;
    }
    case poiHexagon:
        canvas->DrawHexagon(R);
        break;
    case poiDiamond: {
        const TPoint pts[] = { { L + W / 2, T }, { Rt, T + H / 2 }, { L + W / 2, B }, { L, T + H / 2 } };
        canvas->Polygon(pts);
        break;
    }
    case poiText:
        DrawTextFigure(canvas);
        break;
    }
    // After drawing, a turned point gets its hover box from the turned corners.
    if (FAngle != 0)
        TurnedHoverBox();
    if (!FRotation)
        canvas->setAngle(0);
    // Owner-drawn figures and labels skip the after-draw hook.
    if (FPoiShape != poiOwnerDraw && FPoiShape != poiText) {
        TOnDrawShape handler = OnAfterDraw;
        if (!handler && FParentList)
            handler = FParentList->OnAfterDraw;
        if (handler)
            handler(canvas, R, this);
    }
}

// Every font style is reset, then the point's own are applied. OnShapeFont may change them, and
// the result is multiplied by _scale. A label with FW 0 takes its size from its measured text.
void TQVShapePOI::DrawTextFigure(TQVCanvas* canvas)
{
    const bool lit = FHover || FSelected;
    QFont& font = canvas->Font();
    font.setBold(false);
    font.setItalic(false);
    font.setUnderline(false);
    font.setStrikeOut(false);
    if (const QString& family = FontFamily(); !family.isEmpty())
        font.setFamily(family);
    canvas->setFontColor(lit ? FHoverColor : FCOlor);
    canvas->setFontSize(FontSize());
    font.setBold(FontBold());
    font.setItalic(FontItalic());
    if (OnShapeFont) {
        auto handler = OnShapeFont;
        handler(canvas, this);
    }
    // Example: size 10 at a scale of 2 becomes 20; a _scale of 0 or less leaves it as it is.
    canvas->setFontSize(Round(canvas->FontSize() * (_scale > 0 ? _scale : 1)));
    if (FW == 0) {
        setWidth(canvas->TextWidth(Description()));
        setHeight(canvas->TextHeight(Description()));
    }
    // The margin around a label: twice its font size.
    const int32_t margin = FontSize() * 2;
    const int32_t xAnchor = ScaledXAnchor(), yAnchor = ScaledYAnchor();
    const int32_t L = FX - margin - FW / 2 + xAnchor;
    const int32_t T = FY - margin - FH / 2 + yAnchor;
    const int32_t Rt = FX + FW / 2 + margin + xAnchor;
    const int32_t B = FY + FH / 2 + margin + yAnchor;
    FLeft = L;
    FTop = T;
    _left2 = Rt;
    _top2 = B;
    // A positive angle writes the text from the turned top-left corner; any other angle draws it
    // centred in the box.
    if (FAngle > 0) {
        const TPoint centre { FW / 2 + L - xAnchor, FH / 2 + T - yAnchor };
        canvas->setCenterRotation(centre);
        const TPoint corner = QVTurnPoint(TPoint { L, T }, centre, CosAngle(), SinAngle());
        FLeft = corner.X;
        FTop = corner.Y;
        canvas->TextOut(FLeft, FTop, Description());
    } else {
        canvas->DrawText(Description(), TRect { L, T, Rt, B }, TTextAlign::Center);
    }
    // The hover box is the text without its margin.
    FLeft += margin;
    FTop += margin;
    _left2 -= margin;
    _top2 -= margin;
}

// The four corners are turned about the anchored centre, and their bounding box is stored in the
// cold data as the box IsHover uses. _left2 and _top2 move to the turned bottom-right corner.
void TQVShapePOI::TurnedHoverBox()
{
    const int32_t L = FLeft, T = FTop, W = ScaledWidth(), H = ScaledHeight();
    const TPoint centre { L + W / 2 - ScaledXAnchor(), T + H / 2 - ScaledYAnchor() };
    const double CAngle = CosAngle(), SAngle = SinAngle();
    const TPoint corners[]
        = { QVTurnPoint({ L, T }, centre, CAngle, SAngle), QVTurnPoint({ _left2, _top2 }, centre, CAngle, SAngle),
              QVTurnPoint({ L, T + H }, centre, CAngle, SAngle), QVTurnPoint({ L + W, T }, centre, CAngle, SAngle) };
    _left2 = corners[1].X;
    _top2 = corners[1].Y;
    int32_t minX = corners[0].X, minY = corners[0].Y, maxX = minX, maxY = minY;
    for (const TPoint& p : corners) {
        minX = std::min(minX, p.X);
        minY = std::min(minY, p.Y);
        maxX = std::max(maxX, p.X);
        maxY = std::max(maxY, p.Y);
    }
    TQVShapeCold& cold = Cold();
    cold.RLeft = minX;
    cold.RTop = minY;
    cold.RWidth = maxX - minX;
    cold.RHeight = maxY - minY;
}
