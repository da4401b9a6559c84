// Map control: the properties that reach into the servers, the set of groups
// and the world state, and the service keys.
#include "uqvNativeMapControl.h"
#include "uqvNativeMapControl_offscreen.h"
#include "uqvNativeMapControl_photos.h"

#include "uqvGraphics.h"
#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {
// The HERE application id and code every tile server starts with.
const QString TileServerHereAppId = QStringLiteral("FieldKeyNo7728164KPX");
const QString TileServerHereAppCode = QStringLiteral("Xm4PqW9rTm2XsLc7VbN1Hy");
} // namespace

// ------------------------------------------------------------- events

void TNativeMapControl::setOnShapePathChange(TNotifyEvent value)
{
    // The handler is kept on the control even while there are no groups; the groups get the same
    // value only when FShapesGroup exists, as in the setters that follow.
    FOnShapePathChange = std::move(value);
    if (FShapesGroup)
        FShapesGroup->setOnShapePathChange(FOnShapePathChange);
}

void TNativeMapControl::setOnCloseInfoWindow(TNotifyEvent value)
{
    FOnCloseInfoWindow = std::move(value);
    if (FShapesGroup)
        FShapesGroup->setOnCloseInfoWindow(FOnCloseInfoWindow);
}

void TNativeMapControl::setOnTraffic(TNotifyEvent value)
{
    FOnTraffic = std::move(value);
    if (FShapesGroup)
        FShapesGroup->setOnTraffic(FOnTraffic);
}

void TNativeMapControl::setOnPanoramio(TNotifyEvent value)
{
    FOnPanoramio = std::move(value);
    if (FNativePanoramioLayer)
        FNativePanoramioLayer->OnPanoramio = FOnPanoramio;
}

// Replaces LoadShapesRelay in the set of groups.
void TNativeMapControl::setOnLoadShapes(TOnLoadShapes value)
{
    FOnLoadShapes = std::move(value);
    if (FShapesGroup)
        FShapesGroup->setOnLoadShapes(FOnLoadShapes);
}

void TNativeMapControl::setOnAddShapeToView(TOnAddShapeToView value)
{
    FOnAddShapeToView = std::move(value);
    if (FShapesGroup)
        FShapesGroup->setOnAddShapeToView(FOnAddShapeToView);
}

TOnCreateJSONPoint TNativeMapControl::OnCreateJSONPoint() const
{
    // Without groups an empty handler comes back.
    return FShapesGroup ? FShapesGroup->OnCreateJSONPoint() : TOnCreateJSONPoint();
}

void TNativeMapControl::setOnCreateJSONPoint(TOnCreateJSONPoint value)
{
    // Nothing is kept on the control, so a value set while FShapesGroup is null goes nowhere and
    // the getter still returns an empty handler.
    if (FShapesGroup)
        FShapesGroup->setOnCreateJSONPoint(std::move(value));
}

// ------------------------------------------------------- plain settings

void TNativeMapControl::setDraggable(bool value)
{
    FSettings.Draggable = value;
    if (FShapesGroup)
        FShapesGroup->setMapDraggable(value);
}

void TNativeMapControl::setMaxShapeShowOnMoveMap(int32_t value)
{
    // The settings keep the limit, and the groups get it as their count of shapes to draw.
    FSettings.MaxShapeShowOnMoveMap = value;
    if (FShapesGroup)
        FShapesGroup->setMAxShapesToDraw(value);
}

QString TNativeMapControl::Locale() const { return FShapesGroup ? FShapesGroup->Locale() : QString(); }

void TNativeMapControl::setLocale(const QString& value)
{
    // The locale lives only in the groups: without them this call has no effect and Locale()
    // returns an empty string.
    if (FShapesGroup)
        FShapesGroup->setLocale(value);
}

bool TNativeMapControl::TrafficLayer() const { return FShapesGroup && FShapesGroup->TrafficLayer(); }

void TNativeMapControl::setTrafficLayer(bool value)
{
    // FSettings.Traffic keeps what was written, but the getter reads the groups, so without groups
    // it reports false even after true was set.
    FSettings.Traffic = value;
    if (FShapesGroup)
        FShapesGroup->setTrafficLayer(value);
}

bool TNativeMapControl::SaveEncodedPolyline() const { return FShapesGroup && FShapesGroup->MapSaveEncodedPolyline(); }

void TNativeMapControl::setSaveEncodedPolyline(bool value)
{
    if (FShapesGroup)
        FShapesGroup->setMapSaveEncodedPolyline(value);
}

TQVShape* TNativeMapControl::ShapeBringToFront() const
{
    return FShapesGroup ? FShapesGroup->ShapeBringToFront() : nullptr;
}

void TNativeMapControl::setShapeBringToFront(TQVShape* value)
{
    if (FShapesGroup)
        FShapesGroup->setShapeBringToFront(value);
}

TQVShapes* TNativeMapControl::Shapes() const
{
    if (!FShapesGroup)
        return nullptr;
    // With a master group, the master's shape list is returned, so a secondary view and its master
    // share one collection.
    if (FShapesGroup->MasterGroup())
        return FShapesGroup->MasterGroup()->MasterShapes();
    return FShapesGroup->MasterShapes();
}

// The four bounds are read from FWorldInfo without a null check, so the world state must exist
// before they are read.
double TNativeMapControl::NorthEastLatitude() const { return FWorldInfo->NorthEastLatitude(); }

double TNativeMapControl::NorthEastLongitude() const { return FWorldInfo->NorthEastLongitude(); }

double TNativeMapControl::SouthWestLatitude() const { return FWorldInfo->SouthWestLatitude(); }

double TNativeMapControl::SouthWestLongitude() const { return FWorldInfo->SouthWestLongitude(); }

// ------------------------------------------------------- tile servers

QString TNativeMapControl::CopyrightTile() const
{
    return FMapServer ? FMapServer->TileServerInfo().CopyRight : QString();
}

void TNativeMapControl::setCopyrightTile(const QString& value)
{
    // The text goes into the main server's info, but it is measured even when there is no server.
    if (FMapServer)
        FMapServer->TileServerInfo().CopyRight = value;
    MeasureCopyright(value);
    // Padding is added here and not in MeasureCopyright: a font 12 pixels high gives Height 16,
    // while a direct MeasureCopyright call leaves it at 12.
    FCopyright.Height += 4;
}

void TNativeMapControl::MeasureCopyright(const QString& text)
{
    QFontMetrics fm(FCopyright.Font);
    FCopyright.Width = fm.horizontalAdvance(text);
    FCopyright.Height = fm.height();
}

void TNativeMapControl::setCopyrightColor(TAlphaColor value)
{
    // A repaint is requested only when the colour really changes.
    if (value == FCopyright.Color)
        return;
    FCopyright.Color = value;
    RequestRepaint();
}

// The precharge's settings wake the main tick, which precharges.
void TNativeMapControl::setPrechargingTiles(bool value)
{
    FLow.Precharging = value;
    WakeMainTick();
}

void TNativeMapControl::setPrechargingTilesDelay(uint32_t value)
{
    FLow.PrechargeDelay = value;
    WakeMainTick();
}

bool TNativeMapControl::DirectLoadLocalTile() const { return FMapServer && FMapServer->DirectLoadLocalTile(); }

void TNativeMapControl::setDirectLoadLocalTile(bool value)
{
    // Every server from AllServers gets the value, while the getter reads only the main server.
    for (auto* s : AllServers())
        s->setDirectLoadLocalTile(value);
}

QString TNativeMapControl::LocalCache() const { return FMapServer ? FMapServer->LocalCache() : QString(); }

void TNativeMapControl::setLocalCache(const QString& value)
{
    for (auto* s : AllServers())
        s->setLocalCache(value);
    // The geolocation cache follows the tiles' cache only while it has none of its own.
    if (FGeoLocalise && FGeoLocalise->LocalCache().isEmpty())
        FGeoLocalise->setLocalCache(value);
}

// Without a main server the getter reports 512.
uint16_t TNativeMapControl::TileCacheSize() const { return FMapServer ? FMapServer->CacheSize() : 512; }

// A Word: values below 0 become 0, above 65535 become 65535.
void TNativeMapControl::setTileCacheSize(int32_t value)
{
    // For example, 100000 becomes 65535 and -5 becomes 0.
    uint16_t n = uint16_t(std::clamp(value, 0, 65535));
    if (FMapServer)
        FMapServer->setCacheSize(n);
    // The low-resolution server gets a third by integer division, so 512 gives 170; overlay
    // servers get the full size.
    if (FLowMapServer)
        FLowMapServer->setCacheSize(uint16_t(n / 3));
    for (const auto& o : FOverlays)
        if (o->Server())
            o->Server()->setCacheSize(n);
}

TTileServerInfo* TNativeMapControl::TileServerInfo() const
{
    return FMapServer ? &FMapServer->TileServerInfo() : nullptr;
}

TTileServerInfo* TNativeMapControl::LowTileServerInfo() const
{
    return FLowMapServer ? &FLowMapServer->TileServerInfo() : nullptr;
}

// Without a main server the getter reports 16.
uint8_t TNativeMapControl::MaxThreadTile() const { return FMapServer ? FMapServer->MaxThreadTile() : 16; }

void TNativeMapControl::setMaxThreadTile(uint8_t value)
{
    // Values below 2 are raised to 2; without a main server nothing is stored.
    if (FMapServer)
        FMapServer->setMaxThreadTile(std::max<uint8_t>(value, 2));
}

// Sizes outside 1 .. the largest bitmap side are ignored: the world state
// divides by the tile size.
void TNativeMapControl::setTileSize(int32_t value)
{
    if (value < 1 || value > QVGraphicsLimits::MaxBitmapSide)
        return;
    // Any size in range is copied into the view, world state and grid, but only 256 and 512 reach
    // the servers as text: 300 changes the drawn tile size while the servers keep their earlier
    // text.
    CopyTileSize(value);
    if (FMapServer && (value == 256 || value == 512)) {
        QString text = QString::number(value);
        FMapServer->setTileSize(text);
        for (const auto& o : FOverlays)
            if (o->Server())
                o->Server()->setTileSize(text);
    }
    {
        // Resize runs under the drawing lock, so the window is rebuilt for the new tile size
        // before the centre is set again through SetCenterLatLng.
        TDrawLock lock(*this);
        Resize();
    }
    SetCenterLatLng(Center());
}

// FView.TileSize is the source; the world state (through the groups when
// they exist) and the tile grid hold copies.
void TNativeMapControl::CopyTileSize(int32_t value)
{
    FView.TileSize = value;
    // Only one of the two paths writes the world state, so it receives the size once.
    if (FShapesGroup)
        FShapesGroup->setTileSize(value);
    else
        FWorldInfo->setTileSize(value);
    FDisplayMapTiles->setTileSize(value);
}

void TNativeMapControl::setTilePPI(int32_t value)
{
    // The value is stored in the view and sent as decimal text to the main server and each overlay
    // server; the low-resolution server is not given it here.
    FView.TilePPI = value;
    QString text = QString::number(value);
    if (FMapServer)
        FMapServer->setPPI(text);
    for (const auto& o : FOverlays)
        if (o->Server())
            o->Server()->setPPI(text);
}

// ------------------------------------------------------------- keys

QString TNativeMapControl::CloudMadKey() const { return DefaultCloudMadeKey.get(); }

void TNativeMapControl::setCloudMadKey(const QString& value)
{
    // An empty key restores the start value instead of clearing the key.
    DefaultCloudMadeKey.set(value.isEmpty() ? DefaultCloudMadeKey.StartValue() : value);
}

QString TNativeMapControl::BingKey() const { return DefaultBingKey.get(); }

void TNativeMapControl::setBingKey(const QString& value)
{
    DefaultBingKey.set(value.isEmpty() ? DefaultBingKey.StartValue() : value);
    // The key is read back after setting, so the servers' Bing REST clients get the value in
    // effect, including the start value when the argument was empty.
    QString key = DefaultBingKey.get();
    for (auto* s : AllServers())
        if (s->BingRest())
            s->BingRest()->setKey(key);
}

QString TNativeMapControl::MapQuestKey() const { return DefaultMapQuestKey.get(); }

void TNativeMapControl::setMapQuestKey(const QString& value)
{
    DefaultMapQuestKey.set(value.isEmpty() ? DefaultMapQuestKey.StartValue() : value);
}

QString TNativeMapControl::HereID() const { return DefaultHereID.get(); }

void TNativeMapControl::setHereID(const QString& value)
{
    // An empty id falls back to the file's HERE constant rather than to DefaultHereID's start
    // value, and the result is pushed to every server.
    QString id = value.isEmpty() ? TileServerHereAppId : value;
    DefaultHereID.set(id);
    for (auto* s : AllServers())
        s->setHereApp_id(id);
}

QString TNativeMapControl::HereCode() const { return DefaultHereCode.get(); }

void TNativeMapControl::setHereCode(const QString& value)
{
    QString code = value.isEmpty() ? TileServerHereAppCode : value;
    DefaultHereCode.set(code);
    for (auto* s : AllServers())
        s->setHereApp_code(code);
}

void TNativeMapControl::setVectorMapZenKey(const QString& value)
{
    // Empty values are stored and passed to the servers as they are, with no fallback.
    FSettings.VectorMapZenKey = value;
    for (auto* s : AllServers())
        s->setVectorMapZenKey(value);
}

void TNativeMapControl::setHereParam(const QString& value)
{
    FSettings.HereParam = value;
    for (auto* s : AllServers())
        s->setHereParam(value);
}

// ------------------------------------------------------------ screenshots

QImage TNativeMapControl::ScreenShot()
{
    int32_t tw = FWorldInfo->TrueWidth();
    int32_t th = FWorldInfo->TrueHeight();
    // The image is rebuilt only when the true size changes; a negative size becomes 0, which gives
    // a null image and an empty result.
    if (FTrueSizeScreenShot.width() != tw || FTrueSizeScreenShot.height() != th)
        FTrueSizeScreenShot = QImage(std::max(tw, 0), std::max(th, 0), QImage::Format_ARGB32_Premultiplied);
    if (FTrueSizeScreenShot.isNull())
        return {};
    FTrueSizeScreenShot.fill(Qt::transparent);
    QPainter p(&FTrueSizeScreenShot);
    // The shown frame is shifted left and up by twice the deltas: a DeltaWidth of 10 moves it 20
    // pixels.
    p.drawImage(QPointF(-2.0 * FWorldInfo->DeltaWidth(), -2.0 * FWorldInfo->DeltaHeight()), ShownFrame());
    p.end();
    return FTrueSizeScreenShot;
}

TQVOffScreenScreenShot* TNativeMapControl::ScreenShots()
{
    // The screenshot helper is made on first use and owned by the control through the unique
    // pointer.
    if (!FQVOffScreenScreenShot)
        FQVOffScreenScreenShot = std::make_unique<TQVOffScreenScreenShot>(this);
    return FQVOffScreenScreenShot.get();
}
