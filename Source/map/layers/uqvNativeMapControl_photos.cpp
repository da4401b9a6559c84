// The photo layer, and the map control's properties that create it on first
// use.
#include "uqvNativeMapControl_photos.h"

#include "qvLog.h"
#include "qvThreads.h"
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_styles.h"

namespace {
const QString PanoramioGroupName = QStringLiteral("_panoramio_");
// Photo markers stay visible at every zoom, whatever the rest of the style
// sheet says.
const QString PanoramioStyleRule = QStringLiteral("#_panoramio_.marker [zoom *] {visible:true;}");
} // namespace

// ------------------------------------------------------------ the layer

TQVNativePanoramioLayer::TQVNativePanoramioLayer(TNativeMapControl* map, const QString& name)
    : TQVNativeLayer(map, name)
    , FPanoramio(std::make_unique<TQVNativePanoramio>())
{
    FPanoramio->OnPanoramio = [this](TObject* sender) { AddPhotos(sender); };
    if (!FShapes)
        return;
    // Photos come from the service again at each visit: never saved.
    FShapes->setSerialize(false);
    FShapes->setZIndex(-1);
    FShapes->setClickable(true);
}

// The client goes first: a search on its way delivers nothing afterwards.
TQVNativePanoramioLayer::~TQVNativePanoramioLayer() { FPanoramio.reset(); }

void TQVNativePanoramioLayer::setVisible(bool value)
{
    TQVNativeLayer::setVisible(value);
    doMapEndMove(FMap);
}

void TQVNativePanoramioLayer::doMapEndMove(TObject* Sender)
{
    if (FMap && FShapes && FShapes->Visible()) {
        const TQVWorldInfo* world = FMap->WorldInfo();
        FLastPanoramioSearch = GetTickCountMs();
        FPanoramio->setLatSW(world->SouthWestLatitude());
        FPanoramio->setLngSW(world->SouthWestLongitude());
        FPanoramio->setLatNE(world->NorthEastLatitude());
        FPanoramio->setLngNE(world->NorthEastLongitude());
        FPanoramio->Search();
    }
    TQVNativeLayer::doMapEndMove(Sender);
}

// Only photo markers report; the base click event is not fired.
void TQVNativePanoramioLayer::doShapeClick(TObject* Sender)
{
    auto* shape = dynamic_cast<TQVShape*>(Sender);
    if (!shape || !OnPanoramioClick)
        return;
    auto* item = dynamic_cast<TQVPanoramioItem*>(shape->Item());
    if (!item)
        return;
    const TOnPanoramioClick handler = OnPanoramioClick;
    handler(FMap, shape, item->OwnerId, item->OwnerName, item->PhotoId, item->PhotoDate, item->PhotoTitle,
        item->PhotoUrl, item->HtmlCopyright);
}

// The pictures were chosen for the old resolution: the next search brings
// them at the new one.
void TQVNativePanoramioLayer::doHiResChange(TObject*) { Clear(); }

void TQVNativePanoramioLayer::AddPhotos(TObject*)
{
    if (!FMap || !FShapes)
        return;
    const TQVNativePanoramio& photos = *FPanoramio;
    const bool hiRes = FMap->WorldInfo()->Scale() > 1;
    const TQVPanoramioImageSize size = hiRes ? pimSquare : pimMini_square;
    const int32_t anchor = hiRes ? HiResAnchor : LowResAnchor;
    {
        TNativeMapControl::TGroupsLock lock(*FMap);
        TQVShapesUpdate update(FShapes);
        for (int32_t i = 0; i < photos.count(); ++i) {
            const double lng = photos.getLongitude(i);
            const double lat = photos.getLatitude(i);
            if (lng == -77 || lat == -77)
                continue;
            // A photo without a usable picture (the client drops addresses
            // that are not http or https) gets no marker: an empty picture
            // name would also make every later such photo its duplicate.
            const QString picture = photos.PhotoSize(i, size);
            if (picture.isEmpty() || FShapes->Markers()->IndexOfFilename(picture) >= 0)
                continue;
            auto* marker = dynamic_cast<TQVShapeMarker*>(FMap->Add(nsMarker, lat, lng, FShapes->Name()));
            if (!marker)
                continue;
            auto item = std::make_unique<TQVPanoramioItem>();
            item->OwnerId = photos.getOwnerId(i);
            item->OwnerName = photos.getOwnerName(i);
            item->PhotoDate = photos.getPhotoDate(i);
            item->PhotoId = photos.getPhotoId(i);
            item->PhotoTitle = photos.getPhotoTitle(i);
            item->Longitude = lng;
            item->Latitude = lat;
            item->PhotoUrl = photos.getPhotoUrl(i);
            item->HtmlCopyright = photos.HtmlCopyright(i);
            marker->setColor(MarkerColor);
            // Shown as a square thumbnail: decoded at that size, whatever
            // size the host sends.
            marker->setPictureMaxSide(2 * anchor);
            // The name came in the service's answer: only a web address is taken.
            marker->setRemoteFilename(picture);
            marker->setRotation(FRotation);
            marker->setHint(item->PhotoTitle);
            marker->setOwnItem(true);
            marker->setItem(item.release());
            marker->setXAnchor(anchor);
            marker->setYAnchor(anchor);
        }
    }
    if (auto handler = OnPanoramio; handler && Visible())
        handler(this);
}

// ------------------------------------------------------------ map properties

TQVNativePanoramioLayer* TNativeMapControl::PanoramioLayerMade()
{
    if (!FNativePanoramioLayer) {
        FNativePanoramioLayer = std::make_unique<TQVNativePanoramioLayer>(this, PanoramioGroupName);
        FNativePanoramioLayer->OnPanoramioClick = [this](TObject* sender, TQVShape* item, const QString& ownerId,
                                                      const QString& ownerName, const QString& photoId,
                                                      const QString& photoDate, const QString& photoTitle,
                                                      const QString& photoUrl, const QString& copyright) {
            PanoramioClickRelay(sender, item, ownerId, ownerName, photoId, photoDate, photoTitle, photoUrl, copyright);
        };
        FNativePanoramioLayer->OnPanoramio = FOnPanoramio;
    }
    return FNativePanoramioLayer.get();
}

TQVShapes* TNativeMapControl::PanoramioShapes() { return PanoramioLayerMade()->Shapes(); }

void TNativeMapControl::setPanoramioLayer(bool value)
{
    FPanoramioLayer = value;
    if (value)
        PanoramioLayerMade();
    if (FNativePanoramioLayer)
        FNativePanoramioLayer->setVisible(value);
}

void TNativeMapControl::setRotationPanoramioLayer(bool value)
{
    FRotationPanoramioLayer = value;
    if (!FNativePanoramioLayer) {
        PanoramioLayerMade();
        // Appended on a line of its own, so the sheet's text still reads
        // one rule a line when it is saved.
        if (TQVCartoStyles* styles = Styles()) {
            QString rules = styles->Rules();
            if (!rules.isEmpty() && !rules.endsWith(QLatin1Char('\n')))
                rules += QStringLiteral("\r\n");
            styles->setRules(rules + PanoramioStyleRule + QStringLiteral("\r\n"));
        }
    }
    FNativePanoramioLayer->setRotation(value);
}
