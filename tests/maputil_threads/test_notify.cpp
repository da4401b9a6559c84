/*
 * Exercises the deferred notification queue. NotifyMessage queues a number with two objects, and
 * Count, Strings and CommaText show the pending numbers in order. Each PumpMessage takes one entry
 * off the front and calls the handler matched to its number. TRecordingQueue sets every handler to
 * log its name and sender, so a test can compare exact deliveries.
 */
#include "uqvMapUtil.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>

namespace {

// Records one handler call; the defaulted == lets whole logs be compared with EXPECT_EQ.
struct TDelivery {
    QString Handler;
    TObject* Sender;
    bool operator==(const TDelivery&) const = default;
};

// A queue whose every handler records its name and sender.
struct TRecordingQueue {
    TQvNotify Queue;
    std::vector<TDelivery> Log;
    TRecordingQueue()
    {
        // Each handler is a lambda holding its own label, so all ten handlers record into one log
        // with distinct names. The name points to a string literal.
        auto rec = [this](const char* name) { return [this, name](TObject* s) { Log.push_back({ name, s }); }; };
        Queue.setOnRepaint(rec("Repaint"));
        Queue.setOnBounds(rec("Bounds"));
        Queue.setOnHidehint(rec("Hidehint"));
        Queue.setOnLoad(rec("Load"));
        Queue.setOnDirection(rec("Direction"));
        Queue.setOnFitBounds(rec("FitBounds"));
        Queue.setOnReload(rec("Reload"));
        Queue.setOnCenter(rec("Center"));
        Queue.setOnLocationChange(rec("LocationChange"));
        Queue.setOnPanTo(rec("PanTo"));
    }
    void PumpAll()
    {
        // Pumps until the queue is empty. The cap of 100 stops a test from looping forever if
        // handlers keep posting.
        for (int guard = 0; guard < 100 && Queue.Count() > 0; ++guard)
            Queue.PumpMessage();
    }
};

} // namespace

// For each number in the table, one post queues one entry named by that number, and one pump
// delivers it only to the named handler. The sender is the WParam object for Load, FitBounds and
// PanTo, and the queue itself for the others.
TEST(NotifyQueue, EachNumberReachesItsHandlerWithTheTableSender)
{
    TRecordingQueue q;
    TObject w;
    TObject l;
    const struct {
        uint32_t Msg;
        const char* Handler;
        bool SenderIsWParam;
    } cases[] = { { 3025, "Bounds", false }, { 3026, "Hidehint", false }, { 3027, "Load", true },
        { 3028, "Direction", false }, { 3029, "FitBounds", true }, { 3054, "Reload", false }, { 3057, "Center", false },
        { 3058, "LocationChange", false }, { 3060, "PanTo", true } };
    for (const auto& c : cases) {
        q.Log.clear();
        q.Queue.NotifyMessage(c.Msg, &w, &l);
        ASSERT_EQ(q.Queue.Count(), 1) << c.Msg;
        EXPECT_EQ(q.Queue.Strings(0), QString::number(c.Msg));
        q.Queue.PumpMessage();
        EXPECT_EQ(q.Queue.Count(), 0);
        ASSERT_EQ(q.Log.size(), 1u) << c.Msg;
        EXPECT_EQ(q.Log[0], (TDelivery { c.Handler, c.SenderIsWParam ? &w : &q.Queue })) << c.Msg;
    }
}

// Numbers without a handler, such as 3030 or 0, are still queued and counted, and each pump
// removes one of them without calling anything.
TEST(NotifyQueue, NumbersWithoutHandlerAreTakenOffSilently)
{
    TRecordingQueue q;
    for (uint32_t msg : { 3030u, 3059u, 3061u, 3000u, 0u })
        q.Queue.NotifyMessage(msg, nullptr, nullptr);
    EXPECT_EQ(q.Queue.Count(), 5);
    q.PumpAll();
    EXPECT_EQ(q.Queue.Count(), 0);
    EXPECT_TRUE(q.Log.empty());
}

// A number that is already waiting is not queued again, so 3029 keeps the object a from its first
// post. 3027 is the exception: it queues one entry per post, each with its own object.
TEST(NotifyQueue, PendingNumberIsNotQueuedAgainExceptLoad)
{
    TRecordingQueue q;
    TObject a;
    TObject b;
    q.Queue.NotifyMessage(3025, nullptr, nullptr);
    q.Queue.NotifyMessage(3029, &a, nullptr);
    q.Queue.NotifyMessage(3025, nullptr, nullptr);
    q.Queue.NotifyMessage(3029, &b, nullptr); // parameters of the second post are lost
    q.Queue.NotifyMessage(3027, &a, nullptr);
    q.Queue.NotifyMessage(3027, &b, nullptr);
    EXPECT_EQ(q.Queue.CommaText(), "3025,3029,3027,3027");
    q.PumpAll();
    const std::vector<TDelivery> expected { { "Bounds", &q.Queue }, { "FitBounds", &a }, { "Load", &a },
        { "Load", &b } };
    EXPECT_EQ(q.Log, expected);
    // Once delivered, the number may be posted again.
    q.Queue.NotifyMessage(3025, nullptr, nullptr);
    EXPECT_EQ(q.Queue.Count(), 1);
}

// 3024 goes straight to the Repaint handler, with the queue as sender, and never enters the list.
// Without a handler the post is simply lost.
TEST(NotifyQueue, RepaintIsDeliveredAtOnceAndNeverQueued)
{
    TRecordingQueue q;
    q.Queue.NotifyMessage(3024, nullptr, nullptr);
    EXPECT_EQ(q.Queue.Count(), 0);
    ASSERT_EQ(q.Log.size(), 1u);
    EXPECT_EQ(q.Log[0], (TDelivery { "Repaint", &q.Queue }));

    TQvNotify bare; // no handler assigned: nothing happens
    bare.NotifyMessage(3024, nullptr, nullptr);
    EXPECT_EQ(bare.Count(), 0);
}

// While the Repaint handler runs, every post is discarded and PumpMessage does nothing, so only
// the 3025 queued earlier remains. Comparing Count before and after the pump measures anything
// pumped inside.
TEST(NotifyQueue, PostsFromInsideRepaintHandlerAreDropped)
{
    TQvNotify q;
    int pumpedInside = 0;
    int loads = 0;
    q.setOnLoad([&](TObject*) { ++loads; });
    q.NotifyMessage(3025, nullptr, nullptr);
    q.setOnRepaint([&](TObject*) {
        q.NotifyMessage(3027, nullptr, nullptr);
        q.NotifyMessage(3028, nullptr, nullptr);
        q.NotifyMessage(3024, nullptr, nullptr); // no recursion either
        const int before = q.Count();
        q.PumpMessage(); // pumping is refused while a post runs
        pumpedInside += before - q.Count();
    });
    q.NotifyMessage(3024, nullptr, nullptr);
    EXPECT_EQ(q.CommaText(), "3025");
    EXPECT_EQ(pumpedInside, 0);
    // The guard is down again afterwards.
    q.NotifyMessage(3027, nullptr, nullptr);
    EXPECT_EQ(q.CommaText(), "3025,3027");
}

// The guard is released even when the Repaint handler throws. The exception still reaches the
// caller.
TEST(NotifyQueue, ThrowingRepaintHandlerDoesNotLockTheQueue)
{
    TQvNotify q;
    q.setOnRepaint([](TObject*) { throw std::runtime_error("repaint failed"); });
    EXPECT_THROW(q.NotifyMessage(3024, nullptr, nullptr), std::runtime_error);
    q.NotifyMessage(3025, nullptr, nullptr);
    EXPECT_EQ(q.Count(), 1);
}

// Remove marks every entry whose WParam is the given object as aborted. A later pump takes an
// aborted entry off without a handler call, one entry per pump.
TEST(NotifyQueue, EmptyPumpAndRemovedEntries)
{
    TRecordingQueue q;
    q.Queue.PumpMessage();
    EXPECT_TRUE(q.Log.empty());

    TObject group;
    TObject other;
    q.Queue.NotifyMessage(3027, &group, nullptr);
    q.Queue.NotifyMessage(3029, &other, nullptr);
    q.Queue.NotifyMessage(3027, &group, nullptr);
    q.Queue.Remove(&group);
    EXPECT_EQ(q.Queue.Count(), 3); // marked, not taken off yet
    q.Queue.PumpMessage();
    EXPECT_EQ(q.Queue.Count(), 2);
    EXPECT_TRUE(q.Log.empty()); // the aborted entry went without a handler call
    q.PumpAll();
    // Both entries of the group were aborted, so the group is never handed out.
    const std::vector<TDelivery> expected { { "FitBounds", &other } };
    EXPECT_EQ(q.Log, expected);
}

// PumpMessage catches the handler's exception and still removes its entry. So 3025 stays queued
// and the next pump delivers it to Bounds.
TEST(NotifyQueue, FailingHandlerDoesNotStopTheNextDelivery)
{
    TQvNotify q;
    int bounds = 0;
    q.setOnFitBounds([](TObject*) { throw std::runtime_error("no bounds"); });
    q.setOnBounds([&](TObject*) { ++bounds; });
    q.NotifyMessage(3029, nullptr, nullptr); // a nil WParam is allowed
    q.NotifyMessage(3025, nullptr, nullptr);
    EXPECT_NO_THROW(q.PumpMessage());
    EXPECT_EQ(q.Count(), 1);
    q.PumpMessage();
    EXPECT_EQ(bounds, 1);
}

// The entry is off the list before its handler runs. So the handler's own 3025 queues again behind
// 3028, while its post of 3028 is dropped because 3028 is still pending.
TEST(NotifyQueue, OneDeliveryPerPumpAndHandlerPostsQueueBehind)
{
    TQvNotify q;
    std::vector<uint32_t> order;
    q.setOnBounds([&](TObject*) {
        order.push_back(3025);
        q.NotifyMessage(3025, nullptr, nullptr); // its own number is no longer pending
        q.NotifyMessage(3028, nullptr, nullptr); // already pending: dropped
    });
    q.setOnDirection([&](TObject*) { order.push_back(3028); });
    q.NotifyMessage(3025, nullptr, nullptr);
    q.NotifyMessage(3028, nullptr, nullptr);
    q.PumpMessage();
    EXPECT_EQ(order, (std::vector<uint32_t> { 3025 }));
    EXPECT_EQ(q.CommaText(), "3028,3025");
    q.PumpMessage();
    EXPECT_EQ(order, (std::vector<uint32_t> { 3025, 3028 }));
}

// The handler destroys the queue from inside PumpMessage. The pump must then return without using
// the queue again, and 3028 is never delivered.
TEST(NotifyQueue, HandlerMayFreeTheQueue)
{
    auto q = std::make_unique<TQvNotify>();
    bool ran = false;
    q->setOnBounds([&](TObject*) {
        ran = true;
        q.reset();
    });
    q->NotifyMessage(3025, nullptr, nullptr);
    q->NotifyMessage(3028, nullptr, nullptr);
    q->PumpMessage();
    EXPECT_TRUE(ran);
    EXPECT_EQ(q, nullptr);
}

// Clear empties the list, and the destructor frees the two 3027 entries left when the test ends.
TEST(NotifyQueue, ClearAndDestructionFreeEveryEntry)
{
    // Entries are owned: ASan reports a leak or a double free otherwise.
    TQvNotify q;
    q.NotifyMessage(3025, nullptr, nullptr);
    q.NotifyMessage(3027, nullptr, nullptr);
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
    q.NotifyMessage(3027, nullptr, nullptr);
    q.NotifyMessage(3027, nullptr, nullptr);
}
