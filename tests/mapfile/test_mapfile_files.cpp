// Files and URLs: UTF-8 with a byte-order mark and CR LF, loading by kind
// through the converter hooks, base folders, failed reads and GETs.
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "uqvMapFile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// This helper uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
// returning void.
QByteArray ReadBytes(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// An ASSERT here ends only this helper, and the calling test goes on with its next line.
void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Removes every converter when a test ends.
class MapFileFilesTest : public ::testing::Test {
protected:
    // Converters are installed through SetShapesConverter, outside any one test, so each of these
    // kinds is reset to an empty converter. A converter left behind could call a lambda holding a
    // finished test's locals.
    ~MapFileFilesTest() override
    {
        for (TQVMapFileKind kind : { mfkGpx, mfkKml, mfkGeoJSON })
            SetShapesConverter(kind, {});
    }
    QString Dir = MakeTempDir();
};

TEST_F(MapFileFilesTest, SavedAsUtf8WithBomAndCrLfAndReadBack)
{
    const QString path = Dir + QStringLiteral("/map.txt");
    // The text mixes a LF, a lone CR and a CR LF, and its last line has no end.
    const QString text = QStringLiteral("[pois]\nname=Příliš žluťoučký 東京;\rname=b;\r\nlast");
    ASSERT_TRUE(SaveTextToFile(path, text));
    const QByteArray bytes = ReadBytes(path);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // After the three-byte mark, every line end of whichever kind is written as CR LF, and the
    // last line gets one too.
    EXPECT_EQ(bytes.mid(3), QStringLiteral("[pois]\r\nname=Příliš žluťoučký 東京;\r\nname=b;\r\nlast\r\n").toUtf8());
    // Starting from another text shows that ReadTextFile replaces it. The read drops the mark and
    // keeps the CR LF ends.
    QString read = QStringLiteral("untouched");
    ASSERT_TRUE(ReadTextFile(path, read));
    EXPECT_EQ(read, QStringLiteral("[pois]\r\nname=Příliš žluťoučký 東京;\r\nname=b;\r\nlast\r\n"));
    // Saving over it replaces the file whole.
    ASSERT_TRUE(SaveTextToFile(path, QStringLiteral("x")));
    EXPECT_EQ(ReadBytes(path), QByteArray("\xEF\xBB\xBFx\r\n"));
    EXPECT_FALSE(SaveTextToFile(Dir + QStringLiteral("/no/such/folder/a.txt"), text));
}

// The saved bytes equal the text split into lines, each ended by CR LF,
// converted to UTF-8 as a whole: every kind of line end, empty lines, a
// last line with and without an end, lone surrogates beside line ends.
TEST_F(MapFileFilesTest, SavedBytesEqualLinesJoinedWithCrLf)
{
    // The reference splits with SplitMapFileLines and converts the whole text in one toUtf8 call,
    // so the saved bytes must match however the save converts in pieces.
    const auto expected = [](const QString& text) {
        QString body;
        for (const QString& line : SplitMapFileLines(text))
            body += line + QLatin1String("\r\n");
        return QByteArray("\xEF\xBB\xBF") + body.toUtf8();
    };
    const QChar high(0xD83D), low(0xDE00);
    const QString texts[] = {
        QString(),
        QStringLiteral("\n"),
        QStringLiteral("\r"),
        QStringLiteral("\r\n"),
        QStringLiteral("\n\r"),
        QStringLiteral("\r\r\n\n"),
        QStringLiteral("a\rb\nc\r\nd"),
        QStringLiteral("a\r\nb\r\n"),
        QStringLiteral("end\r"),
        QStringLiteral("\n\nx\n\n"),
        QStringLiteral("東京 žluť\r\nÿ\n€"),
        QString(high) + low + QStringLiteral("\r\n") + low + QStringLiteral("\r") + high,
        QStringLiteral("a") + high + QStringLiteral("\r\n") + high + QStringLiteral("\nb") + low + high,
    };
    const QString path = Dir + QStringLiteral("/lines.txt");
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toUtf8().toPercentEncoding().constData());
        ASSERT_TRUE(SaveTextToFile(path, text));
        EXPECT_EQ(ReadBytes(path), expected(text));
    }
    // A long text of many records keeps every byte too.
    QString big;
    // Line ends alternate: i divisible by 3 ends with LF and the others with CR LF, so i 0 gives
    // LF while i 1 and 2 give CR LF.
    for (int i = 0; i < 5000; ++i)
        big += QStringLiteral("name=marker %1; ü;hint=Stop %1;").arg(i)
            + (i % 3 ? QStringLiteral("\r\n") : QStringLiteral("\n"));
    ASSERT_TRUE(SaveTextToFile(path, big));
    EXPECT_EQ(ReadBytes(path), expected(big));
    // Lines longer than what is converted at a time, surrogate pairs and
    // lone halves at every offset, three-byte characters between them.
    for (const int shift : { 0, 1, 2 }) {
        QString longLines = QString(shift, QLatin1Char('a'));
        for (int i = 0; i < 120000; ++i) {
            // Each turn adds a high half and its low half unless i % 7 is 3. Then it adds a low
            // half, or a euro sign when i % 11 is 5. So i 1 gives a pair then a lone low, i 5 a
            // pair then a euro, and i 38 a lone high then a euro.
            longLines += i % 7 == 3 ? QString(high) : QString(high) + low;
            longLines += i % 11 == 5 ? QStringLiteral("€") : QString(low);
            // A LF after turns 49999 and 99999 gives two lines of 50000 turns and a last one of
            // 20000 turns with no end.
            if (i % 50000 == 49999)
                longLines += QLatin1Char('\n');
        }
        ASSERT_TRUE(SaveTextToFile(path, longLines));
        EXPECT_EQ(ReadBytes(path), expected(longLines)) << shift;
    }
}

TEST_F(MapFileFilesTest, MissingAndBinaryFilesReadAsFalseAndChangeNothing)
{
    QString text = QStringLiteral("before");
    EXPECT_FALSE(ReadTextFile(Dir + QStringLiteral("/missing.txt"), text));
    EXPECT_FALSE(ReadTextFile(QString(), text));
    EXPECT_FALSE(ReadTextFile(Dir, text)); // a folder
    const QString png = Dir + QStringLiteral("/picture.txt");
    // The length is given, so the zero bytes inside the literal are written instead of ending it.
    WriteBytes(png, QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16));
    EXPECT_FALSE(ReadTextFile(png, text));
    EXPECT_EQ(text, QStringLiteral("before"));
    QString base = QStringLiteral("base");
    EXPECT_FALSE(LoadMapFileText(png, text, base));
    EXPECT_FALSE(LoadMapFileText(Dir + QStringLiteral("/missing.txt"), text, base));
    EXPECT_EQ(text, QStringLiteral("before"));
    EXPECT_EQ(base, QStringLiteral("base"));
    EXPECT_EQ(FileToShapesText(Dir + QStringLiteral("/missing.txt")), QString());
}

TEST_F(MapFileFilesTest, KindsByExtensionInAnyCase)
{
    struct Case {
        const char* name;
        TQVMapFileKind kind;
    } cases[] = {
        { "a.gpx", mfkGpx },
        { "/x/TRACK.GPX", mfkGpx },
        { "a.Kml", mfkKml },
        { "a.geojson", mfkGeoJSON },
        { "a.JSON", mfkGeoJSON },
        { "a.txt", mfkNative },
        { "noextension", mfkNative },
        { "dir.gpx/file", mfkNative },
        { "http://h/dir/a.kml?x=1.gpx", mfkKml },
        { "http://h/a.json#frag.gpx", mfkGeoJSON },
        { "http://h.gpx/", mfkNative },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapFileKind(QString::fromLatin1(c.name)), c.kind) << c.name;
}

TEST_F(MapFileFilesTest, ConvertedRoadsGiveNothingUntilAConverterIsInstalled)
{
    const QString path = Dir + QStringLiteral("/TRACK.GPX");
    ASSERT_TRUE(SaveTextToFile(path, QStringLiteral("<gpx></gpx>")));
    // Never the GPX text handed on as if it were the component's own.
    EXPECT_EQ(FileToShapesText(path), QString());
    QString seenBase;
    // The converter records the base it is given and refuses any text not starting with <gpx>,
    // which the rewritten file below relies on.
    SetShapesConverter(mfkGpx, [&seenBase](const QString& text, const QString& baseDir, QString& shapes) {
        seenBase = baseDir;
        if (!text.startsWith(QStringLiteral("<gpx>")))
            return false;
        shapes = QStringLiteral("[pois]\r\nname=fromgpx;");
        return true;
    });
    EXPECT_EQ(FileToShapesText(path), QStringLiteral("[pois]\r\nname=fromgpx;"));
    // The base handed to a converter is the file's absolute folder with a trailing slash.
    EXPECT_EQ(seenBase, QDir(Dir).absolutePath() + QLatin1Char('/'));
    // A converter that fails gives nothing.
    ASSERT_TRUE(SaveTextToFile(path, QStringLiteral("not gpx")));
    EXPECT_EQ(FileToShapesText(path), QString());
    // The component's own text passes as it stands; a KML file has no converter.
    const QString own = Dir + QStringLiteral("/own.txt");
    ASSERT_TRUE(SaveTextToFile(own, QStringLiteral("[pois]\r\nname=a;")));
    EXPECT_EQ(FileToShapesText(own), QStringLiteral("[pois]\r\nname=a;\r\n"));
    const QString kml = Dir + QStringLiteral("/a.kml");
    ASSERT_TRUE(SaveTextToFile(kml, QStringLiteral("<kml/>")));
    EXPECT_EQ(FileToShapesText(kml), QString());
    // The raw text and its kind still come through LoadMapFileText.
    QString text, base;
    TQVMapFileKind kind = mfkNative;
    // LoadMapFileText returns the raw text and its kind without converting, even where the
    // converter would fail.
    ASSERT_TRUE(LoadMapFileText(path, text, base, &kind));
    EXPECT_EQ(kind, mfkGpx);
    EXPECT_EQ(text, QStringLiteral("not gpx\r\n"));
}

TEST_F(MapFileFilesTest, BaseFolders)
{
    // The base is everything up to the path's last slash. A slash inside the query does not count,
    // and a bare host gets a slash added.
    EXPECT_EQ(MapFileBaseDir(QStringLiteral("http://host/dir/a.kml")), QStringLiteral("http://host/dir/"));
    EXPECT_EQ(
        MapFileBaseDir(QStringLiteral("https://host:8080/a/b/c.kml?x=/y")), QStringLiteral("https://host:8080/a/b/"));
    EXPECT_EQ(MapFileBaseDir(QStringLiteral("http://host")), QStringLiteral("http://host/"));
    EXPECT_EQ(MapFileBaseDir(Dir + QStringLiteral("/a.kml")), QDir(Dir).absolutePath() + QLatin1Char('/'));
}

TEST_F(MapFileFilesTest, LoopbackUrlWithItsBaseFolder)
{
    LoopbackServer server;
    LoopbackServer::Route ok;
    // The body starts with the byte-order mark, which the loaded text below must not hold.
    ok.Body = QByteArray("\xEF\xBB\xBF[pois]\r\nname=Žluť;");
    server.SetRoute("/dir/map.txt", ok);
    LoopbackServer::Route kml;
    kml.Body = QByteArray("<kml/>");
    server.SetRoute("/dir/sub/places.KML", kml);
    LoopbackServer::Route missing;
    missing.Status = 404;
    missing.Body = QByteArray("[pois]\r\nname=errorpage;");
    server.SetRoute("/dir/gone.txt", missing);
    LoopbackServer::Route broken;
    broken.Body = QByteArray(4096, 'x');
    broken.CloseMidBody = true;
    server.SetRoute("/dir/broken.txt", broken);

    QString text, base;
    // kind starts as mfkGpx so the check below sees it overwritten with mfkNative.
    TQVMapFileKind kind = mfkGpx;
    ASSERT_TRUE(LoadMapFileText(server.Url(QStringLiteral("/dir/map.txt")), text, base, &kind));
    // The GET's text loses the mark and, unlike a saved file's text, gains no CR LF at its end.
    EXPECT_EQ(text, QStringLiteral("[pois]\r\nname=Žluť;"));
    EXPECT_EQ(base, server.Url(QStringLiteral("/dir/")));
    EXPECT_EQ(kind, mfkNative);
    EXPECT_EQ(UrlToShapesText(server.Url(QStringLiteral("/dir/map.txt"))), QStringLiteral("[pois]\r\nname=Žluť;"));

    QString seenBase;
    SetShapesConverter(mfkKml, [&seenBase](const QString&, const QString& baseDir, QString& shapes) {
        seenBase = baseDir;
        shapes = QStringLiteral("[markers]\r\nname=k;");
        return true;
    });
    // The upper-case .KML path still picks the KML converter, which sees the URL's folder as its
    // base.
    EXPECT_EQ(
        FileToShapesText(server.Url(QStringLiteral("/dir/sub/places.KML"))), QStringLiteral("[markers]\r\nname=k;"));
    EXPECT_EQ(seenBase, server.Url(QStringLiteral("/dir/sub/")));

    // A failed GET gives false and changes nothing: an error status, a cut
    // answer, a closed port.
    for (const QString& url : { server.Url(QStringLiteral("/dir/gone.txt")),
             server.Url(QStringLiteral("/dir/broken.txt")), QStringLiteral("http://127.0.0.1:1/map.txt") }) {
        SCOPED_TRACE(url.toStdString());
        // Sentinel values in every output show that a failed load writes none of them, the kind
        // included.
        QString t = QStringLiteral("kept"), b = QStringLiteral("kept");
        TQVMapFileKind k = mfkKml;
        EXPECT_FALSE(LoadMapFileText(url, t, b, &k));
        EXPECT_EQ(t, QStringLiteral("kept"));
        EXPECT_EQ(b, QStringLiteral("kept"));
        EXPECT_EQ(k, mfkKml);
        EXPECT_EQ(UrlToShapesText(url), QString());
        EXPECT_EQ(FileToShapesText(url), QString());
    }
}

} // namespace
