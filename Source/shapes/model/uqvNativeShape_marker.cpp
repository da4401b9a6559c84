// Markers: a picture (file, web address or data URI) at a position, scaled,
// turned, cut from a sprite sheet or stretched over a box.
#include "uqvGraphics.h"
#include "uqvMapUtil_world.h"
#include "uqvNativeShape_host.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_lists.h"

#include "qvLog.h"

#include <QTransform>
#include <cmath>

namespace {
// Anchors a new marker starts with: the bottom centre of a 32 x 32 icon.
constexpr int32_t DefaultXAnchor = 16;
constexpr int32_t DefaultYAnchor = 32;
// The side FW and FH fall back to whenever the picture name changes or the picture has no pixels.
// TakePicture compares the anchors against 16 and 32 to tell whether they were left at their
// defaults.
constexpr int32_t DefaultSide = 32;
} // namespace

bool IsRemotePictureName(const QString& name)
{
    return name.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || name.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// The id comes from the owner's running counter, so each marker of one list gets the next value;
// without an owner it is 0. RecomputeOrder runs after FZindexOrderClass is set, so the order uses
// the marker class.
TQVShapeMarker::TQVShapeMarker(TQVShapeList* owner)
    : TQVShape(owner)
{
    FIsEditable = false;
    FZindexOrderClass = qvOrderMarker;
    FClusterable = true;
    FXAnchor = DefaultXAnchor;
    FYAnchor = DefaultYAnchor;
    FW = FH = DefaultSide;
    _id = owner ? owner->Id() : 0;
    RecomputeOrder();
    static const QString kindLine = QStringLiteral("qvshape:TQVShapeMarker");
    InitKindLine(kindLine);
}

TQVShapeMarker::~TQVShapeMarker() = default;

TQVShapePool& TQVShapeMarker::Pool()
{
    // Never freed: a marker freed while static objects go still finds it.
    static auto* pool = new TQVShapePool(sizeof(TQVShapeMarker));
    return *pool;
}

// While no rare block exists the reference points at a static empty image, so it stays valid after
// the call.
const QImage& TQVShapeMarker::RotateBitmap() const
{
    static const QImage none;
    return FRare ? FRare->Bitmap : none;
}

// Made on first need and kept for the marker's life. The setters below avoid calling it while
// their value equals the default, so a marker with plain settings carries no block.
TQVShapeMarker::TQVMarkerRare& TQVShapeMarker::Rare()
{
    if (!FRare)
        FRare = std::make_unique<TQVMarkerRare>();
    return *FRare;
}

// -1 does not create the block; any other value, or any value once the block exists, is stored.
void TQVShapeMarker::setIcon(int32_t value)
{
    if (FRare || value != -1)
        Rare().Icon = value;
}

// Negative values clamp to 0, and 0 without a block is not stored. The current picture is not
// reloaded here.
void TQVShapeMarker::setPictureMaxSide(int32_t value)
{
    if (FRare || value != 0)
        Rare().PictureMaxSide = std::max(0, value);
}

// Asks the set's cache for the picture at the current max side. The same name with a picture
// already held returns at once. A new name first resets the size to 32 x 32, so TakePicture sizes
// it afresh. With an empty name or no set, FPicture holds a null image. Any std::exception inside
// is rethrown carrying only the routine's name.
void TQVShapeMarker::setfilename(const QString& value)
{
    try {
        // A copy: value may be the marker's own name, whose entry goes below.
        const QString name = value;
        if (name == filename() && !Graphic().isNull())
            return;
        if (name != filename())
            FW = FH = DefaultSide;
        QImage picture;
        TQVShapeSetHost* set = name.isEmpty() ? nullptr : SetHost();
        if (set)
            picture = set->getGraphic(name, PictureMaxSide());
        FPicture = TQVMarkerPicture(name, picture);
        if (name.isEmpty())
            return; // the default point stands for the marker
        if (picture.isNull()) {
            // Pending: the image thread fetches it; a busy bar shows meanwhile.
            if (!Animation() && FWaitAnimation) {
                // The wait bar is made only when no animation is set and FWaitAnimation allows it.
                // Once setAnimation owns the bar, the hook keeps a plain pointer to it;
                // TakePicture drops both together.
                auto wait = std::make_unique<TQVAnimationGraphicWait>(0);
                TQVAnimationGraphicWait* bar = wait.get();
                setAnimation(std::move(wait));
                OnAfterDraw = [bar](TQVCanvas* canvas, TRect& rect, TQVShape*) { bar->DrawAnimation(canvas, rect); };
            }
            return;
        }
        TakePicture();
    } catch (const std::exception&) {
        throw std::runtime_error("setfilename");
    }
}

void TQVShapeMarker::setRemoteFilename(const QString& value)
{
    setfilename(IsRemotePictureName(value) ? value : QString());
}

// Width and height come from the picture times Scale, but only on axes with no origin offset.
// Example: a 40 x 20 picture at scale 1.5 gives FW 60 and FH 30, and anchors left at their
// defaults become 30 and 30. A picture with no pixels clears FPicture and returns to the 32 x 32
// default.
void TQVShapeMarker::TakePicture()
{
    // Only the wait bar is removed; any other animation stays.
    if (dynamic_cast<TQVAnimationGraphicWait*>(Animation())) {
        OnAfterDraw = nullptr;
        setAnimation(nullptr);
    }
    const QImage& picture = Graphic();
    if (picture.width() <= 0 || picture.height() <= 0) {
        FPicture = TQVMarkerPicture();
        FW = FH = DefaultSide;
        return;
    }
    if (OriginX() == 0)
        FW = Round(picture.width() * Scale());
    if (OriginY() == 0)
        FH = Round(picture.height() * Scale());
    MarkGroupModified(true);
    if (TQVShapeSetHost* set = SetHost())
        set->Repaint();
    // Anchors still at their defaults follow the picture.
    if (FXAnchor == DefaultXAnchor)
        FXAnchor = FW / 2;
    if (FYAnchor == DefaultYAnchor)
        FYAnchor = FH;
}

// The scale applies at once to both axes from the picture, even where an origin is set, and the
// anchors are left as they are. Example: a 64 x 48 picture at 0.5 gives 32 x 24.
void TQVShapeMarker::setScale(double value)
{
    if (FRare || value != 1.0)
        Rare().Scale = value;
    if (const QImage& picture = Graphic(); !picture.isNull()) {
        FW = Round(picture.width() * value);
        FH = Round(picture.height() * value);
    }
}

// Any FHitX other than -1 keeps IsHover from replacing this box with the marker's size.
void TQVShapeMarker::setHitBox(int32_t ValueHitX, int32_t ValueHitY, int32_t ValueHitW, int32_t ValueHitH)
{
    FHitX = ValueHitX;
    FHitY = ValueHitY;
    FHitW = ValueHitW;
    FHitH = ValueHitH;
}

// SetColdBox takes the south-west corner first, so the arguments are passed in reverse pairs.
void TQVShapeMarker::setBounds(
    double NorthEastLatitude, double NorthEastLongitude, double SouthWestLatitude, double SouthWestLongitude)
{
    SetColdBox(SouthWestLatitude, SouthWestLongitude, NorthEastLatitude, NorthEastLongitude);
}

// An equal value returns without Update. Set the box before enabling, since enabling needs extent
// on both axes.
void TQVShapeMarker::setfitBounds(bool value)
{
    if (value == FFitBounds)
        return;
    // A box of no extent cannot carry a picture.
    if (value && (NorthEastLatitude() == SouthWestLatitude() || NorthEastLongitude() == SouthWestLongitude()))
        return;
    FFitBounds = value;
    Update();
}

// A changed origin always creates the rare block. A non-zero origin stops TakePicture from sizing
// that axis from the picture, and stops DrawPicture from scaling the turned copy.
void TQVShapeMarker::setOriginX(int32_t value)
{
    if (value == OriginX())
        return;
    Rare().OriginX = value;
    Update();
}

void TQVShapeMarker::setOriginY(int32_t value)
{
    if (value == OriginY())
        return;
    Rare().OriginY = value;
    Update();
}

void TQVShapeMarker::setClusterable(bool value)
{
    if (value == FClusterable)
        return;
    FClusterable = value;
    Update();
}

// The name is kept while the picture goes, so the next DrawPicture sees a named marker with a null
// picture and calls setfilename again.
void TQVShapeMarker::FreeTempCache()
{
    if (FRare) {
        FRare->Bitmap = QImage();
        FRare->BufAngle = 777; // an angle no marker takes
    }
    FPicture = TQVMarkerPicture(filename(), QImage());
}

void TQVShapeMarker::SaveStyle()
{
    SaveBaseStyle();
    SavedLook()->Graphic = filename();
}

// A saved name of "hide" hides the marker instead of loading; any other name, including an empty
// one, goes through setfilename.
void TQVShapeMarker::RestoreStyle()
{
    if (!SavedLook())
        return;
    RestoreBaseStyle();
    const QString graphic = SavedLook()->Graphic;
    if (graphic == QLatin1String("hide"))
        setVisible(false);
    else
        setfilename(graphic);
}

// Edges count as inside. Example: FLeft 100, FTop 50 and a 32 x 32 box from offset 0 make x
// 100..132 and y 50..82 hit; FXHover and FYHover get the offset inside the marker. The box keeps
// its size when FW changes later.
bool TQVShapeMarker::IsHover(int32_t iX, int32_t iY)
{
    if (FHitX == -1) {
        // The hit box is fixed at the first test.
        FHitX = 0;
        FHitY = 0;
        FHitW = FW;
        FHitH = FH;
    }
    if (iX < FLeft + FHitX || iX > FLeft + FHitX + FHitW || iY < FTop + FHitY || iY > FTop + FHitY + FHitH)
        return false;
    FXHover = iX - FLeft;
    FYHover = iY - FTop;
    return true;
}

// isMoving is ignored. Without fit bounds the base test decides. With it, the geo box and the view
// overlap, borders touching counts as shown, and no world means not shown.
bool TQVShapeMarker::ShowOnMap(bool)
{
    if (!FFitBounds)
        return TQVShape::ShowOnMap(false);
    const TQVWorldInfo* w = FWorldInfo;
    if (!w)
        return false;
    const TQVGeoBounds& box = GeoBox();
    return box.NorthEastLatitude() >= w->SouthWestLatitude() && box.SouthWestLatitude() <= w->NorthEastLatitude()
        && box.NorthEastLongitude() >= w->SouthWestLongitude() && box.SouthWestLongitude() <= w->NorthEastLongitude();
}

// With fit bounds, the rect spans the box's north-west and south-east corners as projected, so FW
// and FH follow the zoom. Opacity 0..100 becomes a fraction for the picture only and is reset to 1
// afterwards. The handler is copied before the call, so a handler that replaces OnAfterDraw does
// not destroy the function being run.
void TQVShapeMarker::Draw()
{
    if (!FParentList || !FWorldInfo)
        return;
    TQVCanvas* canvas = Canvas();
    if (!canvas)
        return;
    if (FFitBounds) {
        int32_t x2 = 0, y2 = 0;
        const TQVGeoBounds& box = GeoBox();
        FWorldInfo->LatLngToXY(box.NorthEastLatitude(), box.SouthWestLongitude(), FX, FY);
        FWorldInfo->LatLngToXY(box.SouthWestLatitude(), box.NorthEastLongitude(), x2, y2);
        FW = std::abs(x2 - FX);
        FH = std::abs(y2 - FY);
        FLeft = FX;
        FTop = FY;
    }
    TRect R { FLeft, FTop, FLeft + getWidth(), FTop + getHeight() };
    canvas->setOpacity(FOpacity / 100.0f);
    try {
        DrawPicture(canvas);
    } catch (const std::exception& e) {
        // A picture that fails to draw is skipped; the hook still runs.
        WarnLimited(lcShapes(), QStringLiteral("marker picture not drawn"), NameForLog(filename()),
            QString::fromUtf8(e.what()));
    }
    canvas->setOpacity(1);
    if (OnAfterDraw) {
        auto handler = OnAfterDraw;
        handler(canvas, R, this);
    }
}

// Three cases, in order. A named marker with no picture asks for it and draws nothing this pass. A
// picture the cache has let go is asked for again while the default point shows. Otherwise the
// picture is drawn straight or turned.
void TQVShapeMarker::DrawPicture(TQVCanvas* canvas)
{
    if (Graphic().isNull() && !filename().isEmpty()) {
        setfilename(filename()); // asked again; drawn from the next paint on
        return;
    }
    // The set is looked up only when the cache let some picture go since
    // this marker last checked: a frame of markers skips the walk up.
    TQVShapeSetHost* set = nullptr;
    if (!Graphic().isNull() && FCheckedRemovals != PictureRemovals() && !filename().isEmpty()
        && (set = SetHost()) != nullptr && !set->isValidGraphic(filename(), PictureMaxSide())) {
        // The cache let the picture go: ask again and show the default point
        // meanwhile, keeping the marker's own size and anchors.
        FPicture = TQVMarkerPicture(filename(), QImage());
        setfilename(filename());
        const int32_t w = FW, h = FH, ax = FXAnchor, ay = FYAnchor, x = FX, y = FY, l = FLeft, t = FTop;
        DrawDefaultPoint();
        FW = w, FH = h, FXAnchor = ax, FYAnchor = ay, FX = x, FY = y, FLeft = l, FTop = t;
        return;
    }
    const QImage& graphic = Graphic();
    if (graphic.isNull()) {
        DrawDefaultPoint();
        return;
    }
    // Recorded only after the picture has passed the check above.
    FCheckedRemovals = PictureRemovals();
    const bool mapTurned = FRotation && FWorldInfo->RotationAngle() != 0;
    const float opacity = FOpacity / 100.0f;
    // No turn of either kind: the picture is drawn as is, stretched over the box or placed with
    // its origin.
    if (FAngle == 0 && !mapTurned) {
        if (FFitBounds) {
            if (canvas->BeginUpdate()) {
                canvas->Canvas().DrawBitmap(graphic, QRectF(0, 0, graphic.width(), graphic.height()),
                    QRectF(FLeft, FTop, FW, FH), opacity, false);
                canvas->EndUpdate();
            }
        } else {
            canvas->Draw(FLeft, FTop, graphic, getWidth(), getHeight(), OriginX(), OriginY());
        }
        return;
    }
    // The turned copy is kept for its angle (the map's turn included).
    const double turn = mapTurned ? Round(FWorldInfo->RotationAngle() - FAngle) : -FAngle;
    TQVMarkerRare& rare = Rare();
    QImage& turned = rare.Bitmap;
    // The copy is redone only when it is empty or the angle differs; RotateCount counts each redo.
    if (turned.isNull() || turn != rare.BufAngle) {
        // The picture is scaled before turning only when no origin is set; the 1-pixel minimum
        // avoids a zero-size image.
        const QImage scaled
            = (FW != graphic.width() || FH != graphic.height()) && rare.OriginX == 0 && rare.OriginY == 0
            ? graphic.scaled(std::max(FW, 1), std::max(FH, 1), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : graphic;
        turned = scaled.transformed(QTransform().rotate(turn), Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        rare.BufAngle = turn;
        ++rare.RotateCount;
    }
    if (FFitBounds) {
        if (canvas->BeginUpdate()) {
            canvas->Canvas().DrawBitmap(
                turned, QRectF(0, 0, turned.width(), turned.height()), QRectF(FLeft, FTop, FW, FH), opacity, false);
            canvas->EndUpdate();
        }
    } else {
        // The turned copy is drawn at its own size: a 32 x 32 picture at 45 degrees becomes about
        // 45 pixels square.
        canvas->Draw(FLeft, FTop, turned, turned.width(), turned.height(), rare.OriginX, rare.OriginY);
    }
}
