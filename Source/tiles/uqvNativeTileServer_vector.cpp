// Vector tiles on the tile server's side: the hand-off of a checked tile to
// its shape group, what a group shows for its tile, and the memory budget of
// the groups of tiles out of view.
#include "uqvNativeTileServer.h"

#include "qvLog.h"
#include "qvMemory.h"

#include <algorithm>
#include <tuple>

namespace {
// The vertices of a freed heavy tile count towards the shapes after which
// memory is given back as one shape per ten (a small shape's vertices).
constexpr int64_t VerticesPerGivenBackShape = 10;
} // namespace

TVectorTileLimits& VectorTileLimits()
{
    static TVectorTileLimits limits;
    return limits;
}

std::vector<TTileKey> VectorGroupsToRelease(const QHash<TTileKey, TVectorTileEntry>& tiles, uint64_t pass,
    int32_t keptGroups, int32_t keptShapes, int64_t keptVertices)
{
    struct TOut {
        TTileKey Key;
        uint64_t LastDrawn;
        int64_t Shapes;
        int64_t Vertices;
    };
    std::vector<TOut> out;
    int64_t shapes = 0;
    int64_t vertices = 0;
    for (auto it = tiles.constBegin(); it != tiles.constEnd(); ++it)
        if (it->LastDrawn != pass) {
            out.push_back({ it.key(), it->LastDrawn, std::max(0, it->Shapes), std::max<int64_t>(0, it->Vertices) });
            shapes += out.back().Shapes;
            vertices += out.back().Vertices;
        }
    const auto within = [&](int64_t groups) {
        return groups <= std::max(0, keptGroups) && shapes <= std::max(0, keptShapes)
            && (keptVertices < 0 || vertices <= keptVertices);
    };
    std::vector<TTileKey> released;
    if (within(int64_t(out.size())))
        return released;
    // Oldest first; among tiles drawn in the same pass, the key decides, so
    // the answer does not depend on the hash's order.
    std::sort(out.begin(), out.end(), [](const TOut& a, const TOut& b) {
        if (a.LastDrawn != b.LastDrawn)
            return a.LastDrawn < b.LastDrawn;
        return std::tie(a.Key.Z, a.Key.X, a.Key.Y) < std::tie(b.Key.Z, b.Key.X, b.Key.Y);
    });
    int64_t remaining = int64_t(out.size());
    for (const TOut& tile : out) {
        if (within(remaining))
            break;
        released.push_back(tile.Key);
        --remaining;
        shapes -= tile.Shapes;
        vertices -= tile.Vertices;
    }
    return released;
}

void TNativeMapServer::HandVectorTile(
    int32_t x, int32_t y, int32_t z, const QByteArray& geojson, const TTileMeasure& measure)
{
    if (!IsVectorSource() || FQVShapesGroup == nullptr)
        return;
    const TTileKey key { z, x, y };
    TVectorTileGroup* group = FQVShapesGroup->GetGroup(VectorGroupName(key));
    if (group == nullptr || group->ShapeCount() != 0 || !group->Ready())
        return;
    group->PrepareForTile(z);
    // A tile without shapes needs no worker: its group is drawn empty.
    if (measure.Shapes != 0)
        group->LoadFromStream(geojson);
    TVectorTileEntry& entry = FVectorTiles[key];
    entry.Shapes = measure.Shapes;
    entry.Vertices = measure.Vertices;
    entry.Filled = true;
    entry.LastDrawn = FDrawPass;
    ReleaseVectorGroups();
}

TNativeMapServer::TVectorShow TNativeMapServer::VectorGroupShows(const TTileKey& key)
{
    if (!IsVectorSource() || FQVShapesGroup == nullptr)
        return TVectorShow::Nothing;
    const TVectorTileGroup* group = FQVShapesGroup->FindGroup(VectorGroupName(key));
    const auto entry = FVectorTiles.find(key);
    const bool known = entry != FVectorTiles.end();
    if (group == nullptr) {
        if (known)
            FVectorTiles.erase(entry);
        return TVectorShow::Nothing;
    }
    if (group->ShapeCount() > 0 || (known && entry->Filled && group->Ready() && entry->Shapes >= 0)) {
        // Shapes, or a tile that made none once its group was filled (a
        // tile without features; or one whose features the shapes refused,
        // which asking again would not change).
        if (known)
            entry->LastDrawn = FDrawPass;
        return TVectorShow::Drawn;
    }
    if (known && entry->Filled && !group->Ready())
        return TVectorShow::Loading;
    // Emptied since (another zoom), or never filled by this server.
    if (known)
        entry->Filled = false;
    return TVectorShow::Nothing;
}

void TNativeMapServer::ForgetFilledVectorGroups()
{
    for (TVectorTileEntry& entry : FVectorTiles)
        entry.Filled = false;
}

int64_t TNativeMapServer::VerticesOutOfView() const
{
    int64_t vertices = 0;
    for (const TVectorTileEntry& entry : FVectorTiles)
        if (entry.LastDrawn != FDrawPass)
            vertices += std::max<int64_t>(0, entry.Vertices);
    return vertices;
}

void TNativeMapServer::ReleaseVectorGroups(bool now)
{
    if (FQVShapesGroup == nullptr || FVectorTiles.isEmpty())
        return;
    const TVectorTileLimits& limits = VectorTileLimits();
    const uint32_t tick = GetTickCountMs();
    // The count and the shapes are looked at every 2 s; heavy tiles out of
    // view at once, so a pan over them never holds more than the budget.
    const int64_t keptVertices = limits.KeptVertices.load();
    if (!now && tick - FLastVectorRelease < 2000 && (keptVertices < 0 || VerticesOutOfView() <= keptVertices))
        return;
    FLastVectorRelease = tick;
    const std::vector<TTileKey> released = VectorGroupsToRelease(
        FVectorTiles, FDrawPass, limits.KeptGroups.load(), limits.KeptShapes.load(), limits.KeptVertices.load());
    if (released.empty())
        return;
    int64_t shapes = 0;
    int64_t vertices = 0;
    for (const TTileKey& key : released) {
        shapes += std::max(0, FVectorTiles.value(key).Shapes);
        vertices += std::max<int64_t>(0, FVectorTiles.value(key).Vertices);
        FVectorTiles.remove(key);
        FQVShapesGroup->RemoveGroup(VectorGroupName(key));
    }
    qCDebug(lcTiles) << "freed" << released.size() << "vector-tile groups out of view," << shapes << "shapes,"
                     << vertices << "vertices";
    // A heavy tile's vertices weigh as much as the shapes of a light one.
    FReleasedShapes += shapes + vertices / VerticesPerGivenBackShape;
    if (FReleasedShapes >= limits.GiveBackAfterShapes.load()) {
        FReleasedShapes = 0;
        GiveBackFreeMemory();
    }
}
