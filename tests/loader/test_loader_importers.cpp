// The loader workers with the real importers: GPX and KML documents into a
// group, relative pictures completed with the base folder, and a cut-off
// document that leaves nothing behind for the next one.
#include "../shapes/ShapesFixture.h"
#include "TestSupport.h"
#include "uqvMapFile.h"
#include "uqvNativeShape.h"
#include "uqvNativeShape_loader_convert.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using shapetest::ShapesTest;

// Reads the whole fixture as UTF-8, so accented names such as the refuge's survive; a failed open
// records a non-fatal failure naming the file, and readAll on the unopened file yields empty text,
// so the test goes on with an empty document.
QString Fixture(const char* name)
{
    QFile file(FixturePath(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

class ImportLoader : public ShapesTest {
protected:
    // The fixture's set reports to this test's own Notify object.
    ImportLoader() { Set->setNotify(&Notify); }
    // Set is reset in the destructor's body because Notify, a member of this class, is destroyed
    // right after that body, so the set must be gone while its notify object still exists.
    ~ImportLoader() override { Set.reset(); }
    bool WaitLoaded(TQVShapes* group)
    {
        // False means PumpUntil gave up while the group was still loading; callers assert on it so
        // no count is ever checked on a half-loaded group.
        return PumpUntil([&] { return !group->isLoading(); });
    }
    // The icon of the marker whose record named it so.
    QString IconOf(TQVShapes* group, const QString& name)
    {
        // Linear search that returns the first marker with that name; a missing one yields a text
        // no expected path can equal, and the failure message then names the marker.
        for (int i = 0; i < group->Markers()->Count(); ++i) {
            TQVShapeMarker* marker = group->Markers()->getMarker(i);
            if (marker->Name() == name)
                return marker->filename();
        }
        return QStringLiteral("<no marker %1>").arg(name);
    }

    TQvNotify Notify;
};

TEST_F(ImportLoader, GpxDocumentIntoAGroup)
{
    // Each test loads into a named group of the fixture's set, so results of different documents
    // never mix.
    TQVShapes* group = Set->getShapes(QStringLiteral("hike"));
    group->setToGpx(Fixture("formats/hike.gpx"));
    ASSERT_TRUE(WaitLoaded(group));
    // Three waypoints; two tracks, a line per segment: two, then one.
    ASSERT_EQ(group->Markers()->Count(), 3);
    // Three lines from two tracks means one track brought two segments.
    ASSERT_EQ(group->Lines()->Count(), 3);
    // Every segment in the fixture has two points.
    EXPECT_EQ(group->Lines()->getLine(0)->Count(), 2);
    EXPECT_EQ(group->Lines()->getLine(1)->Count(), 2);
    EXPECT_EQ(group->Lines()->getLine(2)->Count(), 2);
    EXPECT_EQ(group->Lines()->getLine(0)->Name(), QStringLiteral("Day 1"));
    // The second line's hint carries the name of its track, "Day 1", the same as the first line's
    // name, so both lines come from one track.
    EXPECT_EQ(group->Lines()->getLine(1)->Hint(), QStringLiteral("Day 1"));
    EXPECT_DOUBLE_EQ(group->Markers()->getMarker(0)->Latitude(), 45.832622);
    EXPECT_EQ(group->Markers()->getMarker(1)->Name(), QStringLiteral("Refuge du Go\u00FBter"));
}

TEST_F(ImportLoader, KmlRelativePicturesTakeTheBaseFolderWebAddressesStay)
{
    const QString path = FixturePath(QStringLiteral("formats/trails.kml"));
    const QString base = QFileInfo(path).absolutePath() + QLatin1Char('/');
    // The set's road: its base folder goes to the default group.
    Set->setBaseDir(base);
    Set->setToKml(Fixture("formats/trails.kml"));
    // A document given to the set lands in the group with the empty name.
    TQVShapes* group = Set->getShapes(QString());
    ASSERT_TRUE(WaitLoaded(group));
    EXPECT_EQ(group->Markers()->Count(), 3);
    EXPECT_EQ(group->Lines()->Count(), 3); // the MultiGeometry gives two
    EXPECT_EQ(group->Polygones()->Count(), 1);
    EXPECT_EQ(group->Pois()->Count(), 3); // labels
    EXPECT_EQ(IconOf(group, QStringLiteral("Summit")), base + QStringLiteral("icons/summit.png"));
    // An icon that is already a web address is kept as it is, whatever the base.
    EXPECT_EQ(IconOf(group, QStringLiteral("Hut")), QStringLiteral("http://maps.example.org/pin.png"));
    EXPECT_EQ(IconOf(group, QStringLiteral("Scan")), base + QStringLiteral("overlay.jpg"));

    // A group's own base folder, a web address this time.
    TQVShapes* web = Set->getShapes(QStringLiteral("web"));
    // The group's own base folder wins over the set's folder given earlier: Summit's icon takes
    // this prefix and not the fixture folder.
    web->BaseDir = QStringLiteral("http://127.0.0.1:1/kml/");
    web->setToKml(Fixture("formats/trails.kml"));
    ASSERT_TRUE(WaitLoaded(web));
    EXPECT_EQ(IconOf(web, QStringLiteral("Summit")), QStringLiteral("http://127.0.0.1:1/kml/icons/summit.png"));
    EXPECT_EQ(IconOf(web, QStringLiteral("Hut")), QStringLiteral("http://maps.example.org/pin.png"));
}

TEST_F(ImportLoader, CutOffDocumentLeavesNothingForTheNext)
{
    // Each case pairs a truncated document with a well-formed one loaded into a second group;
    // Markers is the count expected in the whole group only.
    const struct {
        const char* Name;
        QString Cut;
        QString Whole;
        int Markers;
    } cases[] = {
        { "gpx", QStringLiteral(R"(<gpx><trk><trkseg><trkpt lat="1" lon="2"/><wpt lat="5" lon="6"><name>)"),
            QStringLiteral(R"(<gpx><wpt lat="3" lon="4"><name>b</name></wpt></gpx>)"), 1 },
        { "kml", QStringLiteral(R"(<kml><Document><Placemark><name>cut</name><LineString><coordinates>1,2 3,4)"),
            QStringLiteral(
                R"(<kml><Document><Placemark><Point><coordinates>4,3</coordinates></Point></Placemark></Document></kml>)"),
            1 },
    };
    // The gpx cut stops inside a waypoint's name after an unfinished track, the kml cut inside a
    // line's coordinates; any track, line or point left over would show up in the next group as an
    // extra marker or line.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TQVShapes* cut = Set->getShapes(QStringLiteral("cut_") + QString::fromLatin1(c.Name));
        TQVShapes* whole = Set->getShapes(QStringLiteral("whole_") + QString::fromLatin1(c.Name));
        // The cut group is waited for before the whole one starts, so the cut parse has ended and
        // anything it left behind would reach the following load.
        if (QString::fromLatin1(c.Name) == QStringLiteral("gpx")) {
            cut->setToGpx(c.Cut);
            ASSERT_TRUE(WaitLoaded(cut));
            whole->setToGpx(c.Whole);
        } else {
            cut->setToKml(c.Cut);
            ASSERT_TRUE(WaitLoaded(cut));
            whole->setToKml(c.Whole);
        }
        ASSERT_TRUE(WaitLoaded(whole));
        EXPECT_EQ(whole->Markers()->Count(), c.Markers);
        EXPECT_EQ(whole->Lines()->Count(), 0);
        EXPECT_EQ(whole->Polygones()->Count(), 0);
    }
}

TEST_F(ImportLoader, RealImportersAreTheDefaultConverters)
{
    QString shapes;
    // The converted text comes back in shapes; the GPX result begins with its markers section.
    ASSERT_TRUE(ConvertToShapesText(mfkGpx, Fixture("formats/hike.gpx"), QString(), shapes));
    EXPECT_TRUE(shapes.startsWith(QStringLiteral("[markers]")));
    // The third argument is the base folder that relative icons are joined to, giving
    // "/b/icons/summit.png".
    ASSERT_TRUE(ConvertToShapesText(mfkKml, Fixture("formats/trails.kml"), QStringLiteral("/b/"), shapes));
    EXPECT_TRUE(shapes.contains(QStringLiteral("icon=/b/icons/summit.png;")));
    ASSERT_TRUE(ConvertToShapesText(mfkGeoJSON, Fixture("formats/rfc7946.geojson"), QString(), shapes));
    EXPECT_TRUE(shapes.contains(QStringLiteral("[polygones]")));
    // A stand-in replaces the importer until it is taken away again.
    SetShapesConverter(mfkGpx, [](const QString&, const QString&, QString& out) {
        out = QStringLiteral("stand-in");
        return true;
    });
    ASSERT_TRUE(ConvertToShapesText(mfkGpx, QStringLiteral("<gpx/>"), QString(), shapes));
    EXPECT_EQ(shapes, QStringLiteral("stand-in"));
    SetShapesConverter(mfkGpx, {});
    ASSERT_TRUE(ConvertToShapesText(mfkGpx, Fixture("formats/hike.gpx"), QString(), shapes));
    EXPECT_TRUE(shapes.startsWith(QStringLiteral("[markers]")));
    // The native kind has no converter, so the call reports failure.
    EXPECT_FALSE(ConvertToShapesText(mfkNative, QStringLiteral("[pois]"), QString(), shapes));
}

} // namespace
