// What the text format tells when it leaves something out: a record line
// without a field, a map-section line without a value, a file that is not
// text. Each is told once, in the shapes category, with its cause.
#include "../shapes/ShapesFixture.h"
#include "LogCapture.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape.h"

#include <QFile>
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
