// Helpers of the map control tests: a control that exposes its state, a
// loopback tile host for every built-in service, and the thread count.
#pragma once

#include "LoopbackServer.h"
#include "TestSupport.h"
#include "qvHttp.h"
#include "uqvMapUtil.h"
#include "uqvNativeMapControl.h"
#include "uqvNativeTileServer.h"

#include <QDir>
#include <memory>

// The control with its internals readable by the tests.
class TTestMap : public RAVEvezorOvo {
public:
    using RAVEvezorOvo::RAVEvezorOvo;

    // Shows the control at the given size and waits for its first paint.
    bool ShowAndPaint(int w = 640, int h = 480)
    {
        SetSize(w, h);
        show();
        return PumpUntil([this] { return !FFirstPaint; });
    }

    int32_t MapActive() const { return FMapActive; }
    int32_t DoRepaint() const { return FDoRepaint; }
    bool LimitBoxFlag() const { return Flag_LimitBox; }
    int32_t CopyrightFontSize() const { return FCopyrightFont.pixelSize(); }
    TNativeMapServer* MapServer() const { return FMapServer.get(); }
    TNativeMapServer* LowMapServer() const { return FLowMapServer.get(); }
    TThreadedTimer* MainTimer() const { return FThreadedTimer.get(); }
    TThreadedTimer* PumpTimer() const { return FThreadedPumpRotation.get(); }
    int32_t LowZoom() const { return FLowZoom; }
    int32_t LowTileSize() const { return FLowTileSize; }
    TMapAnimation MapAnimation() const { return FMapAnimation; }
    int32_t HalfWidth() const { return FAlfWidth; }
    int32_t HalfHeight() const { return FAlfHeight; }
    void CallZoomAround(const TLatLng& at, int32_t newZoom) { ZoomAround(at, newZoom); }
};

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
