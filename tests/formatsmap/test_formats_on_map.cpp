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
    // One line per segment: the first track has two, the second one.
    EXPECT_EQ(group->Lines()->Count(), 3);
    EXPECT_EQ(group->Lines()->getLine(0)->Name(), QStringLiteral("Day 1"));
    EXPECT_EQ(group->Lines()->getLine(1)->Hint(), QStringLiteral("Day 1"));
    EXPECT_EQ(group->Lines()->getLine(2)->Name(), QStringLiteral("Day 2"));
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

// A ground overlay with a rotation after its west edge lands on its own
// box: a picture of four coloured quarters is probed near each corner of the
// box on the painted map, and just outside the box the map shows through.
TEST_F(FormatsOnMap, KmlGroundOverlayLandsOnItsBox)
{
    constexpr double North = 37.91904192681665, South = 37.46543388598137;
    constexpr double East = 15.35832653742206, West = 14.60128369746704;
    struct TQuarter {
        const char* What;
        QColor Colour;
        double Lat, Lng; // a position inside the quarter, near the box's corner
    };
    const double dLat = (North - South) * 0.08, dLng = (East - West) * 0.08;
    const TQuarter quarters[] = { { "north-west", QColor(220, 0, 0), North - dLat, West + dLng },
        { "north-east", QColor(0, 160, 0), North - dLat, East - dLng },
        { "south-west", QColor(0, 0, 220), South + dLat, West + dLng },
        { "south-east", QColor(240, 200, 0), South + dLat, East - dLng } };
    QImage picture(40, 40, QImage::Format_ARGB32);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixelColor(x, y, quarters[(y < 20 ? 0 : 2) + (x < 20 ? 0 : 1)].Colour);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const QString dir = MakeTempDir();
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/etna.png"), png));
    ASSERT_TRUE(WriteFile(dir + QStringLiteral("/etna.kml"), ReadFixture("formats/etna_overlay.kml")));

    ASSERT_TRUE(Map->LoadFromFile(dir + QStringLiteral("/etna.kml")));
    TQVShapes* group = Map->ShapesGroup()->getShapes(QString());
    ASSERT_TRUE(PumpUntil([&] { return !group->isLoading() && group->Markers()->Count() > 0; }));
    TQVShapeMarker* overlay = group->Markers()->getMarker(0);
    EXPECT_TRUE(overlay->fitBounds());
    EXPECT_DOUBLE_EQ(overlay->SouthWestLongitude(), West);
    EXPECT_DOUBLE_EQ(overlay->NorthEastLongitude(), East);
    EXPECT_DOUBLE_EQ(overlay->NorthEastLatitude(), North);
    EXPECT_DOUBLE_EQ(overlay->SouthWestLatitude(), South);
    // The view holds the box with a margin of map around it.
    const double mLat = (North - South) * 0.3, mLng = (East - West) * 0.3;
    Map->fitBounds(North + mLat, East + mLng, South - mLat, West - mLng);

    const QString file = QDir(dir).absolutePath() + QStringLiteral("/etna.png");
    const auto probe = [&](double lat, double lng) {
        const TPointF p = Map->PixelOf(TLatLng { lng, lat });
        return PixelAt(Map->BackBuffer(), int(p.X), int(p.Y));
    };
    // The picture arrives through the image thread and shows from a later paint.
    EXPECT_TRUE(PumpUntil([&] {
        Map->Redraw();
        return !Map->ShapesGroup()->getGraphic(file).isNull()
            && ColorNear(probe(quarters[0].Lat, quarters[0].Lng), quarters[0].Colour.rgba(), 24);
    }));
    EXPECT_TRUE(Map->BackBuffer().copy().save(QDir(TestOutputDir()).filePath(QStringLiteral("formats_overlay.png"))));
    for (const TQuarter& q : quarters) {
        SCOPED_TRACE(q.What);
        EXPECT_TRUE(ColorNear(probe(q.Lat, q.Lng), q.Colour.rgba(), 24)) << std::hex << probe(q.Lat, q.Lng);
    }
    // Just beyond each edge the map shows, not the picture.
    const struct {
        const char* What;
        double Lat, Lng;
    } outside[] = { { "west", (North + South) / 2, West - dLng }, { "east", (North + South) / 2, East + dLng },
        { "north", North + dLat, (East + West) / 2 }, { "south", South - dLat, (East + West) / 2 } };
    for (const auto& o : outside) {
        SCOPED_TRACE(o.What);
        EXPECT_TRUE(ColorNear(probe(o.Lat, o.Lng), Background, 12)) << std::hex << probe(o.Lat, o.Lng);
    }
}

} // namespace
