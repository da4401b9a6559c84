// Real files on a real map: a GPX, a KML and a GeoJSON document as common
// tools write them, each loaded through the map control's file road (file
// kind, loader worker, importer, text reader), fitted into view and painted
// offscreen. Pixel probes show the shapes drawn; one screenshot per format
// goes to the build's test-output folder.
#include "LoopbackServer.h"
#include "MapInternals.h"
#include "Pictures.h"
#include "PixelProbe.h"
#include "TestSupport.h"
#include "uqvNativeShape.h"
#include "uqvNativeTileServer.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr TAlphaColor Background = 0xFFE8E4D8;

bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray ReadFixture(const char* name)
{
    QFile file(FixturePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

class FormatsOnMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock = std::make_unique<FakeClock>();
        // Tiles answer 404: the map shows its empty colour under the shapes.
        for (int i = 0; i < TileHostCount; ++i)
            setTileHostSetting(TTileHost(i), Server.BaseUrl());
        Window = std::make_unique<QWidget>();
        Window->resize(640, 480);
        Map = new TMapInternals(Window.get());
        Map->setEmptyTileColor(Background);
        Map->SetSize(640, 480);
        Window->show();
        ASSERT_TRUE(PumpUntil([this] { return Map->CanDraw(); }));
    }
    void TearDown() override
    {
        Window.reset();
        Map = nullptr;
        ResetTileHostSettings();
        Clock.reset();
    }

    // Loads the file through the map, waits for the default group, fits the
    // view to it and paints.
    TQVShapes* LoadAndPaint(const QString& path)
    {
        EXPECT_TRUE(Map->LoadFromFile(path));
        TQVShapes* group = Map->ShapesGroup()->getShapes(QString());
        EXPECT_TRUE(PumpUntil([&] { return !group->isLoading() && group->Count() > 0; }));
        group->getBounds();
        Map->fitBounds(group->NorthEastLatitude(), group->NorthEastLongitude(), group->SouthWestLatitude(),
            group->SouthWestLongitude());
        Map->Redraw();
        return group;
    }

    // Pixels not of the empty colour in a small square around a position.
    int InkAt(const QImage& image, double lat, double lng, int radius = 3)
    {
        TLatLng at;
        at.Lat = lat;
        at.Lng = lng;
        const TPointF p = Map->PixelOf(at);
        const QRect area(int(p.X) - radius, int(p.Y) - radius, 2 * radius + 1, 2 * radius + 1);
        const int all = area.intersected(image.rect()).width() * area.intersected(image.rect()).height();
        return all - CountNear(image, Background, 12, area);
    }

    struct TProbe {
        const char* What;
        double Lat;
        double Lng;
    };
    // Every probe shows ink while the group is drawn and none once it is
    // hidden, so the ink is the shapes' own.
    void ExpectDrawn(TQVShapes* group, const std::vector<TProbe>& probes, const QString& screenshot)
    {
        const QImage shown = Map->BackBuffer().copy();
        EXPECT_TRUE(shown.save(QDir(TestOutputDir()).filePath(screenshot)));
        group->setVisible(false);
        Map->Redraw();
        const QImage hidden = Map->BackBuffer().copy();
        group->setVisible(true);
        for (const TProbe& probe : probes) {
            SCOPED_TRACE(probe.What);
            EXPECT_GT(InkAt(shown, probe.Lat, probe.Lng), 2);
            EXPECT_EQ(InkAt(hidden, probe.Lat, probe.Lng), 0);
        }
    }

    std::unique_ptr<FakeClock> Clock;
    LoopbackServer Server;
    std::unique_ptr<QWidget> Window;
    TMapInternals* Map = nullptr;
};

TEST_F(FormatsOnMap, GpxTracksAndWaypoints)
{
    const QString path = MakeTempDir() + QStringLiteral("/hike.gpx");
    ASSERT_TRUE(WriteFile(path, ReadFixture("formats/hike.gpx")));
    TQVShapes* group = LoadAndPaint(path);
    EXPECT_EQ(group->Markers()->Count(), 3);
    EXPECT_EQ(group->Lines()->Count(), 2);
    ExpectDrawn(group,
        { { "summit waypoint", 45.832622, 6.865175 }, { "refuge waypoint", 45.878213, 6.887621 },
            { "second track", 45.905, 6.905 } },
        QStringLiteral("formats_gpx.png"));
}

TEST_F(FormatsOnMap, KmlStylesFoldersAndPictures)
{
    // The document beside its pictures; the web icon is served here.
    const QString dir = MakeTempDir();
    QByteArray kml = ReadFixture("formats/trails.kml");
    kml.replace("http://maps.example.org/", Server.Url(QStringLiteral("/")).toUtf8());
    Server.SetRoute("/pin.png", { 200, EncodedPicture(QColor(200, 0, 200), "PNG", 24, 24), "image/png" });
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/trails.kml"), kml));
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/icons/summit.png"), EncodedPicture(QColor(0, 120, 0), "PNG", 24, 24)));
    // The ground overlay's scan is left out: it would cover the glacier.

    TQVShapes* group = LoadAndPaint(dir + QStringLiteral("/trails.kml"));
    EXPECT_EQ(group->Markers()->Count(), 3);
    EXPECT_EQ(group->Lines()->Count(), 3);
    EXPECT_EQ(group->Polygones()->Count(), 1);
    // The relative icon was completed with the document's folder and found.
    const QString summit = QDir(dir).absolutePath() + QStringLiteral("/icons/summit.png");
    // Pictures arrive through the image thread and a marker takes its
    // picture at a later paint: paint until each icon shows in its own
    // colour above its position.
    const TPointF summitAt = Map->PixelOf(TLatLng { 6.8652, 45.8326 });
    const TPointF hutAt = Map->PixelOf(TLatLng { 6.9, 45.9 });
    const auto iconsShown = [&] {
        const QImage& back = Map->BackBuffer();
        return CountNear(back, 0xFF007800, 24, QRect(int(summitAt.X) - 20, int(summitAt.Y) - 40, 40, 42)) > 300
            && CountNear(back, 0xFFC800C8, 24, QRect(int(hutAt.X) - 20, int(hutAt.Y) - 30, 40, 32)) > 300;
    };
    EXPECT_TRUE(PumpUntil([&] {
        Map->Redraw();
        return !Map->ShapesGroup()->getGraphic(summit).isNull()
            && !Map->ShapesGroup()->getGraphic(Server.Url(QStringLiteral("/pin.png"))).isNull() && iconsShown();
    }));
    ExpectDrawn(group,
        { { "summit icon", 45.8326, 6.8652 }, { "hut icon", 45.9, 6.9 }, { "ascent line", 45.87875, 6.8878 },
            { "network line", 45.925, 6.925 }, { "glacier", 45.86, 6.86 } },
        QStringLiteral("formats_kml.png"));
}

TEST_F(FormatsOnMap, GeoJsonEveryGeometryType)
{
    const QString path = MakeTempDir() + QStringLiteral("/world.geojson");
    ASSERT_TRUE(WriteFile(path, ReadFixture("formats/rfc7946.geojson")));
    TQVShapes* group = LoadAndPaint(path);
    EXPECT_GT(group->Markers()->Count() + group->Pois()->Count(), 0);
    EXPECT_GT(group->Lines()->Count(), 0);
    EXPECT_GT(group->Polygones()->Count(), 0);
    ExpectDrawn(group,
        { { "point", 0.5, 102.0 }, { "line string", 0.5, 102.5 }, { "polygon", 0.1, 100.5 },
            { "multi polygon", 2.5, 102.6 } },
        QStringLiteral("formats_geojson.png"));
}

} // namespace
