// Overlay tile layers, map layers and the off-screen renders of a map.
//
// First, small form: what the map control holds and iterates. An overlay has
// its own tile server, a zoom range and a visibility; a map layer owns an
// observer of the map. Adding overlays and layers and secondary views grow
// here; the off-screen renders live in render/uqvNativeMapControl_offscreen.h.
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
