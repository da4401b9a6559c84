// Tile hosts from the environment: every tile-host setting and the Bing REST
// host may be replaced at start-up, as the service keys are, so a deployment
// (or a run against a local tile server) needs no rebuild.
#include "uqvBingRest.h"
#include "uqvNativeTileServer.h"

#include "qvLog.h"

#include <QtGlobal>
#include <array>
#include <cstdio>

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

// The value of a set variable as a host, or empty (with one line on standard
// error) when it is empty or not an http or https address. Trailing slashes
// go: the URL builders add their own.
QString HostFromVariable(const char* name)
{
    QString value = qEnvironmentVariable(name).trimmed();
    if (value.isEmpty()) {
        // Standard error as well as the log: a deployment's start-up
        // script sees the line without any logging rule switched on.
        std::fprintf(stderr, "%s is empty: the default host stays\n", name);
        qCWarning(lcTiles, "%s is empty: the default host stays", name);
        return QString();
    }
    while (value.endsWith(QLatin1Char('/')))
        value.chop(1);
    qsizetype schemeEnd = -1;
    for (const char* scheme : { "http://", "https://" }) {
        if (value.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            schemeEnd = qsizetype(qstrlen(scheme));
    }
    bool clean = schemeEnd > 0 && value.size() > schemeEnd;
    for (const QChar c : value)
        clean = clean && !c.isSpace() && c.unicode() >= 0x20 && c.unicode() != 0x7F;
    if (!clean) {
        // The value itself is not echoed: it may hold anything, line breaks included.
        std::fprintf(stderr, "%s is not an http or https address: the default host stays\n", name);
        qCWarning(lcTiles, "%s is not an http or https address: the default host stays", name);
        return QString();
    }
    return value;
}

} // namespace

void ApplyTileHostEnvironment()
{
    for (const TTileHostVariable& variable : TileHostVariables) {
        if (!qEnvironmentVariableIsSet(variable.Name))
            continue;
        const QString host = HostFromVariable(variable.Name);
        if (!host.isEmpty())
            setTileHostSetting(variable.Host, host);
    }
    if (qEnvironmentVariableIsSet(BingRestHostVariable)) {
        const QString host = HostFromVariable(BingRestHostVariable);
        if (!host.isEmpty())
            setBingRestHost(host);
    }
}
