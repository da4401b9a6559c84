// What the text format tells when it leaves something out: a record line
// without a field, a map-section line without a value, a file that is not
// text. Each is told once, in the shapes category, with its cause.
#include "../shapes/ShapesFixture.h"
#include "LogCapture.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape.h"

#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

class RecordLog : public shapetest::ShapesTest { };

TEST_F(RecordLog, RecordLinesWithoutAFieldAreToldOnceWithTheirCount)
{
    TLogCapture log;
    const QString text = QStringLiteral("lat=48;lng=2;\r\ngarbage one\r\nlat=48.1;lng=2.1;\r\ngarbage two\r\n");
    // Every line still makes a shape: only the telling is new.
    EXPECT_EQ(TextToShapeList(Group->Markers(), text), 4);
    EXPECT_EQ(log.Count("qv.shapes", QtWarningMsg), 1);
    EXPECT_EQ(
        log.Count("qv.shapes", QtWarningMsg, { QStringLiteral("2 record lines"), QStringLiteral("garbage one") }), 1);

    TLogCapture quiet;
    EXPECT_EQ(TextToShapeList(Group->Markers(), QStringLiteral("lat=1;lng=2;\r\n")), 1);
    EXPECT_EQ(quiet.Entries().size(), 0u);
}

// A long list is decoded ahead on other threads, which look for the lines
// without a field as they go: the same one message, with the count over
// every batch and the first such line, from a text and from a file's bytes.
TEST_F(RecordLog, LongListsTellTheirLinesWithoutAFieldOnce)
{
    constexpr int Records = 5000; // past the decode-ahead threshold, several batches
    const struct {
        const char* Label;
        std::vector<int> Bad; // lines without a field
    } cases[] = {
        { "first line", { 0 } },
        { "across a batch's end", { 1023, 1024, 1025 } },
        { "last line", { Records - 1 } },
        { "spread", { 7, 2048, 3071, 4999 } },
    };
    for (const auto& c : cases) {
        for (const bool poi : { false, true }) {
            for (const bool bytes : { false, true }) {
                SCOPED_TRACE(testing::Message() << c.Label << (poi ? " points" : " markers") << (bytes ? " utf8" : ""));
                QString text;
                for (int i = 0; i < Records; ++i) {
                    if (std::find(c.Bad.begin(), c.Bad.end(), i) != c.Bad.end())
                        text += QStringLiteral("garbage line %1\r\n").arg(i);
                    else
                        text += QStringLiteral("lat=48.%1;lng=2.1;\r\n").arg(i);
                }
                TQVShapeList* list = poi ? static_cast<TQVShapeList*>(Group->Pois()) : Group->Markers();
                list->Clear();
                TLogCapture log;
                const int32_t made = bytes ? Utf8TextToShapeList(list, text.toUtf8()) : TextToShapeList(list, text);
                EXPECT_EQ(made, Records);
                const QString count = QStringLiteral("%1 record lines").arg(c.Bad.size());
                const QString first = QStringLiteral("garbage line %1").arg(c.Bad.front());
                EXPECT_EQ(log.Count("qv.shapes", QtWarningMsg, { QStringLiteral("hold no field") }), 1);
                EXPECT_EQ(log.Count("qv.shapes", QtWarningMsg, { count, first }), 1);
            }
        }
    }
}

TEST(MapFileLog, MapSectionLinesWithoutAValueAreToldOnce)
{
    TLogCapture log;
    const TQVMapView view
        = ReadMapSection(TQVMapDataFile(QStringLiteral("[map]\r\nzoom=7\r\nnot a setting\r\nneither\r\n\r\n")));
    EXPECT_EQ(view.Zoom, 7);
    EXPECT_EQ(log.Count("qv.shapes", QtWarningMsg), 1);
    EXPECT_EQ(log.Count("qv.shapes", QtWarningMsg, { QStringLiteral("2 lines of the map section") }), 1);
}

TEST(MapFileLog, ABinaryFileIsRefusedWithItsName)
{
    const QString name = QStringLiteral(QV_OUTPUT_DIR "/mapfile_log_binary.txt");
    {
        QFile file(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("[markers]\0lat=1", 15));
    }
    TLogCapture log;
    QString text;
    EXPECT_FALSE(ReadTextFile(name, text));
    EXPECT_EQ(
        log.Count("qv.shapes", QtWarningMsg, { QStringLiteral("mapfile_log_binary.txt"), QStringLiteral("not text") }),
        1);
    QFile::remove(name);
}

} // namespace
