// The info window: measuring and drawing its HTML box, the close box, links
// and hover areas, and the placeholders of pictures still loading.
#include "uqvNativeShape_infowindow.h"
#include "uqvMapUtil_world.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_lists.h"

#include "uqvGraphics.h"

#include <QRegularExpression>
#include <algorithm>

namespace {

// Side of the close box and distance of its "X" from the right edge at
// screen scale 1.
constexpr int32_t CloseBoxSide1 = 14;
// Placeholder markers are 32 x 32 pictures.
constexpr int32_t PlaceholderSide = 32;

// Takes 200 from each colour channel, stopping at 0, and keeps the alpha byte. For example, the
// default border 0xFFD3D3D3 has channels of 211, which become 11, so the result is 0xFF0B0B0B. It
// darkens the close box's "X" while the pointer is on it.
TAlphaColor Darken200(TAlphaColor c)
{
    auto channel = [c](int shift) { return uint32_t(std::max(0, int((c >> shift) & 0xFF) - 200)) << shift; };
    return (c & 0xFF000000u) | channel(16) | channel(8) | channel(0);
}

} // namespace

// The order class and the id are set before RecomputeOrder, which takes both into the drawing
// order. The window shares its list's id. Width and height are at screen scale 1, and Update
// replaces the height with a measured one.
TQVShapeInfoWindow::TQVShapeInfoWindow(TQVShapeList* owner)
    : TQVShape(owner)
{
    FZindexOrderClass = qvOrderInfoWindow;
    _id = owner ? owner->Id() : 0;
    RecomputeOrder();
    InitKindProperty(QStringLiteral("TQVShapeInfoWindow"));
    FIsEditable = false;
    FRotation = true;
    FW = 180;
    FH = 250;
    FCOlor = 0xFFFFFFFF;
    FBorderColor = 0xFFD3D3D3;
}

TQVShapeInfoWindow::~TQVShapeInfoWindow() { FHotSpots.clear(); }

// The group that holds the placeholder markers of pictures still loading, found by
// PrivateGroupName in the set. With create false, a missing group stays missing and nil is
// returned, so lookups never make one. A group made here is put 10 above the window's z-index, the
// same offset that setZIndex keeps.
TQVShapeGroupHost* TQVShapeInfoWindow::PrivateGroup(bool create) const
{
    TQVShapeSetHost* set = SetHost();
    if (!set)
        return nullptr;
    const QString name = PrivateGroupName();
    if (!create && !set->isExistsShapes(name))
        return nullptr;
    const bool made = !set->isExistsShapes(name);
    TQVShapeGroupHost* group = set->getShapes(name);
    if (made)
        group->setZIndex(FZindex + 10);
    return group;
}

// The world's scale when there is a world and its scale is positive; otherwise 1.
double TQVShapeInfoWindow::ScreenScale() const
{
    return FWorldInfo && FWorldInfo->Scale() > 0 ? FWorldInfo->Scale() : 1.0;
}

int32_t TQVShapeInfoWindow::getWidth() const { return Round(FW * ScreenScale()); }

// The side only grows above scale 1 and never shrinks below 14. At scale 1.5 it is Round(21) = 21;
// at 0.8 it stays 14.
int32_t TQVShapeInfoWindow::CloseBoxSide() const
{
    const double s = ScreenScale();
    return s > 1 ? Round(CloseBoxSide1 * s) : CloseBoxSide1;
}

// ---------------------------------------------------------------------------
// Saved look and setters

void TQVShapeInfoWindow::SaveStyle()
{
    SaveBaseStyle();
    SavedLook()->Width = FW; // at scale 1, so that restoring does not scale twice
}

void TQVShapeInfoWindow::RestoreStyle()
{
    const bool visible = FVisible; // hover and selection never show or hide
    RestoreBaseStyle();
    FVisible = visible;
}

// The placeholders are shown or hidden with the window, but only if their group already exists.
void TQVShapeInfoWindow::setVisible(bool value)
{
    if (TQVShapeGroupHost* group = PrivateGroup(false))
        group->setVisible(value);
    TQVShape::setVisible(value);
}

void TQVShapeInfoWindow::setZIndex(int32_t value)
{
    if (TQVShapeGroupHost* group = PrivateGroup(false))
        group->setZIndex(value + 10);
    TQVShape::setZIndex(value);
}

// The height is measured before the base Update, so the bounds and anything the base step tells
// see the current content.
void TQVShapeInfoWindow::Update()
{
    RecalcHeight();
    TQVShape::Update();
}

void TQVShapeInfoWindow::setWidth(int32_t value)
{
    FW = value;
    Update();
}

void TQVShapeInfoWindow::setContent(const QString& value)
{
    FContent = value;
    Update();
}

void TQVShapeInfoWindow::setStyle(TInfoWindowStyle value)
{
    if (value == FInfoWindowStyle)
        return;
    FInfoWindowStyle = value;
    Update();
}

void TQVShapeInfoWindow::setCloseButton(bool value)
{
    if (value == FCloseButton)
        return;
    FCloseButton = value;
    Update();
}

void TQVShapeInfoWindow::setBDRightToLeft(bool value)
{
    if (value == FBDRightToLeft)
        return;
    FBDRightToLeft = value;
    Update();
}

void TQVShapeInfoWindow::setContentCenter(bool value)
{
    // Centring is stored as the whole flag word passed to DrawHTML, so setting it replaces any
    // other flags.
    FczkFlags = value ? 2 : 0;
    Update();
}

// ---------------------------------------------------------------------------
// Measuring and placing

void TQVShapeInfoWindow::RecalcHeight()
{
    // A hidden window keeps its last height. A measurement is reused while width, scale, flags,
    // direction and content are unchanged. It is redone if a picture was missing last time, so the
    // height grows once the picture arrives.
    if (!FVisible)
        return;
    FHotSpots.clear();
    TQVCanvas* canvas = Canvas();
    const double scale = ScreenScale();
    const int32_t width = getWidth();
    const QString key = QString::number(width) + QLatin1Char('|') + QString::number(scale) + QLatin1Char('|')
        + QString::number(FczkFlags) + (FBDRightToLeft ? QLatin1Char('r') : QLatin1Char('l')) + QLatin1Char('|')
        + FContent;
    if (key != FMeasureKey || FMeasureMissing) {
        int32_t bottom = 0;
        if (canvas) {
            // Measuring starts with a zero bottom, and DrawHTML moves Bottom down to the end of
            // the laid-out content. With no canvas the bottom stays 0.
            TRect box { 0, 0, width - 4, 0 };
            FMeasureMissing = false;
            auto pictures = [this](const QString& name, QImage& gfx, int32_t x, int32_t y, int32_t& l, int32_t& h) {
                GetDrawGraphic(name, gfx, x, y, l, h);
                if (gfx.isNull())
                    FMeasureMissing = true;
            };
            // Counts real measurements only; a reused key does not reach this line.
            ++FMeasureCount;
            canvas->DrawHTML(FContent, FBDRightToLeft, box, czkMeasureOnly, pictures, {}, -1, scale);
            bottom = box.Bottom;
        }
        FMeasureKey = key;
        FMeasureBottom = bottom;
    }
    // For example, a bottom of 100 with the close button gives 100 + 30 + 20 = 150.
    FH = FMeasureBottom + 30 + (FCloseButton ? 20 : 0);
}

// The box stands above its position, centred across it; the anchor shifts it.
TPoint TQVShapeInfoWindow::AnchorOffset() const { return { getWidth() / 2 - FXAnchor, FH - FYAnchor }; }

// Sets FLeft and FTop from the view point, shifted by AnchorOffset. With width 180, no anchor and
// height 150, the box's left edge is 90 to the left of the position and its top is 150 above it.
void TQVShapeInfoWindow::PlaceBox()
{
    if (FWorldInfo)
        PlaceOnScreen(TScreenPointFrom::View, AnchorOffset());
}

bool TQVShapeInfoWindow::ShowOnMap(bool)
{
    if (!getVisible() || !FWorldInfo)
        return false;
    PlaceBox();
    // Shown unless the box lies wholly outside the view rectangle on some side.
    return !(FLeft > FWorldInfo->Width() || FLeft + getWidth() < 0 || FTop > FWorldInfo->Height() || FTop + FH < 0);
}

void TQVShapeInfoWindow::getBounds()
{
    if (!FWorldInfo)
        return;
    PlaceBox();
    double neLat, neLng, swLat, swLng;
    // The north-east corner comes from the box's top-right pixel and the south-west corner from
    // its bottom-left pixel.
    FWorldInfo->XYToLatLng(FLeft + getWidth(), FTop, neLat, neLng);
    FWorldInfo->XYToLatLng(FLeft, FTop + FH, swLat, swLng);
    SetColdBox(swLat, swLng, neLat, neLng);
}

// ---------------------------------------------------------------------------
// Drawing

void TQVShapeInfoWindow::Draw()
{
    TQVCanvas* canvas = Canvas();
    if (!canvas || !FWorldInfo)
        return;
    canvas->setFontSize(11);
    PlaceBox();
    // PlaceBox used the old height; measuring may change FH, so the top is worked out again below.
    RecalcHeight();
    FTop = FY - AnchorOffset().Y; // the height follows the content just measured
    const int32_t width = getWidth();
    const int32_t left = FLeft;
    const int32_t top = FTop;

    // The box never turns with the map.
    canvas->setAngle(FAngle);
    canvas->setCosAngle(CosAngle());
    canvas->setSinAngle(SinAngle());
    setRotation(false);
    // Rotation is about the box's own centre.
    canvas->setCenterRotation({ left + width / 2, top + FH / 2 });

    canvas->Brush().Color = FCOlor;
    canvas->Pen().Color = FBorderColor;
    canvas->PenWidth(1);
    if (FInfoWindowStyle == iwsRectangle)
        canvas->Rectangle(left, top, left + width, top + FH);
    else if (FInfoWindowStyle == iwsRoundRect)
        canvas->RoundRect(left, top, left + width, top + FH, 10, 10);

    // The pointer is drawn only for a filled style on an unrotated map. It is a triangle from the
    // box's bottom edge to 6 pixels below the position. Its top edge and a 4-pixel strip of the
    // box's border are then painted in the fill colour, so the pointer joins the box without a
    // border line between them.
    if (FInfoWindowStyle != iwsTransparent && FWorldInfo->RotationAngle() == 0) {
        canvas->setOpacity(100);
        canvas->setFillOpacity(100);
        const std::array<TPoint, 3> pointer { TPoint { FX - 12 + FXAnchor, top + FH - 1 },
            TPoint { FX + 12 + FXAnchor, top + FH - 1 }, TPoint { FX + FXAnchor, FY + 6 + FYAnchor } };
        canvas->Polygon(std::span<const TPoint>(pointer));
        canvas->Pen().Color = FCOlor;
        canvas->Pen().Dash = TStrokeDash::Solid;
        canvas->PenWidth(1);
        canvas->moveto(pointer[0].X, pointer[0].Y);
        canvas->lineto(pointer[1].X, pointer[1].Y);
        canvas->Brush().Color = FCOlor;
        canvas->Rectangle(FX - 11 + FXAnchor, top + FH - 4, FX + 11 + FXAnchor, top + FH);
    }

    int32_t margin = 10;
    if (FCloseButton) {
        const TAlphaColor color = FHover && FHitCloseButton ? Darken200(FBorderColor) : FBorderColor;
        canvas->setFontColor(color);
        const double s = ScreenScale();
        const int32_t size = canvas->FontSize();
        // The "X" is enlarged only above scale 1. The font size and weight are put back
        // afterwards, so the content is laid out at size 11 and not bold.
        if (s > 1)
            canvas->setFontSize(Round(size * s));
        canvas->Font().setBold(true);
        canvas->TextOut(left + width - CloseBoxSide(), top + 3, QStringLiteral("X"));
        // Without a close button the content starts 10 pixels below the top; with one, it starts
        // below the "X" plus 20.
        margin = canvas->TextHeight(QStringLiteral("X")) + 20;
        if (s > 1)
            canvas->setFontSize(size);
        canvas->Font().setBold(false);
    }
    canvas->setFontColor(0xFF000000);

    FHotSpots.clear();
    // With no hot spot under the pointer, no id is passed as highlighted.
    if (FHitHotSPot < 0)
        FHitId = -1;
    TRect box { left, top + margin, left + width - 4, top + FH + 20 };
    auto pictures = [this](const QString& name, QImage& gfx, int32_t x, int32_t y, int32_t& l, int32_t& h) {
        GetDrawGraphic(name, gfx, x, y, l, h);
    };
    auto areas = [this](int32_t x, int32_t y, int32_t l, int32_t h, int32_t id, const QString& anchor) {
        AddHotSpot(x, y, l, h, id, anchor);
    };
    // The hot spots are rebuilt during each draw through the areas callback, so hit tests use the
    // areas of the last drawn layout.
    canvas->DrawHTML(FContent, FBDRightToLeft, box, FczkFlags, pictures, areas, FHitId, ScreenScale());
}

// The renderer reports link targets in lower case; the target is taken back
// in the case the content gives it (paths and queries are case-sensitive).
QString TQVShapeInfoWindow::OriginalTarget(const QString& anchor) const
{
    // The first href in the content whose target equals the anchor, ignoring case, in either the
    // quoted or the bare form. For example, a reported "page.html?id=3" becomes "Page.html?Id=3"
    // when the content has href="Page.html?Id=3". With no match, the anchor is returned as given.
    if (anchor.isEmpty())
        return anchor;
    static const QRegularExpression href(
        QStringLiteral("href=\"([^\">]*)\"|href=([^ >]*)"), QRegularExpression::CaseInsensitiveOption);
    for (auto it = href.globalMatch(FContent); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString target = m.captured(1).isEmpty() ? m.captured(2) : m.captured(1);
        if (target.compare(anchor, Qt::CaseInsensitive) == 0)
            return target;
    }
    return anchor;
}

void TQVShapeInfoWindow::AddHotSpot(int32_t x, int32_t y, int32_t l, int32_t h, int32_t id, const QString& anchor)
{
    FHotSpots.push_back(std::make_unique<TqvHotSpot>(x, y, l, h, id, OriginalTarget(anchor)));
}

// A missing picture asks for a repaint (and gets a placeholder); a picture
// that is there does not, so a shown picture never keeps the map repainting.
void TQVShapeInfoWindow::GetDrawGraphic(
    const QString& Filename, QImage& gfx, int32_t x, int32_t y, int32_t& l, int32_t& h)
{
    // A picture that has arrived removes its placeholder marker, with one repaint. A call with x
    // of -1 asks for the size, which is then taken from the picture.
    TQVShapeSetHost* set = SetHost();
    gfx = set ? set->getGraphic(Filename) : QImage();
    if (!gfx.isNull()) {
        if (TQVShapeGroupHost* group = PrivateGroup(false)) {
            const int32_t index = group->Markers()->IndexOfFilename(Filename);
            if (index >= 0) {
                group->Markers()->Delete(index);
                set->Repaint();
            }
        }
        if (x == -1) {
            l = gfx.width();
            h = gfx.height();
        }
        return;
    }
    if (!set)
        return;
    // A missing picture marks the group modified, so the next paint tries again.
    if (TQVShapeGroupHost* group = GroupHost())
        group->setModified(true);
    // A placeholder is placed only for a real position, at most one per file name.
    if (x > -1 && FWorldInfo) {
        TQVShapeGroupHost* group = PrivateGroup(true);
        if (group && group->Markers()->IndexOfFilename(Filename) < 0) {
            double lat, lng;
            // The centre of the picture's area, moved down 24. For l = 100 and h = 80 this is x +
            // 50, y + 48.
            FWorldInfo->XYToLatLng(
                x + (l - PlaceholderSide) / 2 + PlaceholderSide / 2, y + 24 + (h - PlaceholderSide) / 2, lat, lng);
            TQVShapeMarker* marker = group->Markers()->getMarker(group->Markers()->Add(lat, lng));
            marker->setWaitAnimation(false);
            marker->setfilename(Filename);
        }
    }
    set->Repaint();
}

// ---------------------------------------------------------------------------
// Pointer

// The close box is the corner square where its "X" is drawn, scaled with
// the screen so that it is hit where it shows.
bool TQVShapeInfoWindow::InCloseBox(int32_t x, int32_t y) const
{
    const int32_t side = CloseBoxSide();
    // Only the left and bottom edges of the corner square are tested. With width 180 at scale 1,
    // the box is hit for x >= FLeft + 166 and y <= FTop + 14.
    return FCloseButton && FLeft + getWidth() - side <= x && y <= FTop + side;
}

// The base decides the hover, and isHit refreshes the state the draw uses: the darkened "X" and
// the highlighted area.
bool TQVShapeInfoWindow::IsHover(int32_t iX, int32_t iY)
{
    const bool hover = TQVShape::IsHover(iX, iY);
    isHit(iX, iY);
    return hover;
}

// The hit fields are reset on each call. The close box is tested before the hot spots, and hot
// spots are searched from the last added. A linked spot lets the search go on, but an area without
// a URL ends it.
bool TQVShapeInfoWindow::isHit(int32_t _x, int32_t _y)
{
    FHitCloseButton = false;
    FHitHotSPot = -1;
    FHitId = -1;
    bool result = false;
    bool linkHit = false;
    bool areaHit = false;
    if (InCloseBox(_x, _y)) {
        FHitCloseButton = true;
        result = true;
    } else {
        for (int32_t i = HotSpotCount() - 1; i >= 0; --i) {
            const TqvHotSpot& spot = *FHotSpots[size_t(i)];
            if (!spot.isHit(_x, _y))
                continue;
            result = true;
            FHitHotSPot = i;
            FHitId = spot.Id();
            if (spot.Url().isEmpty()) {
                areaHit = true;
                break;
            }
            linkHit = true;
        }
    }
    if (result == FHit)
        return result;
    FHit = result;
    // When the hit state changes and an area without a link is under the pointer, the result
    // becomes whether a link was also hit. The set then repaints so the highlight follows the
    // pointer.
    if (result && areaHit) {
        FHit = linkHit;
        if (TQVShapeSetHost* set = SetHost())
            set->Repaint();
        return FHit;
    }
    return result;
}

bool TQVShapeInfoWindow::HandleClick(int32_t x, int32_t y)
{
    TQVShapeSetHost* set = SetHost();
    if (InCloseBox(x, y)) {
        setVisible(false);
        // The handler is copied out before it is called, and the click on the close box counts as
        // handled even without a handler.
        if (set && set->OnCloseInfoWindow()) {
            auto handler = set->OnCloseInfoWindow();
            handler(this);
        }
        return true;
    }
    for (int32_t i = HotSpotCount() - 1; i >= 0; --i) {
        const TqvHotSpot& spot = *FHotSpots[size_t(i)];
        // Only spots with a URL take a click; a plain area falls through and returns false.
        if (spot.isHit(x, y) && !spot.Url().isEmpty()) {
            const QString target = spot.Url(); // the handler may free this window
            if (set && set->OnHotSpot()) {
                auto handler = set->OnHotSpot();
                handler(this, target);
            }
            return true;
        }
    }
    return false;
}
