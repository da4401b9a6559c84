// Overlay tile layers and map layers (the off-screen renders live in
// render/uqvNativeMapControl_offscreen.h).
//
// An overlay (TQVOverlayTileLayer) is one more tile source drawn over the
// base tiles: it owns a tile server of its own and lives from the map's
// AddOverlay* call that made it until RemoveOverlayTiles,
// RemoveAllOverlayTiles or the map's destruction. Its name is the folder of
// its disk cache, so a name that would leave the cache folder is refused.
//
// A map layer (TQVNativeLayer) owns an observer of the map and borrows a
// named shape group of it (the map's set of groups owns the group).
// Lifecycle of a layer:
//   created (owner, map, group name): group made invisible, observer not
//      attached -> setVisible(true): observer attached, the map's events
//      reach the virtual operations while its zoom lies in MinZoom..MaxZoom
//   -> setVisible(false): detached, group emptied (and so on, any number of
//      times)
//   -> the map goes first: the map-free message makes the layer forget the
//      map and the group (the layer stays usable, as a layer without map)
//   -> destroyed by its owner: detached from a map that is still there; the
//      group stays with the map.
#pragma once

#include "qvTypes.h"
#include "uqvNativeShape_base.h"
#include "uqvNativeTileServer.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

class TNativeMapControl;
class TNativeMapServer;
class TMapOverlayList;
class TNativeMapObserver;
class TQVCanvas;
class TQVShapes;

using TOnMapPaint = std::function<void(TObject* Sender, TQVCanvas* Canvas)>;

// Whether a name may name an overlay: it becomes the folder of the
// overlay's disk cache, so it holds no separator and is not "..".
bool OverlayNameAllowed(const QString& name);

// An overlay's server takes another server's service keys (vector tiles,
// HERE), with which it asks for its tiles.
void OverlayTakesKeys(const TNativeMapServer& from, TNativeMapServer& to);

class TQVOverlayTileLayer : public TObject {
public:
    // list: the map's list that holds the layer (its order); nil for a
    // layer no list holds.
    TQVOverlayTileLayer(
        TNativeMapControl* map, std::unique_ptr<TNativeMapServer> server, TMapOverlayList* list = nullptr);
    ~TQVOverlayTileLayer() override;
    TQVOverlayTileLayer(const TQVOverlayTileLayer&) = delete;
    TQVOverlayTileLayer& operator=(const TQVOverlayTileLayer&) = delete;

    TNativeMapControl* Map() const { return FMap; }
    TNativeMapServer* Server() const { return FNativeMapServer.get(); }
    // Zoom range in which the map draws the overlay (copied from its server
    // when it is added).
    uint8_t MinZoom() const { return FMinZoom; }
    void setMinZoom(uint8_t value) { FMinZoom = value; }
    uint8_t MaxZoom() const { return FMaxZoom; }
    void setMaxZoom(uint8_t value) { FMaxZoom = value; }
    bool Visible() const { return FVisible; }
    void setVisible(bool value) { FVisible = value; }

    // These read and write the server; without one they read as empty, 0,
    // tsNone or nothing and writes are ignored.
    // The source's name and its disk-cache folder; a name that is refused
    // by OverlayNameAllowed is ignored (and logged).
    QString Name() const;
    void setName(const QString& value);
    QString LocalCache() const;
    void setLocalCache(const QString& value);
    double Opacity() const;
    void setOpacity(double value);
    TTileServer TileServer() const;
    void setTileServer(TTileServer value);
    TOnMapServerTilePath TileFilename() const;
    void setTileFilename(TOnMapServerTilePath value);
    TOnMapServerTileStream TileStream() const;
    // Also makes the server an owner-draw one (minimum zoom 2, no URL builder).
    void setTileStream(TOnMapServerTileStream value);

    // Index in the map's list (its drawing order), -1 without a map or list.
    int32_t IndexOf() const;
    // Swaps places with the overlay at value (another valid index of the
    // map's list): the drawing order changes. Anything else is ignored.
    void ExChange(int32_t value);

private:
    TNativeMapControl* FMap;
    std::unique_ptr<TNativeMapServer> FNativeMapServer;
    TMapOverlayList* FList; // the list holding the layer (its owner)
    uint8_t FMinZoom = 0;
    uint8_t FMaxZoom = 23;
    bool FVisible = true;
};

// Base of map layers: owns an observer of the map and borrows a group of it.
class TQVNativeLayer : public TObject {
public:
    TQVNativeLayer(TNativeMapControl* map, const QString& name);
    ~TQVNativeLayer() override;
    TQVNativeLayer(const TQVNativeLayer&) = delete;
    TQVNativeLayer& operator=(const TQVNativeLayer&) = delete;

    TNativeMapControl* Map() const { return FMap; }
    TNativeMapObserver* Observer() const { return FObserver.get(); }
    TQVShapes* Shapes() const { return FShapes; }

    // Visible: the group's visibility; writing it attaches the observer
    // (true) or detaches it and empties the group (false).
    bool Visible() const;
    virtual void setVisible(bool value);
    // MaxShapes: 1000: above this many shapes, an end of move drops the
    // group's shapes outside the view; lowering it below the count drops
    // them at once.
    int32_t MaxShapes() const { return FMaxShapes; }
    void setMaxShapes(int32_t value);
    // The observer's zoom range: the map reports to the layer only while its
    // zoom lies within it.
    uint8_t MinZoom() const;
    void setMinZoom(uint8_t value);
    uint8_t MaxZoom() const;
    void setMaxZoom(uint8_t value);
    // Timing: 250: kept for the layers that read it; the base does not.
    uint32_t Timing() const { return FTiming; }
    void setTiming(uint32_t value) { FTiming = value; }
    // MinTiming: 100 ms: ends of move closer than this to the last one taken
    // are dropped, so a burst of them costs one clean-up.
    uint32_t MinTiming() const { return FMinTiming; }
    void setMinTiming(uint32_t value) { FMinTiming = value; }

    // Empties the group.
    virtual void Clear();

    // Events, each fired only when assigned.
    TOnShapeMouseEvent OnShapeClick;
    TOnShapeMouseEvent OnShapeMove;
    TOnShapeMouseEvent OnShapeDrag;
    TOnShapeMouseEvent OnShapeRightClick;
    TNotifyEvent OnMouseMove;
    TNotifyEvent OnMouseClick;
    TNotifyEvent OnMapHiResChange;
    TNotifyEvent OnMapLoad;
    TOnMapPaint OnMapPaint;
    TOnMapPaint OnShapesPaint;
    TNotifyEvent OnMapShapeDescription;
    TNotifyEvent OnMapShapehint;

protected:
    // The map's events, as the observer delivers them (Sender is the
    // message's parameter).
    virtual void doMapEndMove(TObject* Sender);
    virtual void doMapFree(TObject* Sender);
    virtual void doShapeClick(TObject* Sender);
    virtual void doShapeDescription(TObject* Sender);
    virtual void doShapeHint(TObject* Sender);
    virtual void doShapeMove(TObject* Sender);
    virtual void doShapeDrag(TObject* Sender);
    virtual void doShapeRightClick(TObject* Sender);
    virtual void doMouseMove(TObject* Sender);
    virtual void doMouseClick(TObject* Sender);
    virtual void doMapLoad(TObject* Sender);
    virtual void doMapPaint(TObject* Sender);
    virtual void doShapesPaint(TObject* Sender);
    virtual void doHiResChange(TObject* Sender);

    // Ends of move reach doMapEndMove at most once per MinTiming ms.
    void ThrottledMapEndMove(TObject* Sender);

    std::unique_ptr<TNativeMapObserver> FObserver;
    TQVShapes* FShapes = nullptr;
    TNativeMapControl* FMap;
    int32_t FMaxShapes = 1000;
    // FLastMove: tick of the last end of move taken.
    uint32_t FLastMove = 0;
    uint32_t FMinTiming = 100;
    uint32_t FTiming = 250;

private:
    // The map-free message: the map and its group are forgotten first.
    void MapGone(TObject* Sender);
    // The group drops its shapes outside the view when it holds more than
    // MaxShapes.
    void DropShapesOutOfView();
};
