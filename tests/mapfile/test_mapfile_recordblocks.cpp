// Big lists' records made on two threads on their way to a file: the file
// holds the very bytes the calling thread writes alone, for every kind
// written as bytes, every block size, records skipped, records that break
// a line, and a record writer that fails on either thread.
#include "../shapes/ShapesFixture.h"
#include "TestSupport.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvMapFile_records_fields.h"
#include "uqvNativeShape.h"

#include <QFile>
#include <climits>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// A name in one of several scripts, with characters the format escapes.
QString RecordBlocksName(int i)
{
    const QString scripts[] = {
        QStringLiteral("plain"),
        QStringLiteral("\u00e9t\u00e9 \u0159"),
        QStringLiteral("\u6771\u4eac"),
        QString(QChar(char16_t(0xD83D))) + QChar(char16_t(0xDE00)) + QStringLiteral("pair"),
        QStringLiteral("semi;colon=equals#hash#\r\nbreak"),
        QStringLiteral("lone ") + QChar(char16_t(0xDC00)),
    };
    return QStringLiteral("n%1 ").arg(i) + scripts[i % int(std::size(scripts))];
}

// A writer of raw records (written unescaped): line breaks of every kind
// in some, nothing at all for others, by the shape's tag.
void RecordBlocksRawWriter(qvrecords::TQVRecordBytes& record, TQVShape* shape)
{
    const int32_t tag = shape->Tag();
    if (tag % 7 == 3)
        return;
    const QString breaks[] = { QStringLiteral("a\r\nb"), QStringLiteral("c\nd\n"), QStringLiteral("\re"),
        QStringLiteral("no break \u00e9") };
    record += QLatin1String("tag=");
    record += QStringView(QString::number(tag));
    record += QLatin1String(";raw=");
    record += QStringView(breaks[tag % int(std::size(breaks))]);
}

// A writer that fails at the shape tagged RecordBlocksFailAt.
int32_t RecordBlocksFailAt = -1;
void RecordBlocksFailingWriter(qvrecords::TQVRecordBytes& record, TQVShape* shape)
{
    if (shape->Tag() == RecordBlocksFailAt)
        throw std::runtime_error("record writer failed");
    record += QLatin1String("tag=1;");
}

} // namespace

struct TRecordBlocksCase {
    const char* Name;
    int Markers;
    int Pois;
    int Windows;
    // The first shapes of each list are not serialised (no record).
    int SkipFirst;
    TQVRecordWriting How;
};

class MapFileRecordBlocksTest : public shapetest::ShapesTest {
protected:
    struct TWritten {
        QByteArray Bytes;
        int32_t Records = 0;
        int64_t Lines = 0;
    };

    // Shapes of the three kinds written as bytes, every 13th and the first
    // skipFirst not serialised, one marker with a description longer than
    // the writer's chunk.
    void RecordBlocksFill(const TRecordBlocksCase& c)
    {
        for (int i = 0; i < c.Markers + c.Pois + c.Windows; ++i) {
            TQVShape* shape = nullptr;
            if (i < c.Markers)
                shape = Group->Markers()->getMarker(Group->Markers()->Add(48 + i * 1e-4, 2 + i * 1e-4));
            else if (i < c.Markers + c.Pois)
                shape = Group->Pois()->getPoi(Group->Pois()->Add(47 - i * 1e-4, 3.123456789012345));
            else
                shape = Group->InfoWindows()->at(Group->InfoWindows()->Add(46, 4 + i * 1e-3, RecordBlocksName(i)));
            shape->setName(RecordBlocksName(i));
            shape->setHint(RecordBlocksName(i + 1));
            const int inList = i < c.Markers ? i : i < c.Markers + c.Pois ? i - c.Markers : i - c.Markers - c.Pois;
            if (i % 13 == 0 || inList < c.SkipFirst)
                shape->setSerialize(false);
        }
        if (c.Markers > 7)
            Group->Markers()->getMarker(7)->setDescription(QString(300000, QLatin1Char('d')));
    }

    // A list written under a header by WriteShapeListLines with `how`.
    TWritten RecordBlocksWrite(TQVShapeList* list, const TQVRecordWriting& how)
    {
        TWritten written;
        const QString path = MakeTempDir() + QStringLiteral("/records.txt");
        TQVMapFileWriter out(path);
        written.Records = WriteShapeListLines(out, list, QStringLiteral("[section]"), how);
        written.Lines = out.LineCount();
        EXPECT_TRUE(out.Commit());
        written.Bytes = ReadFileBytes(path);
        return written;
    }

    // The records of a raw writer, as the calling thread alone writes
    // them.
    static QByteArray RecordBlocksOneThread(TQVShapeList* list, void (*write)(qvrecords::TQVRecordBytes&, TQVShape*))
    {
        const QString path = MakeTempDir() + QStringLiteral("/one.txt");
        TQVMapFileWriter out(path);
        qvrecords::TQVRecordBytes record;
        for (int32_t i = 0; i < list->Count(); ++i) {
            record.clear();
            write(record, list->getShape(i));
            if (!record.isEmpty())
                out.Utf8Line(QByteArrayView(record.data(), record.size()), record.MayBreakLine());
        }
        EXPECT_TRUE(out.Commit());
        return ReadFileBytes(path);
    }
};

TEST_F(MapFileRecordBlocksTest, TwoThreadsWriteTheBytesOfOne)
{
    const TRecordBlocksCase cases[] = {
        { "empty lists", 0, 0, 0, 0, { 0, 3 } },
        { "one shape each", 1, 1, 1, 0, { 0, 3 } },
        { "a block a record", 40, 40, 40, 0, { 0, 1 } },
        { "blocks not dividing the list, mixed kinds", 700, 700, 300, 0, { 0, 7 } },
        { "the first blocks without a record", 60, 60, 60, 10, { 0, 4 } },
        { "just under the threshold", 4095, 0, 0, 0, {} },
        { "at the threshold", 4096, 0, 0, 0, {} },
        { "just over the threshold", 4097, 0, 0, 0, {} },
    };
    for (const TRecordBlocksCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Group->Clear();
        RecordBlocksFill(c);
        for (TQVShapeList* list :
            std::initializer_list<TQVShapeList*> { Group->Markers(), Group->Pois(), Group->InfoWindows() }) {
            const TWritten one = RecordBlocksWrite(list, { INT32_MAX, 512 });
            const TWritten two = RecordBlocksWrite(list, c.How);
            EXPECT_EQ(two.Bytes, one.Bytes);
            EXPECT_EQ(two.Records, one.Records);
            EXPECT_EQ(two.Lines, one.Lines);
            // Every serialised shape has its line, under the header when
            // there is any.
            int32_t serialised = 0;
            for (int32_t i = 0; i < list->Count(); ++i)
                serialised += list->getShape(i)->Serialize() ? 1 : 0;
            EXPECT_EQ(two.Records, serialised);
            EXPECT_EQ(two.Lines, serialised > 0 ? serialised + 1 : 0);
            EXPECT_EQ(two.Bytes.startsWith("\xEF\xBB\xBF[section]\r\n"), serialised > 0);
        }
    }
}

// Records written unescaped may break a line: such a record made ahead is
// split as the calling thread splits it, among plain records and empty
// ones, at every block size.
TEST_F(MapFileRecordBlocksTest, RecordsBreakingLinesAreSplitAsOnOneThread)
{
    for (int i = 0; i < 90; ++i)
        AddMarkerAt(i, i)->setTag(i);
    const QByteArray one = RecordBlocksOneThread(Group->Markers(), RecordBlocksRawWriter);
    ASSERT_TRUE(one.contains("raw=a\r\nb\r\ntag="));
    for (const int32_t block : { 1, 2, 5, 64 }) {
        SCOPED_TRACE(block);
        const QString path = MakeTempDir() + QStringLiteral("/two.txt");
        TQVMapFileWriter out(path);
        EXPECT_EQ(qvrecords::WriteRecordBlocks(out, Group->Markers(), {}, RecordBlocksRawWriter, block), 77);
        ASSERT_TRUE(out.Commit());
        EXPECT_EQ(ReadFileBytes(path), one);
    }
}

// A record writer that fails, on whichever thread made its block: the
// failure reaches the caller, the worker is joined, and nothing reaches
// the file's name.
TEST_F(MapFileRecordBlocksTest, AFailingRecordFailsTheSave)
{
    for (int i = 0; i < 40; ++i)
        AddMarkerAt(i, i)->setTag(i);
    for (const int32_t failAt : { 0, 1, 2, 9, 39 }) {
        SCOPED_TRACE(failAt);
        RecordBlocksFailAt = failAt;
        const QString path = MakeTempDir() + QStringLiteral("/failed.txt");
        {
            TQVMapFileWriter out(path);
            EXPECT_THROW(qvrecords::WriteRecordBlocks(out, Group->Markers(), {}, RecordBlocksFailingWriter, 2),
                std::runtime_error);
        }
        EXPECT_FALSE(QFile::exists(path));
    }
    RecordBlocksFailAt = -1;
}
