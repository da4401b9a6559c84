// The map control as text: the "[map]" view section in front of the
// whole-map text, its defaults, and the control's files.
#include "../mapcontrol/MapTestSupport.h"
#include "uqvMapFile.h"
#include "uqvNativeShape.h"

#include <QFile>
#include <gtest/gtest.h>

class MapIoMap : public ::testing::Test {
protected:
    TLoopbackTileHosts Hosts;
    QString Dir = MakeTempDir();
};

namespace {

void ExpectView(
    const TMapInternals& map, double lat, double lng, int zoom, int scale, bool draggable, TTileServer server)
{
    EXPECT_NEAR(map.Latitude(), lat, 1e-9);
    EXPECT_NEAR(map.Longitude(), lng, 1e-9);
    EXPECT_EQ(map.Zoom(), zoom);
    EXPECT_EQ(map.ZoomScaleFactor(), scale);
    EXPECT_EQ(map.Draggable(), draggable);
    EXPECT_EQ(map.TileServer(), server);
}

TEST_F(MapIoMap, ViewAndShapesRoundTripThroughAFile)
{
    TMapInternals map;
    ASSERT_TRUE(map.ShowAndPaint(320, 240));
    map.setTileServer(tsArcGisWorldTopoMap);
    map.setCenter(45.5, 5.25);
    map.setZoom(11);
    map.setZoomScaleFactor(30);
    map.setDraggable(false);
    map.AddPOI(45.5, 5.25, QStringLiteral("Ways"))->setName(QStringLiteral("here"));

    const QString text = map.toTxt();
    EXPECT_TRUE(text.startsWith(QStringLiteral("[map]\r\ndraggable=false\r\nlatitude=45.5\r\nlongitude=5.25\r\n"
                                               "zoom=11\r\nzoomscale=30\r\ntileserver=")));
    EXPECT_TRUE(text.contains(QStringLiteral("\r\n[Ways.pois]\r\nname=here;")));
    const QString path = Dir + QStringLiteral("/view.map");
    ASSERT_TRUE(map.SaveToFile(path));

    TMapInternals copy;
    ASSERT_TRUE(copy.ShowAndPaint(320, 240));
    ASSERT_TRUE(copy.LoadFromFile(path));
    ExpectView(copy, 45.5, 5.25, 11, 30, false, tsArcGisWorldTopoMap);
    TQVShapes* ways = copy.getShapesGroup(QStringLiteral("Ways"));
    ASSERT_EQ(ways->Pois()->Count(), 1);
    EXPECT_EQ(ways->Pois()->at(0)->Name(), QStringLiteral("here"));
    EXPECT_EQ(copy.toTxt(), text);
}

TEST_F(MapIoMap, MissingViewValuesTakeTheirDefaults)
{
    TMapInternals map;
    ASSERT_TRUE(map.ShowAndPaint(320, 240));
    map.setTileServer(tsArcGisWorldTopoMap);
    map.setCenter(10, 20);
    map.setZoom(6);
    map.setZoomScaleFactor(20);
    map.setDraggable(false);
    // A text of shapes alone leaves the view as it is.
    map.settoTxt(QStringLiteral("[pois]\r\nname=a;lat=10;lng=20;\r\n"));
    ExpectView(map, 10, 20, 6, 20, false, tsArcGisWorldTopoMap);
    EXPECT_EQ(map.getShapesGroup(QString())->Pois()->Count(), 1);
    // A "[map]" section sets the whole view: what it lacks, or cannot be
    // read, takes its default; names in any case.
    map.settoTxt(QStringLiteral("[map]\r\nZOOM=9\r\nlatitude=north\r\ntileserver=nosuchservice\r\n"));
    ExpectView(map, 43.232951, 0.078082, 9, 0, true, tsOSM);
}

TEST_F(MapIoMap, FilesOfTheControlFailCleanly)
{
    TMapInternals map;
    ASSERT_TRUE(map.ShowAndPaint(320, 240));
    map.setCenter(10, 20);
    const QString before = map.toTxt();
    EXPECT_FALSE(map.LoadFromFile(Dir + QStringLiteral("/missing.txt")));
    EXPECT_FALSE(map.LoadFromFile(Dir));
    EXPECT_FALSE(map.LoadFromFile(Hosts.Server().Url(QStringLiteral("/missing.txt"))));
    EXPECT_EQ(map.toTxt(), before);
    // A GPX file whose writer yields nothing is not written.
    const QString gpx = Dir + QStringLiteral("/a.GPX");
    EXPECT_EQ(map.SaveToFile(gpx), !map.toGpx().trimmed().isEmpty());
    EXPECT_EQ(QFile::exists(gpx), !map.toGpx().trimmed().isEmpty());
}

} // namespace
