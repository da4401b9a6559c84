// The map control's overlay tile layers in drawing order (the last drawn on
// top). The list owns the layers; a layer reaches its place in it through the
// list it was given, never through the map's members. A change of order tells
// the owner (Reordered), which shows the new order.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TQVOverlayTileLayer;
class TNativeMapServer;

class TMapOverlayList {
public:
    using TLayers = std::vector<std::unique_ptr<TQVOverlayTileLayer>>;

    explicit TMapOverlayList(std::function<void()> reordered);
    ~TMapOverlayList();
    TMapOverlayList(const TMapOverlayList&) = delete;
    TMapOverlayList& operator=(const TMapOverlayList&) = delete;

    int32_t Count() const { return int32_t(FLayers.size()); }
    // The layer at index in drawing order; nil outside the list.
    TQVOverlayTileLayer* At(int32_t index) const;
    // The first layer of that name, without regard to case; nil when none.
    TQVOverlayTileLayer* ByName(const QString& name) const;
    // The layer's index, -1 when the list does not hold it.
    int32_t IndexOf(const TQVOverlayTileLayer* layer) const;
    // Some layer's server is building vector tiles into shapes.
    bool VectorTilesLoading() const;

    // Appends the layer (drawn on top of the others) and returns it.
    TQVOverlayTileLayer* Append(std::unique_ptr<TQVOverlayTileLayer> layer);
    // Frees the layer at index; an index outside the list is ignored.
    void Remove(int32_t index);
    void Clear();
    // Swaps two layers (valid, different indexes) and tells the owner;
    // anything else is ignored.
    void Exchange(int32_t a, int32_t b);

    // Iteration in drawing order.
    TLayers::const_iterator begin() const { return FLayers.begin(); }
    TLayers::const_iterator end() const { return FLayers.end(); }

private:
    TLayers FLayers;
    std::function<void()> FReordered;
};
