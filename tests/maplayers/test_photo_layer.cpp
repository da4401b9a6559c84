// The photo layer: each end of move searches the view while the group is
// visible, answers become picture markers (once per picture, none without a
// position), a click on a photo marker reports its photo, and the map's
// properties make the layer on first use.
#include "LogCapture.h"
#include "MapLayersFixture.h"
#include "uqvNativeMapControl_photos.h"
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_kinds.h"
#include "uqvNativeShape_lists.h"
#include "uqvNativeShape_styles.h"
#include "uqvServiceRequest.h"
#include "uqvThreadGraphics.h"

#include <QBuffer>
#include <QFile>

const std::string PhotoLayerPath = "/map/get_panoramas.php";

class PhotoLayerTest : public MapLayersTest {
protected:
    void SetUp() override
    {
        MapLayersTest::SetUp();
        setServiceHost(TServiceHost::Photos, Server.BaseUrl());
        Server.SetRoute(PhotoLayerPath, PhotoAnswer(PhotoLayerFixture()));
        Map->setOnPanoramio([this](TObject* sender) {
            EXPECT_EQ(sender, Map ? Map->NativePanoramioLayer() : nullptr);
            ++Added;
        });
    }
    void TearDown() override
    {
        MapLayersTest::TearDown();
        ResetServiceHosts();
    }
    // The fixture's photos, their pictures at the loopback server.
    QByteArray PhotoLayerFixture() const
    {
        QFile file(FixturePath(QStringLiteral("photos/layer_photos.json")));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().replace("HOST", Server.BaseUrl().toUtf8());
    }
    static LoopbackServer::Route PhotoAnswer(const QByteArray& body)
    {
        LoopbackServer::Route route;
        route.Body = body;
        return route;
    }
    int PhotoRequests() const { return int(Server.Requests().filter(QStringLiteral("get_panoramas")).size()); }
    TQVShapeMarkerList* PhotoMarkers() const { return Map->PanoramioShapes()->Markers(); }
    TQVShapeMarker* PhotoMarker(int index) const { return PhotoMarkers()->at(index); }
    // Shows the layer (which searches at once) and waits for its photos.
    TQVNativePanoramioLayer* ShowPhotos()
    {
        Map->setPanoramioLayer(true);
        EXPECT_TRUE(PumpUntil([this] { return Added == 1; }));
        return Map->NativePanoramioLayer();
    }

    int Added = 0;
};

TEST_F(PhotoLayerTest, AnAnswerBecomesPhotoMarkersOfTheViewsBox)
{
    TQVNativePanoramioLayer* layer = ShowPhotos();
    ASSERT_NE(layer, nullptr);
    TQVShapes* group = Map->PanoramioShapes();
    EXPECT_EQ(group, layer->Shapes());
    EXPECT_EQ(group->Name(), "_panoramio_");
    EXPECT_FALSE(group->Serialize());
    EXPECT_EQ(group->ZIndex(), -1);
    EXPECT_TRUE(group->Clickable());
    EXPECT_FALSE(layer->Rotation());
    EXPECT_EQ(layer->LastPanoramioSearch(), GetTickCountMs());

    // The request asked for the view's box.
    const TQVWorldInfo* world = Map->WorldInfo();
    const TQVNativePanoramio* client = layer->Panoramio();
    EXPECT_EQ(client->LatSW(), world->SouthWestLatitude());
    EXPECT_EQ(client->LngSW(), world->SouthWestLongitude());
    EXPECT_EQ(client->LatNE(), world->NorthEastLatitude());
    EXPECT_EQ(client->LngNE(), world->NorthEastLongitude());
    EXPECT_EQ(PhotoRequests(), 1);

    // The third photo has no usable latitude: no marker.
    ASSERT_EQ(PhotoMarkers()->Count(), 2);
    const struct {
        const char* id;
        double lat, lng;
        const char* title;
        const char* owner;
        const char* date;
    } cases[] = { { "501", 48.8606, 2.3376, "Cour Carrée", "Mira Kovac", "02 May 2011" },
        { "502", 48.8530, 2.3499, "Quai aux Fleurs", "Tom Reyes", "17 August 2015" } };
    for (int i = 0; i < 2; ++i) {
        const auto& c = cases[i];
        TQVShapeMarker* marker = PhotoMarker(i);
        auto* item = dynamic_cast<TQVPanoramioItem*>(marker->Item());
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_TRUE(marker->OwnItem());
        EXPECT_EQ(item->PhotoId, c.id);
        EXPECT_EQ(item->OwnerId, c.id);
        EXPECT_EQ(item->OwnerName, c.owner);
        EXPECT_EQ(item->PhotoDate, c.date);
        EXPECT_EQ(item->PhotoTitle, QString::fromUtf8(c.title));
        EXPECT_DOUBLE_EQ(item->Latitude, c.lat);
        EXPECT_DOUBLE_EQ(item->Longitude, c.lng);
        EXPECT_EQ(item->PhotoUrl, Server.BaseUrl() + "/photos/medium/" + c.id + ".jpg");
        EXPECT_EQ(item->HtmlCopyright, client->HtmlCopyright(i));
        EXPECT_NEAR(marker->Latitude(), c.lat, 1e-9);
        EXPECT_NEAR(marker->Longitude(), c.lng, 1e-9);
        EXPECT_EQ(marker->Color(), TQVNativePanoramioLayer::MarkerColor);
        EXPECT_EQ(marker->Hint(), QString::fromUtf8(c.title));
        EXPECT_FALSE(marker->Rotation());
    }
}

TEST_F(PhotoLayerTest, ASecondSearchAddsOnlyThePhotosNotShownYet)
{
    TQVNativePanoramioLayer* layer = ShowPhotos();
    ASSERT_EQ(PhotoMarkers()->Count(), 2);
    // Another box whose answer repeats a photo and brings a new one.
    QByteArray answer = PhotoLayerFixture();
    answer.replace("\"photo_id\":502", "\"photo_id\":504").replace("/502.jpg", "/504.jpg");
    Server.SetRoute(PhotoLayerPath, PhotoAnswer(answer));
    layer->Panoramio()->SearchAt(48.86, 2.34, 3);
    ASSERT_TRUE(PumpUntil([this] { return Added == 2; }));
    EXPECT_EQ(PhotoRequests(), 2);
    ASSERT_EQ(PhotoMarkers()->Count(), 3);
    EXPECT_EQ(dynamic_cast<TQVPanoramioItem*>(PhotoMarker(2)->Item())->PhotoId, "504");
    // The first box again (from the answer cache): nothing new.
    Clock.Step(1000);
    Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
    ASSERT_TRUE(PumpUntil([this] { return Added == 3; }));
    EXPECT_EQ(PhotoMarkers()->Count(), 3);
}

TEST_F(PhotoLayerTest, TheDisplaysScaleChoosesThePictureAndTheAnchor)
{
    TQVNativePanoramioLayer* layer = ShowPhotos();
    const struct {
        float scale;
        const char* folder;
        int32_t anchor;
    } cases[] = { { 2, "square", 30 }, { 1, "mini_square", 16 }, { 1.5f, "square", 30 } };
    for (const auto& c : cases) {
        // A change of resolution empties the group; the next search fills it.
        Map->NotifyObservers(QV_MAP_HIRESCHANGE, Map);
        ASSERT_EQ(PhotoMarkers()->Count(), 0) << c.scale;
        Map->WorldInfo()->setScale(c.scale);
        const int before = Added;
        layer->Panoramio()->Search();
        ASSERT_TRUE(PumpUntil([&] { return Added == before + 1; })) << c.scale;
        ASSERT_EQ(PhotoMarkers()->Count(), 2) << c.scale;
        TQVShapeMarker* marker = PhotoMarker(0);
        EXPECT_EQ(marker->filename(), Server.BaseUrl() + "/photos/" + c.folder + "/501.jpg") << c.scale;
        EXPECT_EQ(marker->XAnchor(), c.anchor) << c.scale;
        EXPECT_EQ(marker->YAnchor(), c.anchor) << c.scale;
    }
}

TEST_F(PhotoLayerTest, APhotoIsDecodedAtItsMarkersSquareWhateverSizeTheHostSends)
{
    // A "mini square" photo of 3,800 x 3,800 (about 55 MiB decoded whole).
    QImage photo(3800, 3800, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG");
    Server.SetRoute("/photos/mini_square/501.jpg", { 200, jpeg });
    Server.SetRoute("/photos/square/501.jpg", { 200, jpeg });
    ShowPhotos();
    ASSERT_EQ(PhotoMarkers()->Count(), 2);
    TQVShapeMarker* marker = PhotoMarker(0);
    const int32_t side = marker->PictureMaxSide();
    EXPECT_EQ(side, 2 * marker->XAnchor()); // 60 or 32, by the display's scale
    TThreadGraphicPool* pool = SharedGraphicPool();
    ASSERT_NE(pool, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return pool->isValid(marker->filename(), side); }));
    EXPECT_EQ(pool->getGraphic(marker->filename(), side).size(), QSize(side, side));
    EXPECT_FALSE(pool->isValid(marker->filename())); // never decoded whole
}

TEST_F(PhotoLayerTest, AClickOnAPhotoMarkerReportsItsPhoto)
{
    TQVNativePanoramioLayer* layer = ShowPhotos();
    ASSERT_EQ(PhotoMarkers()->Count(), 2);
    int layerClicks = 0;
    layer->OnShapeClick = [&](TObject*, TQVShape*) { ++layerClicks; };
    TQVShapeMarker* photo = PhotoMarker(1);
    // Unassigned: nothing happens.
    Map->NotifyObservers(QV_MAP_SHAPECLICK, photo);

    QStringList heard;
    Map->OnPanoramioClick
        = [&](TObject* sender, TQVShape* item, const QString& ownerId, const QString& ownerName, const QString& photoId,
              const QString& photoDate, const QString& photoTitle, const QString& photoUrl, const QString& copyright) {
              EXPECT_EQ(sender, Map);
              EXPECT_EQ(item, photo);
              heard = QStringList { ownerId, ownerName, photoId, photoDate, photoTitle, photoUrl, copyright };
          };
    // A marker of the group that is not a photo, and a parameter that is no shape.
    TQVShape* plain = Map->AddMarker(48.85, 2.35, QStringLiteral("_panoramio_"));
    ASSERT_NE(plain, nullptr);
    Map->NotifyObservers(QV_MAP_SHAPECLICK, plain);
    Map->NotifyObservers(QV_MAP_SHAPECLICK, Map);
    EXPECT_TRUE(heard.isEmpty());

    Map->NotifyObservers(QV_MAP_SHAPECLICK, photo);
    EXPECT_EQ(heard,
        QStringList({ "502", "Tom Reyes", "502", "17 August 2015", "Quai aux Fleurs",
            Server.BaseUrl() + "/photos/medium/502.jpg", layer->Panoramio()->HtmlCopyright(1) }));
    EXPECT_EQ(layerClicks, 0);
}

TEST_F(PhotoLayerTest, AHiddenGroupStopsTheSearches)
{
    TQVNativePanoramioLayer* layer = ShowPhotos();
    TQVShapes* group = Map->PanoramioShapes();
    const TQVNativePanoramio* client = layer->Panoramio();
    ASSERT_FALSE(client->IsSearch());
    const uint32_t last = layer->LastPanoramioSearch();
    // Outside the group's zoom range, then with the group hidden: an end of
    // move starts no search (a search, even from the cache, starts at once).
    const std::function<void(bool)> hides[] = {
        [&](bool hidden) { group->setMinZoom(uint8_t(hidden ? Map->Zoom() + 1 : 0)); },
        [&](bool hidden) { group->setVisible(!hidden); },
    };
    for (const auto& hide : hides) {
        hide(true);
        Clock.Step(1000);
        Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
        EXPECT_FALSE(client->IsSearch());
        EXPECT_EQ(layer->LastPanoramioSearch(), last);
        hide(false);
    }
    // Visible again: the next end of move searches.
    Clock.Step(1000);
    Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
    EXPECT_TRUE(client->IsSearch());
    EXPECT_EQ(layer->LastPanoramioSearch(), GetTickCountMs());
    ASSERT_TRUE(PumpUntil([this] { return Added == 2; }));
    // Hiding the layer through the map: no search, and the group emptied.
    Map->setPanoramioLayer(false);
    EXPECT_FALSE(Map->PanoramioLayer());
    EXPECT_FALSE(client->IsSearch());
    EXPECT_EQ(PhotoMarkers()->Count(), 0);
}

TEST_F(PhotoLayerTest, RotationMakesTheLayerAndAddsItsStyleRuleOnce)
{
    const QString rule = QStringLiteral("#_panoramio_.marker [zoom *] {visible:true;}");
    ASSERT_EQ(Map->NativePanoramioLayer(), nullptr);
    Map->setRotationPanoramioLayer(true);
    TQVNativePanoramioLayer* layer = Map->NativePanoramioLayer();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(Map->RotationPanoramioLayer());
    EXPECT_TRUE(layer->Rotation());
    EXPECT_FALSE(layer->Visible());
    EXPECT_EQ(Map->Styles()->Rules().count(rule), 1);
    EXPECT_NE(Map->Styles()->ZoomRules(QStringLiteral("zoom *")), nullptr);

    // Made already: the other properties and a second write reuse it.
    EXPECT_EQ(Map->PanoramioShapes(), layer->Shapes());
    Map->setPanoramioLayer(true);
    ASSERT_TRUE(PumpUntil([this] { return Added == 1; }));
    EXPECT_EQ(Map->NativePanoramioLayer(), layer);
    ASSERT_EQ(PhotoMarkers()->Count(), 2);
    EXPECT_TRUE(PhotoMarker(0)->Rotation());

    // Only markers added afterwards follow a new value.
    Map->setRotationPanoramioLayer(false);
    EXPECT_FALSE(layer->Rotation());
    EXPECT_EQ(Map->Styles()->Rules().count(rule), 1);
    QByteArray answer = PhotoLayerFixture();
    answer.replace("\"photo_id\":502", "\"photo_id\":505").replace("/502.jpg", "/505.jpg");
    Server.SetRoute(PhotoLayerPath, PhotoAnswer(answer));
    layer->Panoramio()->SearchAt(48.86, 2.34, 3);
    ASSERT_TRUE(PumpUntil([this] { return Added == 2; }));
    ASSERT_EQ(PhotoMarkers()->Count(), 3);
    EXPECT_TRUE(PhotoMarker(0)->Rotation());
    EXPECT_FALSE(PhotoMarker(2)->Rotation());
}

TEST_F(PhotoLayerTest, AnHtmlAnswerAddsNoMarker)
{
    LoopbackServer::Route page = PhotoAnswer("<html><body><h1>Service unavailable</h1></body></html>");
    page.ContentType = "text/html";
    Server.SetRoute(PhotoLayerPath, page);
    TQVNativePanoramioLayer* layer = ShowPhotos();
    EXPECT_EQ(layer->Panoramio()->count(), 0);
    EXPECT_EQ(PhotoMarkers()->Count(), 0);
}

// Photos whose picture address the client dropped get no marker, and do not
// count as duplicates of one another.
TEST_F(PhotoLayerTest, PhotosWithoutAPictureGetNoMarker)
{
    QByteArray answer = PhotoLayerFixture();
    answer.replace(Server.BaseUrl().toUtf8() + "/photos/medium/501.jpg", "javascript:alert(1)");
    Server.SetRoute(PhotoLayerPath, PhotoAnswer(answer));
    ShowPhotos();
    ASSERT_EQ(PhotoMarkers()->Count(), 1);
    EXPECT_EQ(dynamic_cast<TQVPanoramioItem*>(PhotoMarker(0)->Item())->PhotoId, "502");
}

TEST_F(PhotoLayerTest, FreeingTheMapDuringASearchDeliversNothing)
{
    LoopbackServer::Route stalled = PhotoAnswer(PhotoLayerFixture());
    stalled.Stall = true;
    Server.SetRoute(PhotoLayerPath, stalled);
    Map->setPanoramioLayer(true);
    ASSERT_TRUE(Map->NativePanoramioLayer()->Panoramio()->IsSearch());
    ASSERT_TRUE(PumpUntil([this] { return PhotoRequests() == 1; }));
    {
        Watchdog watchdog(10000, "freeing a map whose photo search runs");
        Window.reset();
        Map = nullptr;
    }
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_EQ(Added, 0);
}

// The map's event may free the map (here with its window): nothing of the
// layer or of its search client is touched after the event returned, for an
// answer that came from the service and for a page found in the cache.
TEST_F(PhotoLayerTest, TheEventMayFreeTheMap)
{
    for (const bool cached : { false, true }) {
        SCOPED_TRACE(cached ? "cached page" : "fresh answer");
        if (!Map) {
            Map = NewMap(Window);
            ASSERT_TRUE(PumpUntil([this] { return Map->CanDraw(); }));
            Map->setOnPanoramio([this](TObject*) { ++Added; });
        }
        Added = 0;
        if (cached)
            ShowPhotos(); // the view's box is in the client's cache from now on
        Map->setOnPanoramio([this](TObject*) {
            ++Added;
            Window.reset();
            Map = nullptr;
        });
        const int before = Added;
        if (cached) {
            Clock.Step(1000);
            Map->NotifyObservers(QV_MAP_ENDMOVE, Map);
        } else {
            Map->setPanoramioLayer(true);
        }
        ASSERT_TRUE(PumpUntil([&] { return Added == before + 1; }));
        EXPECT_EQ(Map, nullptr);
        EXPECT_TRUE(PumpQueuedCalls());
    }
    EXPECT_EQ(PhotoRequests(), 2);
}
