// The list of overlay tile layers.
#include "uqvNativeMapControl_overlaylist.h"

#include "uqvNativeMapControl_layers.h"
#include "uqvNativeTileServer.h"

#include <algorithm>
#include <utility>

// Only Exchange calls this callback, and only when it is non-empty; Append, Remove and Clear
// change the list without calling it.
TMapOverlayList::TMapOverlayList(std::function<void()> reordered)
    : FReordered(std::move(reordered))
{
}

TMapOverlayList::~TMapOverlayList() = default;

TQVOverlayTileLayer* TMapOverlayList::At(int32_t index) const
{
    // An index equal to Count() is already outside the list, so a list of 3 gives nullptr for 3 as
    // well as for -1.
    return index >= 0 && index < Count() ? FLayers[size_t(index)].get() : nullptr;
}

TQVOverlayTileLayer* TMapOverlayList::ByName(const QString& name) const
{
    // A linear scan, so when two layers share a name the one earlier in drawing order is returned.
    for (const auto& o : FLayers)
        if (o->Name().compare(name, Qt::CaseInsensitive) == 0)
            return o.get();
    return nullptr;
}

int32_t TMapOverlayList::IndexOf(const TQVOverlayTileLayer* layer) const
{
    // Compares pointer identity, so a null layer or one owned elsewhere gives -1.
    auto it = std::find_if(FLayers.begin(), FLayers.end(), [layer](const auto& o) { return o.get() == layer; });
    return it == FLayers.end() ? -1 : int32_t(it - FLayers.begin());
}

bool TMapOverlayList::VectorTilesLoading() const
{
    // False for an empty list; a layer without a server counts as not loading.
    return std::any_of(FLayers.begin(), FLayers.end(), [](const auto& overlay) {
        TNativeMapServer* s = overlay->Server();
        return s != nullptr && s->VectorTilesLoading();
    });
}

TQVOverlayTileLayer* TMapOverlayList::Append(std::unique_ptr<TQVOverlayTileLayer> layer)
{
    FLayers.push_back(std::move(layer));
    return FLayers.back().get();
}

void TMapOverlayList::Remove(int32_t index)
{
    // Erasing destroys the layer, and every later layer's index drops by one.
    if (index >= 0 && index < Count())
        FLayers.erase(FLayers.begin() + index);
}

void TMapOverlayList::Clear() { FLayers.clear(); }

void TMapOverlayList::Exchange(int32_t a, int32_t b)
{
    // Swapping a layer with itself changes nothing, so it returns before the owner is told.
    if (a < 0 || b < 0 || a >= Count() || b >= Count() || a == b)
        return;
    std::swap(FLayers[size_t(a)], FLayers[size_t(b)]);
    if (FReordered)
        FReordered();
}
