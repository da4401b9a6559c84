// Overlay tile layers, map layers and the off-screen renders of a map.
//
// First, small form: what the map control holds and iterates. An overlay has
// its own tile server, a zoom range and a visibility; a map layer owns an
// observer of the map; the off-screen renders hold no hidden map yet. Adding
// overlays and layers, secondary views and the renders themselves grow here.
#pragma once

#include "qvTypes.h"

#include <QString>
#include <cstdint>
#include <memory>

class TNativeMapControl;
class TNativeMapServer;
class TNativeMapObserver;

class TQVOverlayTileLayer : public TObject {
public:
    TQVOverlayTileLayer(TNativeMapControl* map, std::unique_ptr<TNativeMapServer> server);
    ~TQVOverlayTileLayer() override;
    TQVOverlayTileLayer(const TQVOverlayTileLayer&) = delete;
    TQVOverlayTileLayer& operator=(const TQVOverlayTileLayer&) = delete;

    TNativeMapControl* Map() const { return FMap; }
    TNativeMapServer* Server() const { return FNativeMapServer.get(); }
    uint8_t MinZoom() const { return FMinZoom; }
    void setMinZoom(uint8_t value) { FMinZoom = value; }
    uint8_t MaxZoom() const { return FMaxZoom; }
    void setMaxZoom(uint8_t value) { FMaxZoom = value; }
    bool Visible() const { return FVisible; }
    void setVisible(bool value) { FVisible = value; }
    // The server's source name, empty without a server.
    QString Name() const;

private:
    TNativeMapControl* FMap;
    std::unique_ptr<TNativeMapServer> FNativeMapServer;
    uint8_t FMinZoom = 0;
    uint8_t FMaxZoom = 23;
    bool FVisible = true;
};

// Base of map layers: owns an observer of the map.
class TQVNativeLayer : public TObject {
public:
    TQVNativeLayer(TNativeMapControl* map, const QString& name);
    ~TQVNativeLayer() override;
    TQVNativeLayer(const TQVNativeLayer&) = delete;
    TQVNativeLayer& operator=(const TQVNativeLayer&) = delete;

    TNativeMapControl* Map() const { return FMap; }
    TNativeMapObserver* Observer() const { return FObserver.get(); }

protected:
    std::unique_ptr<TNativeMapObserver> FObserver;
    TNativeMapControl* FMap;
};

// The off-screen renders of a map (hidden maps drawn on request).
class TQVOffScreenScreenShot : public TObject {
public:
    explicit TQVOffScreenScreenShot(TNativeMapControl* map)
        : FMap(map)
    {
    }
    // Lets each active hidden map run its timers' work (at most every 200 ms
    // each); none exists yet.
    void ProcessHiddenMaps() { }
    TNativeMapControl* Map() const { return FMap; }

private:
    TNativeMapControl* FMap;
};
