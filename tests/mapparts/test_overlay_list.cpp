// The map control's list of overlay tile layers alone: order, look-ups, and
// the exchange a layer asks of the list that holds it.
#include "uqvNativeMapControl_layers.h"
#include "uqvNativeMapControl_overlaylist.h"

#include <gtest/gtest.h>
#include <memory>

namespace {
// Layers without map or server: enough for the list's bookkeeping.
TQVOverlayTileLayer* AppendBareLayer(TMapOverlayList& list)
{
    return list.Append(std::make_unique<TQVOverlayTileLayer>(nullptr, nullptr, &list));
}
} // namespace

TEST(OverlayList, KeepsDrawingOrderAndAnswersOutsideIndexesWithNothing)
{
    int reordered = 0;
    TMapOverlayList list([&reordered] { ++reordered; });
    TQVOverlayTileLayer* a = AppendBareLayer(list);
    TQVOverlayTileLayer* b = AppendBareLayer(list);
    TQVOverlayTileLayer* c = AppendBareLayer(list);
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(list.At(0), a);
    EXPECT_EQ(list.At(2), c);
    EXPECT_EQ(list.At(3), nullptr);
    EXPECT_EQ(list.At(-1), nullptr);
    EXPECT_EQ(list.IndexOf(b), 1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);

    // Exchanges outside the list, or with itself, change nothing.
    for (const auto& [x, y] : { std::pair { 0, 3 }, std::pair { -1, 0 }, std::pair { 1, 1 } })
        list.Exchange(x, y);
    EXPECT_EQ(reordered, 0);
    list.Exchange(0, 2);
    EXPECT_EQ(reordered, 1);
    EXPECT_EQ(list.At(0), c);
    EXPECT_EQ(list.At(2), a);

    list.Remove(7);
    EXPECT_EQ(list.Count(), 3);
    list.Remove(1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.IndexOf(a), 1);
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.VectorTilesLoading());
}

TEST(OverlayList, ALayerWithoutAMapHasNoPlace)
{
    TMapOverlayList list({});
    TQVOverlayTileLayer* layer = AppendBareLayer(list);
    // The layer's own index asks its map first: without one it has none.
    EXPECT_EQ(layer->IndexOf(), -1);
    layer->ExChange(0);
    EXPECT_EQ(list.At(0), layer);
}
