// The quiet scope of a shape being built.
#pragma once

#include "uqvNativeShape_base.h"

#include "uqvMapUtil_world.h"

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
