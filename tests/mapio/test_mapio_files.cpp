// Files and web addresses of a set of groups and of one group: the text
// written as UTF-8 with a byte-order mark and CR LF and read back, each kind
// saved in the form its load reads, the GPX road by extension in any case,
// loopback URLs with their base folder, failed GETs, missing files.
#include "LoopbackServer.h"
#include "MapIoFixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

using mapiotest::MapIoTest;

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// the same as an empty one.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The text as SaveTextToFile writes it: every line ended by CR LF.
QString WithCrLf(const QString& text) { return SplitMapFileLines(text).join(QStringLiteral("\r\n")) + "\r\n"; }

// Gives each test its own temporary folder. The destructor removes any converters installed for
// GPX, KML and GeoJSON, so a converter one test installs does not carry over into the next.
class MapIoFiles : public MapIoTest {
protected:
    ~MapIoFiles() override
    {
        for (TQVMapFileKind kind : { mfkGpx, mfkKml, mfkGeoJSON })
            SetShapesConverter(kind, {});
    }
    // Puts a point of interest with non-ASCII letters in the default group and a marker in "Ways".
    // The saved text then holds two groups and characters that only survive an exact UTF-8 round
    // trip.
    void FillSet()
    {
        PoiIn(Set->getShapes(QString()), QStringLiteral("Příliš žluťoučký"));
        MarkerIn(Set->getShapes(QStringLiteral("Ways")), QStringLiteral("w0"));
    }
    // A fresh folder for each test; every path a test writes is built under it.
    QString Dir = MakeTempDir();
};

TEST_F(MapIoFiles, SavedWithBomAndCrLfAndReadBackWhole)
{
    FillSet();
    const QString path = Dir + QStringLiteral("/map.txt");
    ASSERT_TRUE(Set->SaveToFile(path));
    const QByteArray bytes = ReadBytes(path);
    // Checks for the UTF-8 byte-order mark (EF BB BF) at the start of the file.
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Each LF must follow a CR and each CR must precede an LF, so no bare line end of either kind
    // appears.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
    EXPECT_EQ(bytes.count('\r'), bytes.count("\r\n"));
    // After the three-byte mark, the file decodes to exactly the set's text with CR LF line ends.
    EXPECT_EQ(QString::fromUtf8(bytes.mid(3)), WithCrLf(Set->ToTxt()));

    EXPECT_TRUE(Copy->LoadFromFile(path));
    EXPECT_EQ(Copy->ToTxt(), Set->ToTxt());
    // Loading a local file sets the base folder to that file's absolute folder, ending in a slash.
    EXPECT_EQ(Copy->BaseDir(), QDir(Dir).absolutePath() + QLatin1Char('/'));
    // A file of nothing loads nothing and says so.
    const QString empty = Dir + QStringLiteral("/empty.txt");
    // The file holds a single empty line, so loading it reads no record and returns false.
    ASSERT_TRUE(SaveTextToFile(empty, QStringLiteral("\r\n")));
    EXPECT_FALSE(Copy->LoadFromFile(empty));
}

TEST_F(MapIoFiles, EachKindIsSavedInTheFormItsLoadReads)
{
    FillSet();
    // The extension picks the writer without regard to case (b.GPX, c.Kml, e.JSON). A name with no
    // extension, or ending in .txt, gets the text form.
    struct Case {
        const char* name;
        std::function<QString()> writer;
    } cases[] = {
        { "a.gpx", [this] { return Set->ToGpx(); } },
        { "b.GPX", [this] { return Set->ToGpx(); } },
        { "c.Kml", [this] { return Set->ToKml(); } },
        { "d.geojson", [this] { return Set->ToGeoJSon(); } },
        { "e.JSON", [this] { return Set->ToGeoJSon(); } },
        { "f.txt", [this] { return Set->ToTxt(); } },
        { "g", [this] { return Set->ToTxt(); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Dir + QLatin1Char('/') + QString::fromLatin1(c.name);
        const QString expected = c.writer();
        // A writer that yields nothing writes no file.
        const bool written = !expected.trimmed().isEmpty();
        EXPECT_EQ(Set->SaveToFile(path), written);
        EXPECT_EQ(QFile::exists(path), written);
        if (written) {
            // Skips the three-byte mark; every kind is written with the mark and CR LF line ends.
            EXPECT_EQ(QString::fromUtf8(ReadBytes(path).mid(3)), WithCrLf(expected));
        }
    }
}

TEST_F(MapIoFiles, GpxInCapitalsTakesTheGpxRoad)
{
    std::atomic<int> calls { 0 };
    // Counts its calls and accepts only text that contains a track. It returns a text record of
    // one point, so the load's result shows that the conversion ran.
    SetShapesConverter(mfkGpx, [&calls](const QString& text, const QString&, QString& shapes) {
        ++calls;
        if (!text.contains(QStringLiteral("<trk>")))
            return false;
        shapes = QStringLiteral("[pois]\r\nname=from gpx;lat=48;lng=2;\r\n");
        return true;
    });
    const QString path = Dir + QStringLiteral("/TRACK.GPX");
    ASSERT_TRUE(SaveTextToFile(path, QStringLiteral("<gpx><trk></trk></gpx>")));
    ASSERT_TRUE(Copy->LoadFromFile(path));
    TQVShapes* home = Copy->getShapes(QString());
    // The converted shapes arrive after LoadFromFile returns, so the events are pumped until the
    // point is present and the load has ended.
    ASSERT_TRUE(PumpUntil([&] { return home->Pois()->Count() == 1 && !Copy->isLoading(); }));
    EXPECT_EQ(PoiNames(home), QStringList { QStringLiteral("from gpx") });
    EXPECT_EQ(calls.load(), 1);
    // A text that is not XML is refused before any worker sees it.
    ASSERT_TRUE(SaveTextToFile(path, QStringLiteral("[pois]\r\nname=x;")));
    EXPECT_FALSE(Copy->LoadFromFile(path));
    EXPECT_EQ(calls.load(), 1);
}

TEST_F(MapIoFiles, GeoJSONGoesToTheDefaultGroupsWorker)
{
    const QString path = Dir + QStringLiteral("/points.GeoJSON");
    // GeoJSON gives longitude first, so [2,48] is latitude 48, longitude 2.
    ASSERT_TRUE(SaveTextToFile(path,
        QStringLiteral("{\"type\":\"FeatureCollection\",\"features\":[{\"type\":\"Feature\","
                       "\"geometry\":{\"type\":\"Point\",\"coordinates\":[2,48]},\"properties\":{}}]}")));
    TQVShapes* home = Copy->getShapes(QString());
    ASSERT_TRUE(Copy->LoadFromFile(path));
    ASSERT_TRUE(PumpUntil([&] { return !home->isLoading(); }));
    EXPECT_EQ(home->Count(), 1);
    // Nothing that could be JSON: refused, no worker started.
    ASSERT_TRUE(SaveTextToFile(path, QStringLiteral("name=a;lat=1;lng=1;")));
    // The second text cannot be JSON: the load fails, no load starts, and the group keeps its
    // single shape.
    EXPECT_FALSE(Copy->LoadFromFile(path));
    EXPECT_FALSE(home->isLoading());
    EXPECT_EQ(home->Count(), 1);
}

TEST_F(MapIoFiles, LoopbackUrlLoadsWithItsBaseFolder)
{
    LoopbackServer server;
    server.SetRoute("/maps/dir/shapes.txt",
        { 200, QByteArray("\xEF\xBB\xBF[pois]\r\nname=Ünï;lat=48;lng=2;\r\n[groupes]\r\nname=;\r\n") });
    const QString url = server.Url(QStringLiteral("/maps/dir/shapes.txt"));
    ASSERT_TRUE(Copy->LoadFromFile(url));
    // The base folder is the URL up to its last slash: /maps/dir/shapes.txt gives /maps/dir/.
    EXPECT_EQ(Copy->BaseDir(), server.Url(QStringLiteral("/maps/dir/")));
    EXPECT_EQ(PoiNames(Copy->getShapes(QString())), QStringList { QStringLiteral("Ünï") });
}

TEST_F(MapIoFiles, FailedGetsAndMissingFilesGiveFalseAndChangeNothing)
{
    LoopbackServer server;
    server.SetRoute("/gone.txt", { 404, QByteArray("[pois]\r\nname=no;lat=1;lng=1;") });
    server.SetRoute("/broken.txt", { 500, QByteArray("[pois]\r\nname=no;lat=1;lng=1;") });
    // A body that is cut mid-transfer, even though its first record is whole; none of it may be
    // kept.
    LoopbackServer::Route cut;
    cut.Body = QByteArray("[pois]\r\nname=no;lat=1;lng=1;\r\nname=half;lat=1;lng=1;\r\n");
    cut.CloseMidBody = true;
    server.SetRoute("/cut.txt", cut);
    QDir(Dir).mkdir(QStringLiteral("folder.txt"));
    // A marked base folder, so a failed load that reset it would show.
    Copy->setBaseDir(QStringLiteral("before/"));
    const QString before = Copy->ToTxt();
    const int32_t count = Copy->Count();
    // Sources that must fail: 404, 500, a cut body, a missing file, a folder named like a text
    // file, and an empty name.
    const QString names[] = {
        server.Url(QStringLiteral("/gone.txt")),
        server.Url(QStringLiteral("/broken.txt")),
        server.Url(QStringLiteral("/cut.txt")),
        Dir + QStringLiteral("/missing.txt"),
        Dir + QStringLiteral("/folder.txt"),
        QString(),
    };
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(Copy->LoadFromFile(name));
        // Each source is tried through both the set's load and a single group's load.
        EXPECT_FALSE(Copy->getShapes(QString())->LoadShapesFromFile(name));
    }
    // After every failure, the text, the base folder and the group count are unchanged.
    EXPECT_EQ(Copy->ToTxt(), before);
    EXPECT_EQ(Copy->BaseDir(), QStringLiteral("before/"));
    EXPECT_EQ(Copy->Count(), count);
    // Saving into a folder that does not exist fails.
    FillSet();
    EXPECT_FALSE(Set->SaveToFile(Dir + QStringLiteral("/no/such/folder/map.txt")));
}

TEST_F(MapIoFiles, GroupLoadsAndSavesItsOwnSections)
{
    TQVShapes* ways = Set->getShapes(QStringLiteral("Ways"));
    PoiIn(ways, QStringLiteral("p0"));
    MarkerIn(ways, QStringLiteral("m0"));
    const QString path = Dir + QStringLiteral("/ways.txt");
    ASSERT_TRUE(ways->SaveToFile(path));
    // The group writes its sections without its name.
    EXPECT_TRUE(ReadBytes(path).startsWith("\xEF\xBB\xBF[pois]\r\nname=p0;"));
    TQVShapes* other = Copy->getShapes(QStringLiteral("other"));
    ASSERT_TRUE(other->LoadShapesFromFile(path));
    EXPECT_EQ(PoiNames(other), QStringList { QStringLiteral("p0") });
    EXPECT_EQ(MarkerNames(other), QStringList { QStringLiteral("m0") });
    // The copy's queue records one load, for the group that read the file.
    EXPECT_EQ(Loaded(CopyQueue), std::vector<TObject*> { other });

    // An empty group, or one not serialised, writes no file.
    EXPECT_FALSE(Set->getShapes(QStringLiteral("empty"))->SaveToFile(Dir + QStringLiteral("/empty.txt")));
    // Once not serialised, even a group that holds shapes writes nothing.
    ways->setSerialize(false);
    EXPECT_FALSE(ways->SaveToFile(Dir + QStringLiteral("/none.txt")));
    EXPECT_FALSE(QFile::exists(Dir + QStringLiteral("/empty.txt")));
    EXPECT_FALSE(QFile::exists(Dir + QStringLiteral("/none.txt")));
}

} // namespace
