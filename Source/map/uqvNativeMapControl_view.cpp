// Map control: the view. Centre, bounds, zoom and scale factor, fitting
// boxes, projection hooks, tile services and the URL form of the view.
//
// Zoom debounce: a zoom change asked by ZoomAround (the wheel, a double
// click or tap, the end of a pinch) within 100 ms of the last accepted change
// is dropped, so a burst of wheel notches moves one level at a time.
// Programmatic writes of Zoom (settings, fitBounds, Bounds, the end of a zoom
// animation) are always taken: a program that sets MinZoom and then Zoom in a
// row gets both, and the box-fitting loops reach their level at once instead
// of waiting 100 ms per level.
#include "uqvNativeMapControl.h"

#include "uqvMapUtil.h"
#include "uqvNativeTileServer.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr uint32_t ZoomDebounceMs = 100;
constexpr double WorldMaxLatitude = 85.05112878;

// The box's four corners all lie in the view bounds (edges included).
bool BoxInView(const TQVWorldInfo& w, double NELat, double NELng, double SWLat, double SWLng)
{
    return w.ContainsLatLng(NELat, NELng) && w.ContainsLatLng(NELat, SWLng) && w.ContainsLatLng(SWLat, NELng)
        && w.ContainsLatLng(SWLat, SWLng);
}
} // namespace

// ---------------------------------------------------------------- centre

void TNativeMapControl::setCenter(double Lat, double Lng)
{
    FNewCenter = { Lng, Lat };
    SetCenterLatLng(FNewCenter);
}

void TNativeMapControl::SetCenterLatLng(const TLatLng& value)
{
    if (inPaint)
        return;
    // A position that is not a number is ignored; one outside the Web
    // Mercator world is brought to its edge (the projection has no pixel for
    // it, and would put the view at the world's corner).
    if (!std::isfinite(value.Lat) || !std::isfinite(value.Lng))
        return;
    TLatLng pos { std::clamp(value.Lng, -180.0, 180.0), std::clamp(value.Lat, -WorldMaxLatitude, WorldMaxLatitude) };

    auto finish = [this]() {
        FinSetCenter = false;
        if (FZoom > FLowZoom)
            FLowStartXY = LowTileOrigin(FLowZoom);
        ++FDoRepaint;
        if (!FMouseDown)
            NotifyObservers(QV_MAP_MOVE, nullptr);
        if (OnMapMove && Shapes())
            OnMapMove(this, FLatitude, Flongitude);
    };

    try {
        if (FinSetCenter) {
            // A centre change is under way; before the first paint the
            // centre is only stored.
            if (FFirstPaint) {
                FLatitude = pos.Lat;
                Flongitude = pos.Lng;
                FDoRepaint = 0;
            }
        } else {
            FinSetCenter = true;
            FLatitude = pos.Lat;
            Flongitude = pos.Lng;
            int64_t wx = 0;
            int64_t wy = 0;
            FWorldInfo->LatLngToWorldXY(FLatitude, Flongitude, wx, wy);
            FX = Round(double(FAlfWidth) - double(wx));
            FY = Round(double(FAlfHeight) - double(wy));
            if (FShapesGroup) {
                if (FLastAction != laZoomPlus && FLastAction != laZoomAnim)
                    FLastAction = laPan;
                FBackgroundComplete = false;
                if (FX > 0)
                    FWorldInfo->setleft(-FX);
                if (FY > 0)
                    FWorldInfo->settop(-FY);
                UpdateBounds(true);
            }
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

// The centre now: read back from the middle of the screen once the view was
// placed (first paint); before that the screen holds no view yet and the
// stored centre is the one to keep.
static TLatLng CurrentCentre(TNativeMapControl& map, bool placed, int32_t x, int32_t y)
{
    return placed ? map.FromXYToLatLng(x, y) : map.Center();
}

void TNativeMapControl::setLatitude(double value)
{
    TLatLng c = CurrentCentre(*this, !FFirstPaint, FAlfWidth, FAlfHeight);
    c.Lat = value;
    SetCenterLatLng(c);
}

void TNativeMapControl::setLongitude(double value)
{
    TLatLng c = CurrentCentre(*this, !FFirstPaint, FAlfWidth, FAlfHeight);
    c.Lng = value;
    SetCenterLatLng(c);
}

TLatLng TNativeMapControl::FromXYToLatLng(int32_t x, int32_t y)
{
    int64_t world = int64_t(FTileSize) << FZoom;
    int64_t wx = std::clamp<int64_t>(int64_t(x) - FX, 0, world);
    int64_t wy = std::clamp<int64_t>(int64_t(y) - FY, 0, world);
    double lat = 0;
    double lng = 0;
    FWorldInfo->WorldXYToLatLng(wx, wy, lat, lng);
    if (lat > _max_Latitude) {
        lat = _max_Latitude;
        Flag_LimitBox = true;
    } else if (lat < _min_Latitude) {
        lat = _min_Latitude;
        Flag_LimitBox = true;
    }
    if (lng > _max_longitude) {
        lng = _max_longitude;
        Flag_LimitBox = true;
    } else if (lng < _min_longitude) {
        lng = _min_longitude;
        Flag_LimitBox = true;
    }
    return { lng, lat };
}

void TNativeMapControl::UpdateBounds(bool EndOfMove)
{
    Flag_LimitBox = false;
    TQVWorldInfo& w = *FWorldInfo;
    TLatLng ne = w.Width() != w.TrueWidth() ? FromXYToLatLng(w.Width() - w.DeltaWidth(), w.DeltaHeight())
                                            : FromXYToLatLng(w.Width(), 0);
    TLatLng sw = w.Height() != w.TrueHeight() ? FromXYToLatLng(w.DeltaWidth(), w.Height() - w.DeltaHeight())
                                              : FromXYToLatLng(0, w.Height());
    w.setNorthEastLatitude(ne.Lat);
    w.setNorthEastLongitude(ne.Lng);
    w.setSouthWestLatitude(sw.Lat);
    w.setSouthWestLongitude(sw.Lng);
    w.setleft(-int64_t(FX));
    w.settop(-int64_t(FY));
    bool clamped = Flag_LimitBox;
    if (!CanDraw() || !FShapesGroup || FShapesGroup->isBeginUpdate())
        return;
    NotifyObservers(QV_MAP_BOUNDS, nullptr);
    if (EndOfMove) {
        NotifyObservers(QV_MAP_ENDMOVE, nullptr);
        FShapesGroup->MapEndMove();
    }
    if (FNotify)
        FNotify->NotifyMessage(QV_NOTIFY_BOUNDS, nullptr, nullptr);
    if (clamped) {
        SetCenterLatLng({ (_min_longitude + _max_longitude) / 2, (_min_Latitude + _max_Latitude) / 2 });
        if (FNotify)
            FNotify->NotifyMessage(QV_NOTIFY_FITBOUNDS, nullptr, nullptr);
        if (OnOutOfBounds)
            OnOutOfBounds(this);
    }
}

TPoint TNativeMapControl::WorldLeftTop() const
{
    return { int32_t(std::clamp<int64_t>(FWorldInfo->left(), INT32_MIN, INT32_MAX)),
        int32_t(std::clamp<int64_t>(FWorldInfo->top(), INT32_MIN, INT32_MAX)) };
}

void TNativeMapControl::setWorldLeftTop(TPoint value)
{
    double oldLat = FLatitude;
    double oldLng = Flongitude;
    FX = value.X == INT32_MIN ? INT32_MAX : -value.X;
    FY = value.Y == INT32_MIN ? INT32_MAX : -value.Y;
    double lat = 0;
    double lng = 0;
    FWorldInfo->WorldXYToLatLng(int64_t(value.X) + FAlfWidth, int64_t(value.Y) + FAlfHeight, lat, lng);
    FLatitude = lat;
    Flongitude = lng;
    FDisplayMapTiles->Clear();
    if (!inPaint)
        setCenter(lat, lng);
    if (Flag_LimitBox || FX > 0) {
        FLatitude = oldLat;
        Flongitude = oldLng;
    } else if (CanDraw()) {
        ++FDoRepaint;
    }
    NotifyObservers(QV_MAP_MOVE, nullptr);
    if (OnMapMove)
        OnMapMove(this, FLatitude, Flongitude);
}

void TNativeMapControl::setProjection(TOnProjectionLatLngToXY LatLngToXY, TOnProjectionXYToLatLng XYToLatLng)
{
    FWorldInfo->setOnProjectionLatLngToXY(std::move(LatLngToXY));
    FWorldInfo->setOnProjectionXYToLatLng(std::move(XYToLatLng));
    int64_t wx = 0;
    int64_t wy = 0;
    FWorldInfo->LatLngToWorldXY(FLatitude, Flongitude, wx, wy);
    setWorldLeftTop({ int32_t(std::clamp<int64_t>(wx - FAlfWidth, INT32_MIN + 1, INT32_MAX)),
        int32_t(std::clamp<int64_t>(wy - FAlfHeight, INT32_MIN + 1, INT32_MAX)) });
}

void TNativeMapControl::MoveCenterTowards(double Lat, double Lng)
{
    if (FShapesGroup)
        FShapesGroup->isMoving = true;
    double latExtent = FWorldInfo->NorthEastLatitude() - FWorldInfo->SouthWestLatitude();
    double lngExtent = FWorldInfo->NorthEastLongitude() - FWorldInfo->SouthWestLongitude();
    if (std::fabs(Lat - FLatitude) < latExtent && std::fabs(Lng - Flongitude) < lngExtent)
        setCenter(FLatitude + (Lat - FLatitude) / 10, Flongitude + (Lng - Flongitude) / 10);
    else
        setCenter(Lat, Lng);
}

void TNativeMapControl::PanTo(double Lat, double Lng)
{
    if (Lat == FLatitude && Lng == Flongitude)
        return;
    if (!std::isfinite(Lat) || !std::isfinite(Lng))
        return;
    EndAnimation();
    int64_t cx = 0, cy = 0, tx = 0, ty = 0;
    FWorldInfo->LatLngToWorldXY(FLatitude, Flongitude, cx, cy);
    FWorldInfo->LatLngToWorldXY(
        std::clamp(Lat, -WorldMaxLatitude, WorldMaxLatitude), std::clamp(Lng, -180.0, 180.0), tx, ty);
    if (std::llabs(tx - cx) <= _Width && std::llabs(ty - cy) <= _Height)
        StartPanAnimation(Lat, Lng);
    else
        setCenter(Lat, Lng);
}

// ------------------------------------------------------------------ zoom

void TNativeMapControl::setZoom(int32_t value)
{
    uint8_t v = uint8_t(std::clamp(value, 0, 255));
    if (v == FZoom) {
        FMapAnimation = maNone;
        return;
    }
    uint32_t now = GetTickCountMs();
    if (FInZoomAround && now - FZoomTime < ZoomDebounceMs)
        return;
    FZoomTime = now;
    TLatLng center = Center();

    if (CanDraw() && FZoomEffect && FAutorizeZoomAnim && !FBeginGesture) {
        if (v >= FMinZoom && v <= FMaxZoom && FMapAnimation != maZoom && FInZoomAround) {
            StartZoomAnimation(v);
            return;
        }
        setTileSize(FZoomAnimFromSize);
    }

    FAutorizeZoomAnim = false;
    // The range's minimum wins when a caller set MinZoom above MaxZoom.
    uint8_t z = std::max(std::min(v, FMaxZoom), FMinZoom);
    FWorldInfo->setZoom(z);
    if (z == FZoom) {
        FMapAnimation = maNone;
        return;
    }
    FZooming = true;
    if (FMapAnimation == maZoom)
        FLastAction = laZoomAnim;
    else if (z < FZoom)
        FLastAction = laZoomMoins;
    else {
        FLastAction = laZoomPlus;
        FZoomPlus_Animation = true;
    }

    if (FMapServer)
        FMapServer->ClearThread();
    FZoom = z;
    UpdateLowZoom();
    maxOfZoom = 1 << FZoom;
    FZoomChanged = true;

    TLastAction keep = FLastAction;
    SetCenterLatLng(center);
    FLastAction = keep;

    if (CanDraw()) {
        NotifyObservers(QV_MAP_BOUNDS, nullptr);
        if (FNotify)
            FNotify->NotifyMessage(QV_NOTIFY_BOUNDS, nullptr, nullptr);
    }
    if (FShapesGroup) {
        FShapesGroup->MapEndMove();
        FShapesGroup->ZoomChanged();
    }
    NotifyObservers(QV_MAP_ZOOM, nullptr);
    if (CanDraw() && OnChangeMapZoom)
        OnChangeMapZoom(this);
    ++FDoRepaint;
    FMapAnimation = maNone;
}

// Levels above 23 are refused (the world would pass 2^31 pixels).
void TNativeMapControl::setMinZoom(int32_t value)
{
    if (value < 0 || value > 23 || value == FMinZoom)
        return;
    FMinZoom = uint8_t(value);
    FWorldInfo->setMinZoom(FMinZoom);
    if (FZoom < FMinZoom)
        setZoom(FMinZoom);
}

void TNativeMapControl::setMaxZoom(int32_t value)
{
    if (value < 0 || value >= 24 || value == FMaxZoom)
        return;
    FMaxZoom = uint8_t(value);
    FWorldInfo->setMaxZoom(FMaxZoom);
    if (FZoom > FMaxZoom)
        setZoom(FMaxZoom);
}

void TNativeMapControl::setZoomScaleFactor(int32_t value)
{
    int32_t f = std::clamp(value, 0, 99);
    if (f == FZoomScaleFactor)
        return;
    FZoomScaleFactor = TZoomScaleFactor(f);
    if (FShapesGroup)
        FShapesGroup->isMoving = true;
    int32_t s = FMapServer ? FMapServer->TileSize().toInt() : FTileSize;
    setTileSize(s + s * f / 100);
    FWorldInfo->setZoomScaleFactor(f);
    NotifyObservers(QV_MAP_ZOOM, nullptr);
    if (OnChangeMapZoom)
        OnChangeMapZoom(this);
}

void TNativeMapControl::ZoomAround(const TLatLng& LatLngZoom, int32_t NewZoom)
{
    if (FMapAnimation == maZoom || FInZoomAround)
        return;
    FInZoomAround = true;
    FAutorizeZoomAnim = FZoomEffect;
    FLastLatLngZoom = LatLngZoom;
    FZoomLatLng = LatLngZoom;
    TLatLng c = Center();
    if (NewZoom > FZoom && FZoom < FMaxZoom) {
        if (FZoomEffect) {
            FZoomLatLngStart = c;
        } else {
            LockDraw();
            FLastAction = laZoomPlus;
            SetCenterLatLng({ (c.Lng + LatLngZoom.Lng) / 2, (c.Lat + LatLngZoom.Lat) / 2 });
            UnlockDraw();
        }
        setZoom(FZoom + 1);
    } else if (NewZoom < FZoom && FZoom > FMinZoom) {
        if (FZoomEffect) {
            FZoomLatLngStart = c;
        } else {
            FLastAction = laZoomMoins;
            SetCenterLatLng({ c.Lng - (LatLngZoom.Lng - c.Lng), c.Lat - (LatLngZoom.Lat - c.Lat) });
        }
        setZoom(FZoom - 1);
    }
    FInZoomAround = false;
}

void TNativeMapControl::ZoomScaleFactorAround(const TLatLng& LatLngZoom, int32_t NewZoomScaleFactor)
{
    if (NewZoomScaleFactor == FZoomScaleFactor)
        return;
    int32_t f = std::clamp(NewZoomScaleFactor, 0, 99);
    int32_t s = FMapServer ? FMapServer->TileSize().toInt() : FTileSize;
    int32_t n = s + s * f / 100;
    FZoomLatLngStart = Center();
    if (n == FTileSize)
        return;
    double r = double(n) / FTileSize;
    TLatLng start = FZoomLatLngStart;
    TLatLng target;
    if (n > FTileSize)
        target
            = { LatLngZoom.Lng - (LatLngZoom.Lng - start.Lng) / r, LatLngZoom.Lat - (LatLngZoom.Lat - start.Lat) / r };
    else
        target
            = { LatLngZoom.Lng + (start.Lng - LatLngZoom.Lng) / r, LatLngZoom.Lat + (start.Lat - LatLngZoom.Lat) / r };
    SetCenterLatLng(target);
    setZoomScaleFactor(f);
}

// ------------------------------------------------------------ fitting boxes

void TNativeMapControl::fitBounds(double NELat, double NELng, double SWLat, double SWLng)
{
    SetCenterLatLng({ (NELng + SWLng) / 2, (NELat + SWLat) / 2 });
    LockDraw();
    setZoom(FMaxZoom);
    for (;;) {
        if (BoxInView(*FWorldInfo, NELat, NELng, SWLat, SWLng))
            break;
        if (FZoom <= FMinZoom)
            break;
        uint8_t before = FZoom;
        setZoom(FZoom - 1);
        if (FZoom == before || FZoom == FMinZoom || FZoom == 1)
            break;
    }
    UpdateBounds(false);
    UnlockDraw();
    FZooming = false;
    ++FDoRepaint;
    NotifyObservers(QV_MAP_ENDMOVE, nullptr);
    NotifyObservers(QV_MAP_ZOOM, nullptr);
    if (OnChangeMapZoom)
        OnChangeMapZoom(this);
}

void TNativeMapControl::Bounds(double NELat, double NELng, double SWLat, double SWLng)
{
    Lock();
    LockDraw();
    SetCenterLatLng({ (NELng + SWLng) / 2, (NELat + SWLat) / 2 });
    setZoom(FMinZoom);
    while (BoxInView(*FWorldInfo, NELat, NELng, SWLat, SWLng) && FZoom < FMaxZoom) {
        uint8_t before = FZoom;
        setZoom(FZoom + 1);
        if (FZoom == before)
            break;
    }
    UpdateBounds(false);
    UnlockDraw();
    UnLock();
    ++FDoRepaint;
}

void TNativeMapControl::BoundingBox(double NELat, double NELng, double SWLat, double SWLng)
{
    _max_Latitude = NELat;
    _min_Latitude = SWLat;
    _max_longitude = NELng;
    _min_longitude = SWLng;
    TLatLng c = Center();
    Bounds(NELat, NELng, SWLat, SWLng);
    setCenter(c.Lat, c.Lng);
}

void TNativeMapControl::fitBoundsRadius(double dLat, double dLng, double dRadiusKm)
{
    double latMin = 0, lngMin = 0, latMax = 0, lngMax = 0;
    GeoBoundingBox(dLat, dLng, dRadiusKm, latMin, lngMin, latMax, lngMax);
    fitBounds(latMax, lngMax, latMin, lngMin);
}

// ----------------------------------------------------------- tile services

TTileServer TNativeMapControl::TileServer() const { return FMapServer ? FMapServer->TileServer() : FTileServer; }

// A value outside the enumeration is ignored.
void TNativeMapControl::setTileServer(TTileServer value)
{
    if (uint8_t(value) > uint8_t(tsVectorMapZen))
        return;
    FTileServer = value;
    if (!FMapServer)
        return;
    if (FShapesGroup)
        FShapesGroup->ClearFirstDraw();
    if (value != tsNone && value != tsOwnerDraw && value != tsCustom) {
        FWorldInfo->setOnProjectionLatLngToXY(nullptr);
        FWorldInfo->setOnProjectionXYToLatLng(nullptr);
    }
    FMapServer->SetTileServer(value);
    TTileServerInfo& info = FMapServer->TileServerInfo();
    if (info.TileFormat() != stGeoJSON) {
        FLowMapServer->SetTileServer(value);
        FLowBaseTile = FLowMapServer->TileSize().toInt();
    } else {
        FLowMapServer->SetTileServer(tsNone);
    }
    setTilePPI(FHiRes ? 320 : 72);
    // The maximum first: a zoom above the new range comes down before the
    // minimum lifts one below it.
    setMaxZoom(info.MaxZoom);
    setMinZoom(info.MinZoom);
    FBackgroundComplete = false;
    FDisplayMapTiles->Clear();
    MeasureCopyright(info.CopyRight);
    Resize();
    Valide_Map = false;
    Repaint();
    NotifyObservers(QV_MAP_TILESERVER, nullptr);
}

TTileServer TNativeMapControl::LowTileServer() const { return FLowMapServer ? FLowMapServer->TileServer() : tsOSM; }

void TNativeMapControl::setLowTileServer(TTileServer value)
{
    if (uint8_t(value) > uint8_t(tsVectorMapZen) || !FLowMapServer)
        return;
    FLowMapServer->SetTileServer(value);
    FLowBaseTile = FLowMapServer->TileSize().toInt();
}

void TNativeMapControl::AddStreamTile(
    const QByteArray& stream, int32_t x, int32_t y, int32_t z, TQVOverlayTileLayer* overlay)
{
    TNativeMapServer* server = overlay ? overlay->Server() : FMapServer.get();
    if (server)
        server->AddToCache(server->TileServer(), x, y, z, stream);
}

void TNativeMapControl::AddStreamLowTile(const QByteArray& stream, int32_t x, int32_t y, int32_t z)
{
    if (FLowMapServer)
        FLowMapServer->AddToCache(FLowMapServer->TileServer(), x, y, z, stream);
}

QString TNativeMapControl::XYZToGeoBaseTile(
    int32_t x, int32_t y, int32_t z, const QString& geoStreamServerURL, int32_t geoTilesPerSuperTile, bool geoSatellite)
{
    return GeoBaseTileUrl(x, y, z, geoStreamServerURL, FTileSize, geoTilesPerSuperTile, geoSatellite);
}

// ------------------------------------------------------------------- Url

QString TNativeMapControl::Url() const
{
    return QStringLiteral("#") + FloatToStrDot(FZoom + FZoomScaleFactor / 100.0) + QStringLiteral("/")
        + FloatToStrFDot(6, FLatitude) + QStringLiteral("/") + FloatToStrFDot(6, Flongitude);
}

void TNativeMapControl::setUrl(const QString& value)
{
    QString text = value.trimmed();
    if (OnBeforeUrl)
        OnBeforeUrl(this, text);
    if (text.isEmpty())
        return;
    if (!text.startsWith(QLatin1Char('#'))) {
        // The desktop's opener takes only http, https and mailto targets.
        ShellOpenURL(text);
        return;
    }
    QString rest = text.mid(1);
    QString zoomText = PopToken(rest, QLatin1Char('/'));
    QString latText = PopToken(rest, QLatin1Char('/'));
    double zoom = StrToFloatDefDot(zoomText, -1);
    double lat = StrToFloatDefDot(latText, -1);
    double lng = StrToFloatDefDot(rest, -1);
    if (!std::isfinite(zoom) || !std::isfinite(lat) || !std::isfinite(lng))
        return;
    int32_t level = Trunc(zoom);
    int32_t scale = Round((zoom - std::trunc(zoom)) * 100);
    if (level == -1 || lat == -1 || lng == -1)
        return;
    setZoom(level);
    SetCenterLatLng({ lng, lat });
    setZoomScaleFactor(scale);
}
