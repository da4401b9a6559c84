// Messages of shapes changed on a worker thread: coalesced per shape,
// delivered in bounded batches, forgotten with their shape.
#include "GroupsFixture.h"
#include "uqvNativeShape_set_notices.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

using namespace groupstest;

namespace {

// Distinct addresses standing for shapes: the queue never reads them.
TQVShape* FakeShape(int n) { return reinterpret_cast<TQVShape*>(uintptr_t(0x1000) * uintptr_t(n + 1)); }

// Messages in the order they are taken, each with its shape.
using Taken = std::vector<std::pair<uint32_t, TQVShape*>>;

Taken TakeAll(TQVShapeNotices& notices)
{
    Taken taken;
    uint32_t msg = 0;
    TQVShape* shape = nullptr;
    while (notices.Take(msg, shape))
        taken.emplace_back(msg, shape);
    return taken;
}

TEST(ShapeNotices, EachShapeWaitsOnceInTheOrderOfItsFirstMessage)
{
    TQVShape* a = FakeShape(1);
    TQVShape* b = FakeShape(2);
    TQVShapeNotices notices;
    notices.Add(10, a);
    notices.Add(11, b);
    notices.Add(12, a);
    notices.Add(10, a); // waits already
    notices.Add(11, b); // waits already
    EXPECT_EQ(notices.Count(), 3u);
    EXPECT_EQ(notices.ShapeCount(), 2u);
    EXPECT_EQ(TakeAll(notices), (Taken { { 10, a }, { 12, a }, { 11, b } }));
    EXPECT_TRUE(notices.Empty());
    EXPECT_EQ(notices.Count(), 0u);
}

TEST(ShapeNotices, AMessageTakenMayWaitAgain)
{
    TQVShape* a = FakeShape(1);
    TQVShapeNotices notices;
    notices.Add(10, a);
    notices.Add(12, a);
    uint32_t msg = 0;
    TQVShape* shape = nullptr;
    ASSERT_TRUE(notices.Take(msg, shape));
    EXPECT_EQ(msg, 10u);
    notices.Add(10, a); // told once, changed again: the observers hear it again
    notices.Add(12, a); // still waiting
    EXPECT_EQ(TakeAll(notices), (Taken { { 12, a }, { 10, a } }));
}

TEST(ShapeNotices, AForgottenShapeLeavesNothingBehind)
{
    struct Case {
        const char* Name;
        int Taken; // messages of the first shape taken before it goes
    };
    for (const Case& c : { Case { "waiting whole", 0 }, Case { "half taken", 1 } }) {
        SCOPED_TRACE(c.Name);
        TQVShape* a = FakeShape(1);
        TQVShape* b = FakeShape(2);
        TQVShapeNotices notices;
        notices.Add(10, a);
        notices.Add(12, a);
        notices.Add(11, b);
        uint32_t msg = 0;
        TQVShape* shape = nullptr;
        for (int i = 0; i < c.Taken; ++i)
            notices.Take(msg, shape);
        notices.Forget(a);
        notices.Forget(FakeShape(3)); // never queued: nothing
        EXPECT_EQ(notices.Count(), 1u);
        EXPECT_EQ(TakeAll(notices), (Taken { { 11, b } }));
        notices.Add(13, a); // back again after it went: a new entry
        EXPECT_EQ(TakeAll(notices), (Taken { { 13, a } }));
    }
}

class WorkerNotices : public GroupsTest {
protected:
    // Markers made on the main thread, quietly (no message of their own).
    std::vector<TQVShapeMarker*> Markers(int n)
    {
        std::vector<TQVShapeMarker*> markers;
        for (int i = 0; i < n; ++i)
            markers.push_back(MarkerIn(Group, 100, 100));
        Messages.clear();
        return markers;
    }
    // Runs the calls handed over to the main thread until now, one by one,
    // and none posted meanwhile (an event pass of the platform could run
    // those too). The last is already queued: the wait cannot hang.
    static void RunCallsHandedOverSoFar()
    {
        auto ran = std::make_shared<std::atomic<bool>>(false);
        PostToMainThread([ran] { *ran = true; });
        ServeHandOversUntil([&] { return ran->load(); });
    }
    // Sends each message for each shape from another thread, joined before
    // it returns; nothing has been delivered yet (no event was pumped).
    void SendFromWorker(const std::vector<TQVShapeMarker*>& shapes, std::vector<uint32_t> msgs)
    {
        std::thread worker([&] {
            for (TQVShapeMarker* shape : shapes)
                for (uint32_t msg : msgs)
                    Set->NotifyShape(msg, shape);
        });
        worker.join();
    }
};

TEST_F(WorkerNotices, ATurnOfTheEventLoopDeliversOneBoundedBatch)
{
    SteppedClock clock; // stands still: only the count bounds a batch
    const int shapes = TQVShapesGroup::NoticeBatch * 2 + 7;
    const std::vector<TQVShapeMarker*> markers = Markers(shapes);
    SendFromWorker(markers, { QV_SHAPE_PROPERTIES, QV_SHAPE_PROPERTIES, QV_SHAPE_HINT });
    // Two messages per shape: the repeated one waits once.
    EXPECT_EQ(Set->PendingNotices(), shapes * 2);
    // Calls handed over before now include the first delivery, and only
    // it: the next batch is posted behind.
    RunCallsHandedOverSoFar();
    EXPECT_EQ(int(Messages.size()), TQVShapesGroup::NoticeBatch);
    ASSERT_TRUE(PumpUntil([&] { return Set->PendingNotices() == 0; }));
    ASSERT_EQ(int(Messages.size()), shapes * 2);
    // In the order the shapes first spoke, each shape's messages together.
    EXPECT_EQ(Messages[0].Msg, QV_SHAPE_PROPERTIES);
    EXPECT_EQ(Messages[0].Param, static_cast<TObject*>(markers[0]));
    EXPECT_EQ(Messages[1].Msg, QV_SHAPE_HINT);
    EXPECT_EQ(Messages[1].Param, static_cast<TObject*>(markers[0]));
    EXPECT_EQ(Messages.back().Param, static_cast<TObject*>(markers.back()));
}

TEST_F(WorkerNotices, ABatchEndsWhenItsTimeIsUp)
{
    SteppedClock clock;
    clock.PerRead(1); // every read of the clock costs a millisecond
    const std::vector<TQVShapeMarker*> markers = Markers(100);
    SendFromWorker(markers, { QV_SHAPE_HINT });
    RunCallsHandedOverSoFar();
    EXPECT_GT(Messages.size(), 0u);
    EXPECT_LE(Messages.size(), size_t(TQVShapesGroup::NoticeBatchMs));
    ASSERT_TRUE(PumpUntil([&] { return Set->PendingNotices() == 0; }));
    EXPECT_EQ(Messages.size(), 100u);
}

TEST_F(WorkerNotices, AShapeThatGoesTakesItsWaitingMessagesWithIt)
{
    const std::vector<TQVShapeMarker*> markers = Markers(3);
    SendFromWorker(markers, { QV_SHAPE_PROPERTIES, QV_SHAPE_HINT });
    ASSERT_EQ(Set->PendingNotices(), 6);
    TQVShapeMarker* kept = markers[2];
    markers[1]->Remove();
    markers[0]->Remove();
    EXPECT_EQ(Set->PendingNotices(), 2);
    ASSERT_TRUE(PumpUntil([&] { return Set->PendingNotices() == 0; }));
    ASSERT_TRUE(PumpQueuedCalls());
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[0].Param, static_cast<TObject*>(kept));
    EXPECT_EQ(Messages[1].Param, static_cast<TObject*>(kept));
}

} // namespace
