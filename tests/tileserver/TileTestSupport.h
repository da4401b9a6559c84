// Helpers of the tile server tests: tile pictures, a server wired to a
// loopback tile host, recorded tile reports and fake vector-tile groups.
#pragma once

#include "LoopbackServer.h"
#include "Pictures.h"
#include "TestSupport.h"
#include "uqvNativeTileServer.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

// A tile picture of one colour in format ("PNG" or "JPG").
inline QByteArray MakeTilePicture(const char* format, QColor color, int size = 256)
{
    return EncodedPicture(color, format, size, size);
}
// The colour at the centre of a picture given as bytes (invalid when it does
// not decode).
QColor CentreColour(const QByteArray& picture);

// One OnLoadTile report.
struct TLoadReport {
    int32_t X, Y, Z, T;
    friend bool operator==(const TLoadReport&, const TLoadReport&) = default;
};

// A group that records what the tile server does with it.
class FakeVectorGroup : public TVectorTileGroup {
public:
    int32_t ShapeCount() const override { return Shapes; }
    bool Ready() const override { return IsReady; }
    void PrepareForTile(int32_t z) override { PreparedZoom = z; }
    void LoadFromStream(const QByteArray& geojson) override { Streams.push_back(geojson); }
    void LoadFromFile(const QString& path) override { Files.push_back(path); }

    int32_t Shapes = 0;
    bool IsReady = true;
    int32_t PreparedZoom = -1;
    std::vector<QByteArray> Streams;
    std::vector<QString> Files;
};

class FakeVectorGroups : public TVectorTileGroups {
public:
    TVectorTileGroup* FindGroup(const QString& name) override;
    TVectorTileGroup* GetGroup(const QString& name) override;
    void RemoveGroup(const QString& name) override;
    std::shared_ptr<const TTileBodyCheck> TileBodyCheck() const override { return Check; }
    FakeVectorGroup* Group(const QString& name);

    std::map<QString, std::unique_ptr<FakeVectorGroup>> Groups;
    // The check the server's vector jobs carry (none unless a test sets one).
    std::shared_ptr<const TTileBodyCheck> Check;
    // Names of the groups removed, in order.
    std::vector<QString> Removed;
};

// A tile server (with a parent, so results wait in its received list) whose
// OpenStreetMap host is a loopback server, with a disk cache in a fresh
// folder and its reports recorded.
class TileServerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // URL of an OpenStreetMap tile on the loopback host.
    QString OsmUrl(int32_t x, int32_t y, int32_t z) const;
    // Path (on the loopback host) of that tile.
    static std::string OsmPath(int32_t x, int32_t y, int32_t z);
    void ServeTile(int32_t x, int32_t y, int32_t z, const QByteArray& body, int status = 200);
    void ServeTile(int32_t x, int32_t y, int32_t z, LoopbackServer::Route route);
    // Serves the tiles (key, picture), asks for each and waits until they
    // are downloaded and in the received list.
    bool Download(const std::vector<std::pair<TTileKey, QByteArray>>& tiles);
    // Asks for a tile as a paint does and draws the answer's picture into
    // rect of Surface, as the map does.
    TTileAnswer Draw(bool visible, int32_t x, int32_t y, int32_t z, const TRectF& rect);
    // Asks twice, as two paints do: the first request queues the job, the
    // second wakes the thread.
    void Ask(int32_t x, int32_t y, int32_t z, bool visible = true);
    // No download thread has a job queued or in progress.
    bool ThreadsIdle() const;
    // Waits until the loopback server has answered n requests and the
    // threads are idle with nothing queued.
    bool WaitForDownloads(int n);
    // Takes every received tile (as the 16 ms tick does, one at a time).
    int TakeAll();
    // One paint asking for a tile (twice, so a sleeping thread wakes), then
    // waits until the threads are idle and takes what arrived and failed.
    void PaintAndSettle(int32_t x, int32_t y, int32_t z);
    QString CachedPath(int32_t x, int32_t y, int32_t z) const;
    bool IsCached(int32_t x, int32_t y, int32_t z) const;
    std::unique_ptr<TNativeMapServer> MakeServer(TObject* parent);
    // Replaces Tiles with a server of the vector-tile service on the loopback
    // host (under "/vector") whose shape groups are groups.
    void UseVectorServer(FakeVectorGroups& groups);

    LoopbackServer Server;
    QString CacheDir;
    TObject Parent;
    std::unique_ptr<TNativeMapServer> Tiles;
    std::vector<TLoadReport> Reports;
    // The canvas Draw draws the answers on.
    std::unique_ptr<TQVBitmapCanvas> Surface;
};
