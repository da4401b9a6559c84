/*
 * Tests the locked wrapper around a string list. Plain calls forward to an inner list under its
 * lock, while LockList hands out the inner list for a sequence of calls until UnlockList. The
 * checks cover out-of-range exchanges, that forwarded calls reach the inner list, and that
 * concurrent adds never split a locked pair.
 */
#include "uqvMapUtil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

// Exchange swaps only when both indexes are within 0..Count-1. With five items, 5 or -1 leaves the
// list unchanged.
TEST(ThreadStringList, ExchangeOutsideTheListDoesNothing)
{
    TThreadStringList l;
    l.setCommaText("a,b,c,d,e");
    const struct {
        int32_t I1;
        int32_t I2;
        QString After;
    } cases[] = { { 0, 5, "a,b,c,d,e" }, { 5, 0, "a,b,c,d,e" }, { -1, 2, "a,b,c,d,e" }, { 0, 4, "e,b,c,d,a" } };
    for (const auto& c : cases) {
        l.setCommaText("a,b,c,d,e");
        l.Exchange(c.I1, c.I2);
        EXPECT_EQ(l.CommaText(), c.After) << c.I1 << "," << c.I2;
    }
}

// Forwarded calls keep the inner list's rules: names and IndexOf ignore case, Text ends each line
// with CRLF, and duplicates default to dupIgnore.
TEST(ThreadStringList, ForwardsReachTheInnerList)
{
    TThreadStringList l;
    TObject obj;
    l.Add("b");
    l.InsertObject(0, "a", &obj);
    l.SetValues("k", "v");
    EXPECT_EQ(l.Count(), 3);
    EXPECT_EQ(l.GetObjects(0), &obj);
    EXPECT_EQ(l.IndexOfObject(&obj), 0);
    EXPECT_EQ(l.GetValues("K"), "v");
    EXPECT_EQ(l.GetNames(2), "k");
    EXPECT_EQ(l.IndexOfName("k"), 2);
    l.SetStrings(1, "c");
    EXPECT_EQ(l.GetStrings(1), "c");
    EXPECT_EQ(l.IndexOf("C"), 1);
    l.Sort();
    EXPECT_EQ(l.GetText(), "a\r\nc\r\nk=v\r\n");
    l.setDelimiter(u';');
    EXPECT_EQ(l.DelimitedText(), "a;c;k=v");
    EXPECT_EQ(l.Duplicates(), dupIgnore);
    l.setCapacity(100);
    EXPECT_GE(l.Capacity(), 100);
    l.Delete(0);
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
}

// Four writers take 500 steps each. Even steps add one item, and odd steps add two identical items
// under LockList, with a forwarded call between them that must not block on the same thread. The
// main thread looks for a 'pair' item whose neighbours both differ from it, which would mean a
// pair was split. Expected: 4 × (250 + 250 × 2) = 3000 items.
TEST(ThreadStringList, ConcurrentWritersAndLockedSequences)
{
    TThreadStringList l;
    constexpr int Threads = 4;
    constexpr int PerThread = 500;
    std::atomic<bool> sawTorn { false };
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i) {
                if (i % 2 == 0) {
                    l.Add(QString("%1-%2").arg(t).arg(i));
                } else {
                    // A locked sequence: two adds that must stay adjacent.
                    TStringList* inner = l.LockList();
                    inner->Add(QString("pair-%1-%2").arg(t).arg(i));
                    l.IndexOf("anything"); // re-entrant on the same thread
                    inner->Add(QString("pair-%1-%2").arg(t).arg(i));
                    l.UnlockList();
                }
            }
        });
    }
    // Meanwhile read from the main thread.
    for (int i = 0; i < 200; ++i) {
        TStringList* inner = l.LockList();
        for (int k = 0; k + 1 < inner->Count(); ++k)
            if (inner->Strings(k).startsWith("pair") && k > 0 && inner->Strings(k - 1) != inner->Strings(k)
                && inner->Strings(k + 1) != inner->Strings(k))
                sawTorn = true;
        l.UnlockList();
    }
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(l.Count(), Threads * PerThread / 2 * 3);
    EXPECT_FALSE(sawTorn);
}
