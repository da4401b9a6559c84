// The record reader's clock: it looks at the clock every few records of a
// long list of quick records, not twice a record (the shapes it makes take
// the tick it read last as their style time); a list of long records is
// still followed by a look after each.
#include "../shapes/ShapesFixture.h"
#include "qvThreads.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape.h"
#include "uqvNativeShape_base_build.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using shapetest::ShapesTest;

class MapFileReadClock : public ShapesTest {
protected:
    // A clock that stands still at Tick and counts the main thread's reads.
    MapFileReadClock()
    {
        SetTickCountHook([this] {
            if (QThread::currentThread() == qApp->thread())
                ++Reads;
            return Tick;
        });
    }
    ~MapFileReadClock() override { SetTickCountHook({}); }

    static constexpr uint32_t Tick = 123456;
    std::atomic<int> Reads { 0 };
};

struct TReadClockCase {
    const char* What;
    int Records;
    // Characters of each record's name.
    int NameChars;
    bool Bytes;
    // The most clock reads the whole read may take.
    int MostReads;
};

TEST_F(MapFileReadClock, QuickRecordsAreFollowedByALookEveryFewRecords)
{
    // Lists read by the main thread alone and decoded ahead, from a text and
    // from UTF-8 bytes; long records keep a look after each.
    const TReadClockCase cases[] = {
        { "short list, text", 3000, 8, false, 3000 / 16 },
        { "short list, bytes", 3000, 8, true, 3000 / 16 },
        { "decoded ahead, text", 6000, 8, false, 6000 / 16 },
        { "decoded ahead, bytes", 6000, 8, true, 6000 / 16 },
        { "long records", 40, 100000, false, 1000 },
    };
    for (const TReadClockCase& c : cases) {
        SCOPED_TRACE(c.What);
        QString text;
        for (int i = 0; i < c.Records; ++i)
            text += QStringLiteral("name=%1%2;lat=48;lng=2;\r\n").arg(QString(c.NameChars, QLatin1Char('m'))).arg(i);
        TQVShapes* group = Set->getShapes(QString::fromLatin1(c.What));
        Reads = 0;
        const int32_t made
            = c.Bytes ? Utf8TextToShapeList(group->Markers(), text.toUtf8()) : TextToShapeList(group->Markers(), text);
        const int reads = Reads.load();
        ASSERT_EQ(made, c.Records);
        EXPECT_LE(reads, c.MostReads);
        if (c.NameChars > 1000) {
            EXPECT_GE(reads, c.Records);
        }
        group->Markers()->Clear();
    }
}

TEST_F(MapFileReadClock, ShapesTakeTheTickOfTheInnermostMadeTimeElseTheClock)
{
    const auto styleTime = [] { return TQVShapeMarker(nullptr).TimeStyleChanged(); };
    Reads = 0;
    EXPECT_EQ(styleTime(), Tick);
    EXPECT_EQ(Reads.load(), 1);
    {
        TQVShapeMadeTime outer(7);
        EXPECT_EQ(styleTime(), 7u);
        {
            const TQVShapeMadeTime inner(9);
            EXPECT_EQ(styleTime(), 9u);
        }
        outer.Set(8);
        EXPECT_EQ(styleTime(), 8u);
        // Another thread reads its own clock.
        uint32_t there = 0;
        std::thread([&there, &styleTime] { there = styleTime(); }).join();
        EXPECT_EQ(there, Tick);
    }
    EXPECT_EQ(Reads.load(), 1);
    EXPECT_EQ(styleTime(), Tick);
}

} // namespace
