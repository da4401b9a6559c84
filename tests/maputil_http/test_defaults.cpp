// The process-wide defaults: start values, environment overrides of the keys.
#include "uqvMapUtil_http.h"

#include <gtest/gtest.h>
#include <thread>

TEST(StartDefaults, TableValues)
{
    // Resets every default to its start value, so values left by earlier tests or the environment
    // do not leak into these checks.
    AssignStartDefaults();
    EXPECT_TRUE(BitmapHighSpeed);
    EXPECT_EQ(MaxShapesPerPass, 40000000);
    EXPECT_EQ(MaxRecycledShapes, 200);
    EXPECT_EQ(PanAnimationDuration, 250);
    EXPECT_EQ(LoadMessagesInterval, 80);
    EXPECT_EQ(DirectTileLoadTime, 150);
    EXPECT_EQ(ShapesToDrawMovingTime, 80);
    EXPECT_EQ(ShapesToDrawTime, 250);
    EXPECT_EQ(DrawShapesMovingTime, 80);
    EXPECT_EQ(DrawShapesTime, 800);
    EXPECT_TRUE(CacheWebServices);
    EXPECT_EQ(DefaultShapeColor, 0xFFCD5C5Cu);
    EXPECT_EQ(StyleOS.get(), QStringLiteral("windows"));
    EXPECT_EQ(DefaultHereID.get(), QString());
    EXPECT_EQ(DefaultHereCode.get(), QString());
}

TEST(StartDefaults, BuiltInKeysHaveTheirDocumentedShape)
{
    // Only shapes are checked here: a key's value never appears in a test log.
    qunsetenv("QV_BING_KEY");
    qunsetenv("QV_CLOUDMADE_KEY");
    qunsetenv("QV_MAPQUEST_KEY");
    // The environment variables are cleared first so that the built-in keys are what get assigned.
    AssignStartDefaults();
    const QString bing = DefaultBingKey;
    EXPECT_EQ(bing.size(), 64);
    EXPECT_EQ(bing.count(u'-'), 1);
    const QString cloudMade = DefaultCloudMadeKey;
    EXPECT_EQ(cloudMade.size(), 32);
    EXPECT_TRUE(std::all_of(cloudMade.begin(), cloudMade.end(),
        [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); }));
    const QString mapQuest = DefaultMapQuestKey;
    EXPECT_EQ(mapQuest.size(), 32);
    EXPECT_TRUE(std::all_of(mapQuest.begin(), mapQuest.end(), [](QChar c) { return c.isLetterOrNumber(); }));
}

TEST(StartDefaults, EnvironmentOverridesEachKeyAndWritesStick)
{
    // Read before any variable is set, this value is what an empty QV_BING_KEY must fall back to.
    const QString builtInBing = DefaultBingKey.StartValue();
    const char* names[] = { "QV_BING_KEY", "QV_CLOUDMADE_KEY", "QV_MAPQUEST_KEY", "QV_HERE_ID", "QV_HERE_CODE" };
    TSharedText* keys[]
        = { &DefaultBingKey, &DefaultCloudMadeKey, &DefaultMapQuestKey, &DefaultHereID, &DefaultHereCode };
    for (int i = 0; i < 5; ++i)
        qputenv(names[i], QByteArray("env-") + QByteArray::number(i));
    qputenv("QV_STYLE_OS", "linux"); // not a key: StyleOS keeps its start value
    AssignStartDefaults();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(keys[i]->get(), QStringLiteral("env-%1").arg(i)) << names[i];
    EXPECT_EQ(StyleOS.get(), QStringLiteral("windows"));

    // An empty variable does not blank a key.
    qputenv("QV_BING_KEY", "");
    AssignStartDefaults();
    EXPECT_EQ(DefaultBingKey.get(), builtInBing);

    // A direct write holds until the next AssignStartDefaults. With the variables unset, that call
    // brings back a built-in key, which is checked only by its length.
    DefaultMapQuestKey = QStringLiteral("set-by-map");
    EXPECT_EQ(DefaultMapQuestKey.get(), QStringLiteral("set-by-map"));
    for (const char* name : names)
        qunsetenv(name);
    qunsetenv("QV_STYLE_OS");
    AssignStartDefaults();
    EXPECT_EQ(DefaultMapQuestKey.get().size(), 32);
}

TEST(StartDefaults, TextsAreReadWhileTheMainThreadWrites)
{
    std::atomic<bool> stop { false };
    std::atomic<int> torn { 0 };
    // The reader counts any non-empty value that lacks the "id-" prefix of every value the main
    // thread writes, so a partly written text would show up as torn.
    std::thread reader([&] {
        while (!stop) {
            const QString v = DefaultHereID;
            if (!v.isEmpty() && !v.startsWith(QLatin1String("id-")))
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i)
        DefaultHereID = QStringLiteral("id-%1").arg(i);
    stop = true;
    reader.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(DefaultHereID.get(), QStringLiteral("id-1999"));
    // Restores the start values so that later tests do not see "id-1999".
    AssignStartDefaults();
}
