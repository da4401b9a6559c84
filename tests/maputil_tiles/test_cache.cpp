/*
 * Checks the expiring string cache against the fake millisecond clock. getData returns what
 * setData stored under a key while the entry's age is below the constructor's validity in minutes.
 * It returns an empty string once the entry has expired or was never set. Keys ignore case, and
 * ages are measured across the wrap of the 32-bit tick.
 */
#include "TestSupport.h"
#include "uqvMapUtil_tiles.h"

#include <gtest/gtest.h>

TEST(StringDataCache, EntriesExpireAfterTheirMinutes)
{
    // 60 minutes is 3,600,000 ms: an age of 3,599,999 still returns the value, while 3,600,000
    // already does not.
    const struct {
        uint32_t AgeMs;
        bool Kept;
    } cases[]
        = { { 0, true }, { 59 * 60000, true }, { 60 * 60000 - 1, true }, { 60 * 60000, false }, { 61 * 60000, false } };
    for (const auto& c : cases) {
        FakeClock clock;
        TStringDataCacheList cache(60);
        cache.setData("key", "value");
        clock.Step(c.AgeMs);
        EXPECT_EQ(cache.getData("key"), c.Kept ? "value" : "") << c.AgeMs;
    }
}

TEST(StringDataCache, AgeIsMeasuredAcrossTheTickWrap)
{
    // The clock starts 1001 ms before the tick wraps to 0, so the first step lands on 28999; the
    // age still reads 30000, under one minute's 60000, and the second step makes it 61000.
    FakeClock clock(UINT32_MAX - 1000);
    TStringDataCacheList cache(1);
    cache.setData("k", "v");
    clock.Step(30000); // wraps past zero
    EXPECT_EQ(cache.getData("k"), "v");
    clock.Step(31000);
    EXPECT_EQ(cache.getData("k"), "");
}

TEST(StringDataCache, LineBreaksSurviveAndKeysIgnoreCase)
{
    FakeClock clock;
    TStringDataCacheList cache(5);
    const QString text = "line one\r\nline two\nthree\r\n13\n10\r\n#13##10#\n";
    cache.setData("Answer", text);
    EXPECT_EQ(cache.getData("ANSWER"), text);
    EXPECT_EQ(cache.getData("missing"), "");
    EXPECT_EQ(cache.getData(""), "");
}

TEST(StringDataCache, SettingAgainReplacesTextAndTime)
{
    FakeClock clock;
    TStringDataCacheList cache(1);
    cache.setData("k", "old");
    clock.Step(59000);
    cache.setData("K", "new");
    clock.Step(59000);
    EXPECT_EQ(cache.getData("k"), "new");
    clock.Step(2000);
    EXPECT_EQ(cache.getData("k"), "");
    cache.setData("k", "again"); // an expired entry is overwritten
    EXPECT_EQ(cache.getData("k"), "again");
}

TEST(StringDataCache, HugeValidityDoesNotWrapToAShortOne)
{
    FakeClock clock;
    TStringDataCacheList cache(100000); // 6e9 ms: more than the tick holds
    cache.setData("k", "v");
    clock.Step(3000000000u);
    EXPECT_EQ(cache.getData("k"), "v");
    TStringDataCacheList none(0);
    none.setData("k", "v");
    EXPECT_EQ(none.getData("k"), "");
}
