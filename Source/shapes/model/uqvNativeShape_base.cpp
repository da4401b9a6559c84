// The shape base: construction and release, position and screen rectangle,
// colours, order, visibility and the saved look.
#include "uqvNativeShape_base.h"
#include "qvThreads.h"
#include "uqvGraphics.h"
#include "uqvMapUtil_geo.h"
#include "uqvMapUtil_http.h"
#include "uqvMapUtil_world.h"
#include "uqvNativeShape_base_build.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_pool.h"

#include <cmath>

// Example: id 7, zIndex 2, a marker (share 3), draggable: 7 + (2+3)*1000 + 100 = 5107; the same
// shape not draggable gives 5007. The sum is taken in 64 bits.
int64_t ShapeOrderKey(int32_t id, int32_t zIndex, bool draggable, uint8_t kindShare)
{
    return int64_t(id) + (int64_t(zIndex) + kindShare) * 1000 + (draggable ? 100 : 0);
}

TQVShape::TQVShape(TQVShapeList* owner)
    : FParentList(owner)
{
    // Every new shape starts with the current default colour, read with an atomic load.
    FCOlor = DefaultShapeColor.load();
    FTimeStyleChanged = TQVShapeMadeTime::Now();
    if (owner) {
        // The world comes from the owner list, and the canvas and tile size from its set; a shape
        // without an owner keeps a null world and the tile size of 256.
        FWorldInfo = owner->World();
        if (TQVShapeSetHost* set = SetHost()) {
            FQVCanvas = set->Canvas();
            FPTileSize = set->TileSize();
        }
    }
    // One static text serves every base shape: InitKindLine shares it rather than copying it, so
    // it must outlive every shape.
    static const QString kindLine = QStringLiteral("qvshape:TQVShape");
    InitKindLine(kindLine);
    // The key needs _id, the z-index, the draggable flag and the kind's share, so it is computed
    // last.
    RecomputeOrder();
}

TQVShape::~TQVShape()
{
    if (OnDestroy) {
        // The handler is copied before the call, so the call does not run from the slot itself.
        auto handler = OnDestroy;
        handler(this);
    }
    // Unregistered so that the name is free in the list's index for another shape.
    if (FParentList && !Name().isEmpty())
        FParentList->UnregisterName(Name(), this);
    // Cleared so that no step of the teardown lets Update or SetPosition call handlers.
    FReady = false;
    TQVShapeGroupHost* group = GroupHost();
    TQVShapeSetHost* set = SetHost();
    // The group's drag and hover references are cleared so that no pointer to the freed shape
    // stays behind.
    if (group) {
        if (group->ShapeDrag() == this)
            group->setShapeDrag(nullptr);
        if (group->ShapeHover() == this)
            group->setShapeHover(nullptr);
        if (set) {
            // Taken out of the animated list under the set's lock, the same lock setAnimation and
            // TakeAnimation hold while they add and remove.
            std::scoped_lock guard(set->CritSect());
            group->RemoveAnimated(this);
        }
    }
    if (set)
        set->ForgetShape(this);
    // Resetting the alive token expires every weak_ptr AliveToken handed out; SetPosition checks
    // it after each handler call. Pending geocoding holders are dropped here too.
    if (FCold) {
        FCold->Animation.reset();
        FCold->ReverseResult.clear();
        FCold->AliveToken.reset();
    }
    // An owned item is deleted here.
    if (FCold)
        FCold->Item.Clear();
    // Marked so that the group repaints without this shape.
    if (group)
        group->setModified(true);
}

TQVShapePool& TQVShapeCold::Pool()
{
    // Never freed: a shape freed while static objects go still finds it.
    static auto* pool = new TQVShapePool(sizeof(TQVShapeCold));
    return *pool;
}

// Every TQVShapeCold comes from the one pool sized for it, and delete hands the block back with
// its size.
void* TQVShapeCold::operator new(size_t size) { return Pool().Allocate(size); }

void TQVShapeCold::operator delete(void* object, size_t size) { Pool().Free(object, size); }

// Group and set are reached through the owner list, and each step gives nullptr for a shape
// without a list.
TQVShapeGroupHost* TQVShape::GroupHost() const { return FParentList ? FParentList->Host() : nullptr; }

TQVShapeSetHost* TQVShape::SetHost() const
{
    TQVShapeGroupHost* group = GroupHost();
    return group ? group->SetHost() : nullptr;
}

TQVShapes* TQVShape::Group() const
{
    TQVShapeGroupHost* group = GroupHost();
    return group ? group->AsGroup() : nullptr;
}

TQVShapesGroup* TQVShape::OwnerShapes() const
{
    TQVShapeSetHost* set = SetHost();
    return set ? set->AsSet() : nullptr;
}

QString TQVShape::OwnerName() const
{
    TQVShapeGroupHost* group = GroupHost();
    return group ? group->Name() : QString();
}

TQVCanvas* TQVShape::Canvas() const
{
    // A canvas given to the shape comes before the set's canvas.
    if (FQVCanvas)
        return FQVCanvas;
    TQVShapeSetHost* set = SetHost();
    return set ? set->Canvas() : nullptr;
}

bool TQVShape::GroupModified() const
{
    TQVShapeGroupHost* group = GroupHost();
    return group && group->Modified();
}

void TQVShape::MarkGroupModified(bool value)
{
    if (TQVShapeGroupHost* group = GroupHost())
        group->setModified(value);
}

int32_t TQVShape::GroupUpdateCount() const
{
    TQVShapeGroupHost* group = GroupHost();
    return group ? group->UpdateCount() : 0;
}

TQVShapeCold& TQVShape::Cold()
{
    // Only writers call this; getters test FCold instead, so reading never makes the cold part.
    if (!FCold)
        FCold = std::make_unique<TQVShapeCold>();
    return *FCold;
}

const TQVGeoBounds& TQVShape::GeoBox() const
{
    static const TQVGeoBounds none;
    // A shape without a cold part reads a static box with 0 on every side.
    return FCold ? FCold->Box : none;
}

void TQVShape::SetColdBox(double latSW, double lngSW, double latNE, double lngNE)
{
    // An all-zero box is what GeoBox already gives without a cold part, so no cold part is made
    // for it.
    if (!FCold && latSW == 0 && lngSW == 0 && latNE == 0 && lngNE == 0)
        return;
    Cold().Box.SetBox(latSW, lngSW, latNE, lngNE);
}

std::weak_ptr<bool> TQVShape::AliveToken() const
{
    // Asking for the token is no change of the shape, so the getter is
    // const; shapes are never made const, so the cast is sound.
    std::shared_ptr<bool>& token = const_cast<TQVShape*>(this)->Cold().AliveToken;
    if (!token)
        token = std::make_shared<bool>(true);
    return token;
}

const QString& TQVShape::EmptyText()
{
    static const QString empty;
    return empty;
}

void TQVShape::RecomputeOrder() { FZindexOrder = ShapeOrderKey(_id, FZindex, FDraggable, FZindexOrderClass); }

void TQVShape::InitKindProperty(const QString& value) { FProperties.Set(QStringLiteral("qvshape:") + value); }

void TQVShape::InitKindLine(const QString& lasting) { FProperties.Share(lasting); }

// Example: width 800 and DeltaWidth 100 give the range 100..700; a shape at left 650 and width 40
// meets it (700 >= 650, 690 >= 100), while left 710 does not.
bool TQVShape::MeetsView(int32_t left, int32_t top, int32_t width, int32_t height) const
{
    const TQVWorldInfo* w = FWorldInfo;
    if (!w)
        return false;
    // 64-bit sums: a shape far outside the view must not wrap around into it.
    return int64_t(w->Width()) - w->DeltaWidth() >= left && int64_t(left) + width >= w->DeltaWidth()
        && int64_t(w->Height()) - w->DeltaHeight() >= top && int64_t(top) + height >= w->DeltaHeight();
}

// ---------------------------------------------------------------------------
// Style

void TQVShape::CheckStyle()
{
    TQVShapeGroupHost* group = GroupHost();
    // Nothing happens until the group is ready and its set has a sheet.
    if (!group || !group->Ready())
        return;
    TQVShapeSetHost* set = group->SetHost();
    TQVStyleSheetLink* sheet = set ? set->StyleSheet() : nullptr;
    if (!sheet)
        return;
    // Restyled only as it comes into view, so a sheet change costs nothing
    // for shapes off screen.
    if (sheet->TimeChanged() != FTimeStyleChanged && MeetsView(FLeft, FTop, getWidth(), getHeight()))
        UpdateStyle();
}

bool TQVShape::StyleUpdated() const
{
    TQVShapeSetHost* set = SetHost();
    TQVStyleSheetLink* sheet = set ? set->StyleSheet() : nullptr;
    // False without a sheet, so a shape outside any set never counts as styled.
    return sheet && sheet->TimeChanged() == FTimeStyleChanged;
}

void TQVShape::UpdateStyle()
{
    TQVShapeSetHost* set = SetHost();
    if (TQVStyleSheetLink* sheet = set ? set->StyleSheet() : nullptr)
        sheet->SetStyle(this);
    // The group and the set are marked even when there is no sheet to apply.
    MarkGroupModified(true);
    if (set)
        set->MarkChanged();
}

void TQVShape::SaveBaseStyle()
{
    std::unique_ptr<TQVShapeLook>& look = Cold().DefCSS;
    // The first save makes the cold part and the look; later saves overwrite the same look.
    if (!look)
        look = std::make_unique<TQVShapeLook>();
    TQVShapeLook& v = *look;
    v.ZIndex = FZindex;
    v.HoverColor = FHoverColor;
    v.Visible = BoolToText(FVisible);
    // Read through the virtual getters, so a kind's own size is saved.
    v.Width = getWidth();
    v.Height = getHeight();
    v.XAnchor = FXAnchor;
    v.YAnchor = FYAnchor;
    v.Opacity = FOpacity;
    v.Rotation = FRotation;
    v.Color = FCOlor;
    v.BorderSize = FBorderSize;
    v.BorderColor = FBorderColor;
    v.HoverBorderColor = FHoverBorder;
}

void TQVShape::RestoreBaseStyle()
{
    if (!SavedLook())
        return;
    // The look is copied first, so the values do not depend on what the resize handlers called by
    // setWidth and setHeight do in between.
    const TQVShapeLook v = *SavedLook();
    FZindex = v.ZIndex;
    // The order key has to follow the restored z-index.
    RecomputeOrder();
    FHoverColor = v.HoverColor;
    // Visibility is kept as text in the look and turned back by TextToBool.
    FVisible = TextToBool(v.Visible);
    setWidth(v.Width);
    setHeight(v.Height);
    FXAnchor = v.XAnchor;
    FYAnchor = v.YAnchor;
    FOpacity = v.Opacity;
    FRotation = v.Rotation;
    FCOlor = v.Color;
    FBorderSize = v.BorderSize;
    FBorderColor = v.BorderColor;
    FHoverBorder = v.HoverBorderColor;
}

void TQVShape::SaveStyle() { SaveBaseStyle(); }

void TQVShape::RestoreStyle() { RestoreBaseStyle(); }

// ---------------------------------------------------------------------------
// Look and state

void TQVShape::setAngle(int32_t value)
{
    if (value == FAngle)
        return;
    // Clamped to -360..360: 400 becomes 360.
    FAngle = std::clamp(value, -360, 360);
    Update();
}

// From the angle at each call rather than kept: few shapes turn, and the
// two doubles cost every shape.
double TQVShape::CosAngle() const { return FAngle == 0 ? 1 : std::cos(-FAngle * qvworld::Pi / 180); }

// The same turn as CosAngle; Angle 90 gives sin(-90°) = -1.
double TQVShape::SinAngle() const { return FAngle == 0 ? 0 : std::sin(-FAngle * qvworld::Pi / 180); }

void TQVShape::setColor(TAlphaColor value)
{
    FCOlor = value;
    // Each colour set also overwrites the border with the colour darkened by 32.
    FBorderColor = DarkenColor(value, 32);
    Update();
}

void TQVShape::setHoverColor(TAlphaColor value)
{
    FHoverColor = value;
    // The hover border is likewise derived from the hover colour, darkened by 32.
    FHoverBorder = DarkenColor(value, 32);
    Update();
}

void TQVShape::setVisible(bool value)
{
    // A change marks the group; setting the same value keeps a pending mark.
    if (TQVShapeGroupHost* group = GroupHost(); group && value != FVisible)
        group->setModified(true);
    FVisible = value;
    Update();
}

bool TQVShape::getVisible()
{
    // Runs first, so a pending sheet change can alter FVisible or FOpacity before they are read.
    CheckStyle();
    if (!FVisible || FOpacity == 0)
        return false;
    if (FParentList && !FParentList->Visible())
        return false;
    TQVShapeGroupHost* group = GroupHost();
    // Without a group or a world, no zoom rule applies.
    return !group || !FWorldInfo || group->ShowsAtZoom(FWorldInfo->Zoom());
}

void TQVShape::setZIndex(int32_t value)
{
    // Negative values become 0.
    FZindex = std::max(value, 0);
    RecomputeOrder();
    Update();
}

bool TQVShape::getClickable() const
{
    TQVShapeGroupHost* group = GroupHost();
    // The group's flag can only turn clicks off; it never turns them on.
    return group ? group->Clickable() && FClickable : FClickable;
}

void TQVShape::Update()
{
    // Inside a TQVShapeQuietBuild scope, neither the group mark nor OnUpdate happens.
    if (FQuiet)
        return;
    TQVShapeGroupHost* group = GroupHost();
    // A group already marked stays marked. Otherwise it is marked only when ShowOnMap finds the
    // shape on screen, so changes to shapes out of view cost no repaint.
    if (group && !group->Modified())
        group->setModified(ShowOnMap(false));
    // OnUpdate is called only once the shape is ready.
    if (FReady && OnUpdate) {
        auto handler = OnUpdate;
        handler(this);
    }
}

void TQVShape::setWidth(int32_t value)
{
    // The resize handlers run even when the value is the same, and no Update follows.
    FW = value;
    if (OnShapeResize) {
        auto handler = OnShapeResize;
        handler(this);
    }
}

void TQVShape::setHeight(int32_t value)
{
    FH = value;
    if (OnShapeResize) {
        auto handler = OnShapeResize;
        handler(this);
    }
}

void TQVShape::setOpacity(int32_t value)
{
    // Clamped before narrowing to a byte: 150 gives 100 and -5 gives 0.
    FOpacity = uint8_t(std::clamp(value, 0, 100));
    Update();
}

void TQVShape::setRotation(bool value)
{
    if (value == FRotation)
        return;
    FRotation = value;
    Update();
}

void TQVShape::setDraggable(bool value)
{
    // In a vector-tile group the flag is left as it was.
    if (IsVectorTileGroup(GroupHost()))
        return; // vector-tile shapes never move
    FDraggable = value;
    // Same z-index again: this clamps it and recomputes the order key with the new draggable share
    // of +100.
    setZIndex(FZindex);
    // A shape that is no longer draggable stops being the set's drag shape.
    if (TQVShapeSetHost* set = SetHost(); set && !value && set->ShapeDrag() == this)
        set->setShapeDrag(nullptr);
    Update();
}

bool TQVShape::getSerialize() const
{
    TQVShapeGroupHost* group = GroupHost();
    // The group's flag can only turn serializing off.
    return FSerialize && (!group || group->Serialize());
}

// The text is taken by value (as the hint's): a text made for the call, a
// record's value, moves into the rare part without a copy.
void TQVShape::setName(QString value)
{
    // An empty name is ignored, so the old name stays; a name cannot be cleared through this
    // setter.
    if (value.isEmpty())
        return;
    if (!FParentList) {
        // A shape alone keeps the name without any index.
        Cold().Name = std::move(value);
        return;
    }
    // The name's slot in the list's index is asked for first and the rare
    // part made while it comes: the index of a list of 100,000 names is
    // mostly out of the cache, and a read names every shape it makes.
    TQVShapeNames::TLookup lookup = FParentList->PrepareName(value);
    // Remembered so that a failed registration drops a cold part made just for it.
    const bool madeCold = !FCold;
    TQVShapeCold& cold = Cold();
    // A name taken in the list (by another shape, or by this one in any
    // case) leaves the shape as it was, without a rare part it had not;
    // otherwise the old name goes.
    if (!FParentList->RegisterName(std::move(lookup), this)) {
        if (madeCold)
            FCold.reset();
        return;
    }
    // The old name is unregistered only after the new one is registered.
    if (!cold.Name.isEmpty())
        FParentList->UnregisterName(cold.Name, this);
    cold.Name = std::move(value);
}

void TQVShape::setItem(TObject* value)
{
    // A null item on a shape without a cold part needs no cold part; the setters below follow the
    // same rule with their own defaults.
    if (value || FCold)
        Cold().Item.Set(value);
}

void TQVShape::setTag(int32_t value)
{
    if (value != 0 || FCold)
        Cold().Tag = value;
}

void TQVShape::setDelayHint(uint32_t value)
{
    if (value != 0 || FCold)
        Cold().DelayHint = value;
}

void TQVShape::setAddress(const QString& value)
{
    if (!value.isEmpty() || FCold)
        Cold().Address = value;
}

void TQVShape::setAltitude(double value)
{
    if (value != QV_NO_ALTITUDE || FCold)
        Cold().Alt = value;
}

void TQVShape::setSelected(bool value)
{
    if (value == FSelected)
        return;
    // With a set, the set's selection does the change and sets the flag through setSelectedFlag;
    // alone, the flag is set here.
    if (TQVShapeSetHost* set = SetHost()) {
        if (value)
            set->SelectShape(this, true);
        else
            set->SelectShape(this, false);
    } else {
        FSelected = value;
    }
    Update();
}

void TQVShape::setAnimation(std::unique_ptr<TQVAnimationShape> value)
{
    if (!value) {
        TakeAnimation(); // freed here
        return;
    }
    // The assignment below frees the old animation, so if that animation is the waiting bar, its
    // OnAfterDraw handler is cleared first.
    if (dynamic_cast<TQVAnimationGraphicWait*>(Animation()))
        OnAfterDraw = nullptr;
    std::unique_ptr<TQVAnimationShape>& held = Cold().Animation;
    held = std::move(value);
    // The animation points back at the shape; TakeAnimation clears this link.
    held->setShape(this);
    TQVShapeGroupHost* group = GroupHost();
    // Only a shape with both a group and a set joins the group's animated list, under the set's
    // lock.
    if (TQVShapeSetHost* set = SetHost(); group && set) {
        std::scoped_lock guard(set->CritSect());
        group->AddAnimated(this);
    }
}

std::unique_ptr<TQVAnimationShape> TQVShape::TakeAnimation()
{
    // The waiting bar draws through OnAfterDraw: it must not outlive the bar.
    if (dynamic_cast<TQVAnimationGraphicWait*>(Animation()))
        OnAfterDraw = nullptr;
    // No cold part means no animation, and the cold part is not made for asking.
    std::unique_ptr<TQVAnimationShape> taken = FCold ? std::move(FCold->Animation) : nullptr;
    TQVShapeGroupHost* group = GroupHost();
    if (TQVShapeSetHost* set = SetHost(); group && set) {
        std::scoped_lock guard(set->CritSect());
        group->RemoveAnimated(this);
    }
    // The handed-over animation no longer points at the shape.
    if (taken)
        taken->setShape(nullptr);
    return taken;
}

// ---------------------------------------------------------------------------
// Position and screen rectangle

void TQVShape::PlaceOnScreen(TScreenPointFrom from, TPoint anchor)
{
    // w is not tested; every caller here checks FWorldInfo first.
    const TQVWorldInfo* w = FWorldInfo;
    switch (from) {
    case TScreenPointFrom::KeptWorld:
        // A group marked modified also forces the world position to be computed again.
        if (w->Zoom() != FPZoom || w->TileSize() != FPTileSize || GroupModified())
            w->LatLngToWorldXY(FLat, FLng, FWX, FWY);
        FPZoom = w->Zoom();
        FPTileSize = w->TileSize();
        FX = QVSaturate(FWX - w->left());
        FY = QVSaturate(FWY - w->top());
        break;
    case TScreenPointFrom::NewWorld:
        w->LatLngToWorldXY(FLat, FLng, FWX, FWY);
        FX = QVSaturate(FWX - w->left());
        FY = QVSaturate(FWY - w->top());
        break;
    case TScreenPointFrom::View:
        w->LatLngToXY(FLat, FLng, FX, FY);
        break;
    }
    // Example: FX 300 and anchor (16, 32) give FLeft 284; MeetsView and IsHover use this top left.
    FLeft = FX - anchor.X;
    FTop = FY - anchor.Y;
}

TPoint TQVShape::AnchorOffset() const
{
    // Example: width 24 with XAnchor QV_ANCHOR_HALF gives 12; any other value is taken as pixels.
    return { FXAnchor == QV_ANCHOR_HALF ? FW / 2 : FXAnchor, FYAnchor == QV_ANCHOR_HALF ? FH / 2 : FYAnchor };
}

bool TQVShape::ShowOnMap(bool)
{
    if (!FWorldInfo)
        return false;
    PlaceOnScreen(TScreenPointFrom::KeptWorld, AnchorOffset());
    return MeetsView(FLeft, FTop, getWidth(), getHeight()) && getVisible();
}

void TQVShape::SetPosition(double dLat, double dLng)
{
    // The old position is kept so that a handler's Cancel can put it back.
    const double oldLat = FLat;
    const double oldLng = FLng;
    FLat = dLat;
    FLng = dLng;
    TQVShapeGroupHost* group = GroupHost();
    TQVShapeSetHost* set = SetHost();
    // A shape its group's worker is making is never dragged (and the worker
    // must not read the set's drag state, which the main thread moves).
    const bool dragged
        = group && !group->isLoading() && (group->ShapeDrag() == this || (set && set->ShapeDrag() == this));
    bool cancel = false;
    // Handlers run only for a ready shape outside a group update, and not when lat or lng is
    // exactly 0.
    if (FReady && dLat != 0 && dLng != 0 && GroupUpdateCount() == 0) {
        // A move handler may free the shape (an animation moves it from the
        // map's timer): nothing of it is touched after that.
        const bool handlers = OnShapeMove || (group && !dragged && group->MoveHandler());
        TObject* sender = group ? group->AsSender() : nullptr;
        // The token is made only when a handler will run, so plain moves make no cold part.
        const std::weak_ptr<bool> alive = handlers ? AliveToken() : std::weak_ptr<bool>();
        if (OnShapeMove) {
            auto handler = OnShapeMove;
            handler(sender, this, cancel);
            if (alive.expired())
                return;
        }
        if (group && !dragged && group->MoveHandler()) {
            auto handler = group->MoveHandler();
            // Cancel is shared, so the group's handler sees what the shape's handler set.
            handler(sender, this, cancel);
            if (alive.expired())
                return;
        }
    }
    // When cancelled, the old position comes back and no placing or repaint follows.
    if (cancel) {
        FLat = oldLat;
        FLng = oldLng;
        return;
    }
    // The base's anchor whatever the kind: a point of interest or an info
    // window takes its own at its next ShowOnMap, which follows here unless
    // the group is already marked for a repaint.
    if (FWorldInfo)
        PlaceOnScreen(TScreenPointFrom::NewWorld, TQVShape::AnchorOffset());
    if (FCold)
        FCold->Address.clear(); // no longer the address of the position
    if (!group)
        return;
    // A dragged shape always marks its group, so every drag step repaints.
    if (dragged)
        group->setModified(true);
    // Otherwise only a shape that lands in view marks the group.
    if (group->Ready() && !group->Modified())
        group->setModified(ShowOnMap(false));
    // Repaints when the shape is dragged, or when the group is marked and no group update is open.
    if (set && (dragged || (GroupUpdateCount() == 0 && group->Modified())))
        set->Repaint();
}

void TQVShape::SetDirection(double dLat, double dLng)
{
    const double oldLat = FLat;
    const double oldLng = FLng;
    SetPosition(dLat, dLng);
    // An unchanged position, cancelled or the same point, leaves the angle as it was.
    if (FLat == oldLat && FLng == oldLng)
        return;
    // The map's rotation is taken off: a bearing of 90 on a map turned 10 degrees gives angle
    // -100.
    const int32_t mapTurn = FWorldInfo ? Round(FWorldInfo->RotationAngle()) : 0;
    setAngle(-GeoBearing(oldLat, oldLng, FLat, FLng) - mapTurn);
}

bool TQVShape::IsHover(int32_t iX, int32_t iY)
{
    int32_t left = FLeft, top = FTop, width = getWidth(), height = getHeight();
    if (FAngle != 0) {
        // The turned box a point of interest keeps; none yet: an empty box.
        left = FCold ? FCold->RLeft : 0;
        top = FCold ? FCold->RTop : 0;
        width = FCold ? FCold->RWidth : 0;
        height = FCold ? FCold->RHeight : 0;
    }
    // Edges count: a box 10 wide at left 0 takes x from 0 to 10.
    if (iX < left || iX > left + width || iY < top || iY > top + height)
        return false;
    // The hover point is kept relative to the top left, for XHover and YHover.
    FXHover = iX - left;
    FYHover = iY - top;
    return true;
}

bool TQVShape::isHit(int32_t x, int32_t y)
{
    const bool hit = IsHover(x, y);
    // Update runs only when the hit state changes.
    if (hit != FHit) {
        FHit = hit;
        Update();
    }
    return hit;
}

bool TQVShape::IsInArea(double SWALat, double SWALng, double NEALat, double NEALng) const
{
    // Edges are included on every side.
    return SWALat <= FLat && FLat <= NEALat && SWALng <= FLng && FLng <= NEALng;
}

// ---------------------------------------------------------------------------
// Operations

void TQVShape::Remove()
{
    // Editing and selection end while the shape still exists, before the set lets go of it and the
    // list deletes it.
    setEditable(false);
    setSelected(false);
    if (TQVShapeSetHost* set = SetHost())
        set->LetGoOf(this);
    if (FParentList) {
        const int32_t index = FParentList->IndexOf(this);
        // A shape not found in its list stays alive; after Delete nothing of it may be touched.
        if (index >= 0)
            FParentList->Delete(index); // frees this shape
    }
}

// A shape alone answers with its id.
int32_t TQVShape::IndexOf() const { return FParentList ? FParentList->IndexOf(this) : _id; }

void TQVShape::BringToFront()
{
    // Without a set, only Update runs.
    if (TQVShapeSetHost* set = SetHost())
        set->setShapeBringToFront(this);
    Update();
}

void TQVShape::setFocus()
{
    if (TQVShapeSetHost* set = SetHost()) {
        // The hover state's own road: look saved, hint shown.
        set->setShapeHover(this);
        if (FDraggable)
            set->setShapeDrag(this);
    }
    BringToFront();
}

// Vector-tile shapes are never editable, whatever the flag says.
bool TQVShape::isEditable() const { return FIsEditable && !IsVectorTileGroup(GroupHost()); }

void TQVShape::Draw()
{
    // The rectangle starts at the screen point (FX, FY), not at FLeft and FTop; the handler may
    // change it.
    TRect r { FX, FY, FX + getWidth(), FY + getHeight() };
    if (!OnAfterDraw)
        return;
    auto handler = OnAfterDraw;
    // Any std::exception from the handler is rethrown as a runtime_error named after the method,
    // and its own message is not carried over.
    try {
        handler(Canvas(), r, this);
    } catch (const std::exception&) {
        throw std::runtime_error("TQVShape.Draw");
    }
}

void TQVShape::DrawDefaultPoint()
{
    TQVCanvas* canvas = Canvas();
    if (!FWorldInfo || !canvas)
        return;
    // A 12-pixel dot with anchors at 6, scaled only when Scale is above 1: scale 2 gives 24
    // pixels, anchors 12 and inner circles of 20 and 18.
    FW = FH = 12;
    FXAnchor = FYAnchor = 6;
    int32_t ten = 10, nine = 9;
    const double scale = FWorldInfo->Scale();
    if (scale > 1) {
        FW = FH = Round(12 * scale);
        FXAnchor = FYAnchor = Round(6 * scale);
        ten = Round(10 * scale);
        nine = Round(9 * scale);
    }
    // Centred on the position whatever the marker's own anchors say.
    PlaceOnScreen(TScreenPointFrom::View, TPoint { FXAnchor, FYAnchor });
    const bool lit = FHover || FSelected;
    // Flat: one filled circle with a white outline 2 pixels wide.
    if (FFlat) {
        canvas->Pen().Color = 0xFFFFFFFF;
        canvas->PenWidth(2);
        canvas->Brush().Kind = TBrushKind::Solid;
        canvas->Brush().Color = lit ? FHoverColor : FCOlor;
        canvas->Ellipse(FLeft, FTop, FLeft + FW, FTop + FH);
        return;
    }
    // Otherwise three ellipses share the same top left, each drawn over the last: full size, then
    // ten, then nine pixels.
    canvas->Brush().Kind = TBrushKind::Solid;
    canvas->PenWidth(1);
    canvas->Brush().Color = 0xFFD3D3D3;
    canvas->Pen().Color = 0xFFA9A9A9;
    canvas->Ellipse(FLeft, FTop, FLeft + FW, FTop + FH);
    canvas->Brush().Color = 0xFFFFFFFF;
    canvas->Pen().Color = 0x00DFDFDF;
    canvas->Ellipse(FLeft, FTop, FLeft + ten, FTop + ten);
    // Hover or selection switches the inner circle to the hover colours.
    canvas->Brush().Color = lit ? FHoverColor : FCOlor;
    canvas->Pen().Color = lit ? FHoverBorder : FBorderColor;
    canvas->Ellipse(FLeft, FTop, FLeft + nine, FTop + nine);
}
