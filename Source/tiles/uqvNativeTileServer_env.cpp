// Tile hosts from the environment: every tile-host setting and the Bing REST
// host may be replaced at start-up, as the service keys are, so a deployment
// (or a run against a local tile server) needs no rebuild.
#include "uqvBingRest.h"
#include "uqvMapUtil_http.h"
#include "uqvNativeTileServer.h"

#include <QtGlobal>
#include <array>

namespace {

struct TTileHostVariable {
    const char* Name;
    TTileHost Host;
};

// One variable per setting; the value has the setting's form: scheme and
// host (optionally a path prefix), "{s}" where a sub-host goes.
constexpr std::array<TTileHostVariable, TileHostCount> TileHostVariables = { {
    { "QV_OSM_HOST", TTileHost::OSM },
    { "QV_MAPQUEST_HOST", TTileHost::MapQuest },
    { "QV_CLOUDMADE_HOST", TTileHost::CloudMade },
    { "QV_OPENCYCLEMAP_HOST", TTileHost::OpenCycleMap },
    { "QV_OPNV_HOST", TTileHost::OPNV },
    { "QV_ARCGIS_HOST", TTileHost::ArcGis },
    { "QV_HERE_HOST", TTileHost::Here },
    { "QV_VECTORMAPZEN_HOST", TTileHost::VectorMapZen },
} };

constexpr const char* BingRestHostVariable = "QV_BING_REST_HOST";

} // namespace

void ApplyTileHostEnvironment()
{
    for (const TTileHostVariable& variable : TileHostVariables) {
        if (!qEnvironmentVariableIsSet(variable.Name))
            continue;
        const QString host = HostFromEnvironment(variable.Name);
        if (!host.isEmpty())
            setTileHostSetting(variable.Host, host);
    }
    if (qEnvironmentVariableIsSet(BingRestHostVariable)) {
        const QString host = HostFromEnvironment(BingRestHostVariable);
        if (!host.isEmpty())
            setBingRestHost(host);
    }
}
