// Vector tiles on the tile server's side: the hand-off of a checked tile to
// its shape group, what a group shows for its tile, and the memory budget of
// the groups of tiles out of view.
#include "uqvNativeTileServer.h"

#include "qvLog.h"
#include "qvMemory.h"

#include <algorithm>
#include <tuple>

TVectorTileLimits& VectorTileLimits()
{
    static TVectorTileLimits limits;
    return limits;
}

std::vector<TTileKey> VectorGroupsToRelease(
    const QHash<TTileKey, TVectorTileEntry>& tiles, uint64_t pass, int32_t keptGroups, int32_t keptShapes)
{
    struct TOut {
        TTileKey Key;
        uint64_t LastDrawn;
        int64_t Shapes;
    };
    std::vector<TOut> out;
    int64_t shapes = 0;
    for (auto it = tiles.constBegin(); it != tiles.constEnd(); ++it)
        if (it->LastDrawn != pass) {
            out.push_back({ it.key(), it->LastDrawn, std::max(0, it->Shapes) });
            shapes += out.back().Shapes;
        }
    std::vector<TTileKey> released;
    if (int64_t(out.size()) <= std::max(0, keptGroups) && shapes <= std::max(0, keptShapes))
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
        if (remaining <= std::max(0, keptGroups) && shapes <= std::max(0, keptShapes))
            break;
        released.push_back(tile.Key);
        --remaining;
        shapes -= tile.Shapes;
    }
    return released;
}

void TNativeMapServer::HandVectorTile(int32_t x, int32_t y, int32_t z, const QByteArray& geojson, int32_t shapes)
{
    if (!IsVectorSource() || FQVShapesGroup == nullptr)
        return;
    const TTileKey key { z, x, y };
    TVectorTileGroup* group = FQVShapesGroup->GetGroup(VectorGroupName(key));
    if (group == nullptr || group->ShapeCount() != 0 || !group->Ready())
        return;
    group->PrepareForTile(z);
    // A tile without shapes needs no worker: its group is drawn empty.
    if (shapes != 0)
        group->LoadFromStream(geojson);
    TVectorTileEntry& entry = FVectorTiles[key];
    entry.Shapes = shapes;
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

void TNativeMapServer::ReleaseVectorGroups(bool now)
{
    if (FQVShapesGroup == nullptr || FVectorTiles.isEmpty())
        return;
    const uint32_t tick = GetTickCountMs();
    if (!now && tick - FLastVectorRelease < 2000)
        return;
    FLastVectorRelease = tick;
    const TVectorTileLimits& limits = VectorTileLimits();
    const std::vector<TTileKey> released
        = VectorGroupsToRelease(FVectorTiles, FDrawPass, limits.KeptGroups.load(), limits.KeptShapes.load());
    if (released.empty())
        return;
    int64_t shapes = 0;
    for (const TTileKey& key : released) {
        shapes += std::max(0, FVectorTiles.value(key).Shapes);
        FVectorTiles.remove(key);
        FQVShapesGroup->RemoveGroup(VectorGroupName(key));
    }
    qCDebug(lcTiles) << "freed" << released.size() << "vector-tile groups out of view," << shapes << "shapes";
    FReleasedShapes += shapes;
    if (FReleasedShapes >= limits.GiveBackAfterShapes.load()) {
        FReleasedShapes = 0;
        GiveBackFreeMemory();
    }
}
