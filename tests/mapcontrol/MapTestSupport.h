// Helpers of the map control tests: the readable control (MapInternals.h), a
// loopback tile host for every built-in service, and the thread count.
#pragma once

#include "LoopbackServer.h"
#include "MapInternals.h"
#include "TestSupport.h"
#include "qvHttp.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeTileServer.h"

#include <QDir>
#include <memory>

// Points every built-in tile host at a loopback server that answers 404, so
// no test ever reaches the network; restores the hosts when it goes.
class TLoopbackTileHosts {
public:
    TLoopbackTileHosts()
    {
        for (int i = 0; i < TileHostCount; ++i)
            setTileHostSetting(TTileHost(i), FServer.BaseUrl());
        // One request served: the server's worker threads exist from now on,
        // so counts of the process's threads taken later are stable.
        HttpGet(FServer.Url(QStringLiteral("/ready")));
        FServer.ClearRequests();
    }
    ~TLoopbackTileHosts() { ResetTileHostSettings(); }
    LoopbackServer& Server() { return FServer; }

private:
    LoopbackServer FServer;
};

// Threads of this process (from /proc).
inline int ThreadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}
