/*
 * Sets up and drives the tile-server tests. SetUp points the OpenStreetMap host at the loopback
 * server and makes a fresh cache folder, a white 512-pixel canvas and a server that appends each
 * load report to Reports. Tests add routes with ServeTile, ask for tiles through Ask or Draw, wait
 * with WaitForDownloads or PumpUntil, and take the received list with TakeAll or CheckForTiles.
 * OsmPath must match the URL the server builds, including the sub-host picked from x and y, or no
 * route is hit. The fake vector groups own their groups by name and record each removal.
 */
#include "TileTestSupport.h"

#include <QPainter>

// Returns an invalid colour when the bytes do not decode; otherwise it samples the middle pixel,
// for example (128,128) of a 256-pixel tile.
QColor CentreColour(const QByteArray& picture)
{
    const QImage image = QImage::fromData(picture);
    if (image.isNull())
        return QColor();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TVectorTileGroup* FakeVectorGroups::FindGroup(const QString& name)
{
    const auto it = Groups.find(name);
    return it == Groups.end() ? nullptr : it->second.get();
}

TVectorTileGroup* FakeVectorGroups::GetGroup(const QString& name)
{
    // operator[] inserts an empty pointer for a new name, and the next line fills it, so repeated
    // calls with one name return the same group.
    auto& group = Groups[name];
    if (!group)
        group = std::make_unique<FakeVectorGroup>();
    return group.get();
}

void FakeVectorGroups::RemoveGroup(const QString& name)
{
    // Only a name that was present is recorded, so removing a group that does not exist leaves
    // Removed unchanged.
    if (Groups.erase(name) > 0)
        Removed.push_back(name);
}

FakeVectorGroup* FakeVectorGroups::Group(const QString& name)
{
    const auto it = Groups.find(name);
    return it == Groups.end() ? nullptr : it->second.get();
}

void TileServerTest::SetUp()
{
    // Set before MakeServer, so the server made next builds its OpenStreetMap URLs on the loopback
    // host.
    setTileHostSetting(TTileHost::OSM, Server.BaseUrl() + QStringLiteral("/osm/{s}"));
    CacheDir = MakeTempDir();
    Surface = std::make_unique<TQVBitmapCanvas>(512, 512);
    Surface->Clear(0xFFFFFFFF);
    Tiles = MakeServer(&Parent);
}

void TileServerTest::TearDown()
{
    // The server is destroyed first, before the canvas and the host settings it was made with.
    Tiles.reset();
    Surface.reset();
    ResetTileHostSettings();
}

std::unique_ptr<TNativeMapServer> TileServerTest::MakeServer(TObject* parent)
{
    auto server = std::make_unique<TNativeMapServer>(nullptr, parent, 20, 0xFFD3D3D3);
    server->setLocalCache(CacheDir);
    server->setDraw(true);
    // Each OnLoadTile call appends x, y, z and the arrival kind as an integer, which tests compare
    // against TLoadReport values.
    server->setOnLoadTile([this](TObject*, int32_t x, int32_t y, int32_t z, TTileArrival t) {
        Reports.push_back({ x, y, z, int32_t(t) });
    });
    return server;
}

void TileServerTest::UseVectorServer(FakeVectorGroups& groups)
{
    setTileHostSetting(TTileHost::VectorMapZen, Server.BaseUrl() + QStringLiteral("/vector"));
    Tiles = std::make_unique<TNativeMapServer>(&groups, &Parent, 20, 0);
    Tiles->setLocalCache(CacheDir);
    Tiles->setDraw(true);
    Tiles->SetTileServer(tsVectorMapZen);
}

QString TileServerTest::OsmUrl(int32_t x, int32_t y, int32_t z) const
{
    return Server.BaseUrl() + QString::fromStdString(OsmPath(x, y, z));
}

std::string TileServerTest::OsmPath(int32_t x, int32_t y, int32_t z)
{
    // For x=3, y=5, z=12 this gives "/osm/<sub>/12/3/5.png", where the sub-host is OsmSubHost(3,
    // 5).
    return "/osm/" + OsmSubHost(x, y).toStdString() + "/" + std::to_string(z) + "/" + std::to_string(x) + "/"
        + std::to_string(y) + ".png";
}

void TileServerTest::ServeTile(int32_t x, int32_t y, int32_t z, const QByteArray& body, int status)
{
    LoopbackServer::Route route;
    route.Status = status;
    route.Body = body;
    ServeTile(x, y, z, route);
}

void TileServerTest::ServeTile(int32_t x, int32_t y, int32_t z, LoopbackServer::Route route)
{
    Server.SetRoute(OsmPath(x, y, z), std::move(route));
}

bool TileServerTest::Download(const std::vector<std::pair<TTileKey, QByteArray>>& tiles)
{
    // Counts requests from this point on, so requests made earlier in the same test do not satisfy
    // the wait.
    const int before = Server.RequestCount();
    for (const auto& [key, picture] : tiles)
        ServeTile(key.X, key.Y, key.Z, picture);
    for (const auto& [key, picture] : tiles)
        Ask(key.X, key.Y, key.Z);
    // Succeeds only when the server has answered one request per tile, the threads are idle and
    // exactly that many tiles wait in the received list.
    return WaitForDownloads(before + static_cast<int>(tiles.size()))
        && Tiles->ReceivedCount() == static_cast<int32_t>(tiles.size());
}

TTileAnswer TileServerTest::Draw(bool visible, int32_t x, int32_t y, int32_t z, const TRectF& rect)
{
    // Passes the server's own direct-load flag, so Draw follows whatever setDirectLoadLocalTile
    // chose.
    TTileAnswer answer = Tiles->DrawTile(visible, x, y, z, 256, Tiles->DirectLoadLocalTile());
    // TileOK tells the same as the answer.
    EXPECT_EQ(Tiles->TileOK(), answer.Drawn());
    if (!answer.Picture.isNull())
        Surface->DrawBitmap(
            answer.Picture, QRectF(answer.Picture.rect()), rect.toQt(), answer.Opacity, BitmapHighSpeed.load());
    return answer;
}

void TileServerTest::Ask(int32_t x, int32_t y, int32_t z, bool visible)
{
    Tiles->DrawTile(visible, x, y, z, 256, Tiles->DirectLoadLocalTile());
    Tiles->DrawTile(visible, x, y, z, 256, Tiles->DirectLoadLocalTile());
}

bool TileServerTest::ThreadsIdle() const
{
    // Checks the four thread pools, indices 0 to 3; a pool counts as busy if it has queued jobs or
    // a URL in progress.
    for (int i = 0; i < 4; ++i) {
        TThreadTilePool* pool = Tiles->ThreadTilePool(i);
        if (pool->Count() > 0 || !pool->InProgressUrl().isEmpty())
            return false;
    }
    return true;
}

bool TileServerTest::WaitForDownloads(int n)
{
    return PumpUntil([&] { return Server.RequestCount() >= n && ThreadsIdle(); });
}

void TileServerTest::PaintAndSettle(int32_t x, int32_t y, int32_t z)
{
    Ask(x, y, z);
    ASSERT_TRUE(PumpUntil([&] { return ThreadsIdle(); }));
    TakeAll();
    // One more tick after the drain, because CheckForTiles picks up failures even when nothing was
    // received.
    Tiles->CheckForTiles(); // the 16 ms tick also picks up failures
}

int TileServerTest::TakeAll()
{
    int taken = 0;
    // Each CheckForTiles takes one tile, so the count returned is the number taken; the loop runs
    // until the list is empty.
    while (Tiles->ReceivedCount() > 0) {
        Tiles->CheckForTiles();
        ++taken;
    }
    return taken;
}

QString TileServerTest::CachedPath(int32_t x, int32_t y, int32_t z) const
{
    // Uses the folder "OSM" with an empty style, matching the service SetUp configures.
    return TileCachePath(CacheDir, QStringLiteral("OSM"), QString(), false, z, x, y);
}

bool TileServerTest::IsCached(int32_t x, int32_t y, int32_t z) const
{
    return Tiles->MemoryCache().IndexOf(TTileKey { z, x, y }) >= 0;
}
