// Key words of the shared enumerations, as the text formats, style sheets
// and service requests write them. Readers compare ignoring ASCII case.
#include "uqvMapUtil_text.h"

namespace {

// Indexed by TTileServer. "osm" stands for every value without a word of its
// own, so those values read back as tsOSM.
const char* const TileServerWords[TileServerCount] = { "osm", "openmapquest", "openmapquestsat", "cloudmade", "osm",
    "opencyclemap", "opnv", "ArcGisWorldTopoMap", "ArcGisWorldStreetMap", "ArcGisWorldImagery", "BingRoad",
    "BingAerial", "BingAerialLabels", "osm", "Custom", "HereNormal", "HereTerrain", "HereMobile", "HereHiRes",
    "HereTransit", "HereTraffic", "HereFlow", "HereTruck", "HereTruckTransparent", "HereHybrid", "HereSatellite",
    "HereReducedNight", "HereNormalNight", "HereXBNormalNight", "osm", "osm", "osm", "VectorMapZen" };

const char* const POIShapeWords[]
    = { "poiEllipse", "poiStar", "poiRect", "poiTriangle", "poiOwnerDraw", "poiHexagon", "poiDiamond", "poiText" };

const char* const RouteTypeWords[] = { "fastest", "shortest", "pedestrian", "bicycle" };

} // namespace

QString TileServerToString(TTileServer value)
{
    const int i = static_cast<int>(value);
    return QLatin1String(i < TileServerCount ? TileServerWords[i] : "osm");
}

TTileServer StringToTileServer(const QString& text)
{
    for (int i = 0; i < TileServerCount; ++i) {
        if (SameTextAscii(text, QLatin1String(TileServerWords[i])))
            return i == tsNone ? tsOSM : static_cast<TTileServer>(i);
    }
    return tsOSM;
}

QString POIShapeToString(TPOIShape value)
{
    const auto i = static_cast<size_t>(value);
    return QLatin1String(i < std::size(POIShapeWords) ? POIShapeWords[i] : "poiEllipse");
}

TPOIShape StringToPOIShape(const QString& text)
{
    for (size_t i = 0; i < std::size(POIShapeWords); ++i) {
        if (SameTextAscii(text, QLatin1String(POIShapeWords[i])))
            return static_cast<TPOIShape>(i);
    }
    return poiEllipse;
}

QString POIUnitToString(TPOIUnit value) { return value == puMeter ? QStringLiteral("meter") : QStringLiteral("pixel"); }

TPOIUnit StringToPOIUnit(const QString& text)
{
    return SameTextAscii(text, QStringLiteral("meter")) ? puMeter : puPixel;
}

QString MQRouteTypeToString(TMQRouteType value)
{
    const auto i = static_cast<size_t>(value);
    return QLatin1String(i < std::size(RouteTypeWords) ? RouteTypeWords[i] : "fastest");
}
