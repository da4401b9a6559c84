// The quiet scope of a shape being built.
#pragma once

#include "uqvNativeShape_base.h"

#include "qvThreads.h"
#include "uqvMapUtil_world.h"

#include <cstdint>
#include <utility>

/* The quiet way to fill a shape that is being built (a record read, a tile
   feature turned into a shape): while a scope is open the shape sends no
   message to the map (description, hint, properties), Update neither marks
   the group nor calls OnUpdate (so nothing asks for a repaint), and new
   properties leave the style time alone, since no observer may see a shape
   that is not whole. Scopes nest; the shape speaks again when the outermost
   one ends, and the builder then calls Update once.

   Besides the setters that are muted so, the scope writes the few fields
   whose public setters do more than tell the map: the position without the
   move events and the address reset, the drag flag without the drag
   bookkeeping, the drawing order and the cached world position (a line's
   vertices and flags: TQVLineQuietBuild). */
class TQVShapeQuietBuild {
public:
    explicit TQVShapeQuietBuild(TQVShape* shape)
        : FShape(shape)
    {
        ++FShape->FQuiet;
    }
    ~TQVShapeQuietBuild() { --FShape->FQuiet; }
    TQVShapeQuietBuild(const TQVShapeQuietBuild&) = delete;
    TQVShapeQuietBuild& operator=(const TQVShapeQuietBuild&) = delete;

    TQVShape* Shape() const { return FShape; }
    // The point alone: no move event, the address stays.
    void setPosition(double lat, double lng)
    {
        FShape->FLat = lat;
        FShape->FLng = lng;
    }
    // The flag alone; Reorder takes it into the drawing order.
    void setDraggable(bool value) { FShape->FDraggable = value; }
    // The drawing order from the id, the z-index, the drag flag and the kind.
    void Reorder() { FShape->RecomputeOrder(); }
    // Forgets the cached world position: it is computed again at the next
    // placement.
    void ForgetPlacement() { FShape->FPZoom = QV_NO_ZOOM; }
    // Keeps a world position worked out elsewhere for the shape's position
    // at that zoom and tile size, when the shape's world is still there and
    // projects as it did (no projection handler); else nothing changes.
    void KeepPlacement(int64_t wx, int64_t wy, uint8_t zoom, int32_t tileSize)
    {
        const TQVWorldInfo* w = FShape->FWorldInfo;
        if (!w || w->OnProjectionLatLngToXY() || w->Zoom() != zoom || w->TileSize() != tileSize)
            return;
        FShape->FWX = wx;
        FShape->FWY = wy;
        FShape->FPZoom = zoom;
        FShape->FPTileSize = tileSize;
    }

private:
    TQVShape* FShape;
};

/* The style time of shapes made in bulk. A shape takes the clock's tick as
   its style time when it is made; while a scope is open on a thread, a shape
   made on that thread takes the scope's tick instead, which its owner keeps
   current (a reader of 100,000 records looks at the clock every few records
   and hands on what it read, rather than reading it twice a record). Scopes
   nest: the innermost one on the thread counts. */
class TQVShapeMadeTime {
public:
    explicit TQVShapeMadeTime(uint32_t now)
        : FNow(now)
        , FOuter(std::exchange(Current, this))
    {
    }
    ~TQVShapeMadeTime() { Current = FOuter; }
    TQVShapeMadeTime(const TQVShapeMadeTime&) = delete;
    TQVShapeMadeTime& operator=(const TQVShapeMadeTime&) = delete;

    void Set(uint32_t now) { FNow = now; }
    // The tick a shape made on this thread now takes.
    static uint32_t Now() { return Current ? Current->FNow : GetTickCountMs(); }

private:
    static inline thread_local TQVShapeMadeTime* Current = nullptr;
    uint32_t FNow;
    TQVShapeMadeTime* FOuter;
};
