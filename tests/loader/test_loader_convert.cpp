// The GPX and KML loader workers: conversion off the main thread, the
// hand-over to the group's text reader, the loading mark, failures, removal
// of the group and the set going while a conversion runs, and the set's
// import setters.
#include "../shapes/ShapesFixture.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "qvThreads.h"
#include "uqvMapFile.h"
#include "uqvNativeShape.h"
#include "uqvNativeShape_loader.h"
#include "uqvNativeShape_loader_convert.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

using shapetest::ShapesTest;

// One marker record per position, in the component's own text.
QString MarkerRecords(int n)
{
    QString text = QStringLiteral("[markers]\r\n");
    for (int i = 0; i < n; ++i)
        text += QStringLiteral("lat=48;lng=%1;name=m%2;\r\n").arg(2.0 + i * 0.001).arg(i);
    return text;
}

// A stand-in converter whose behaviour each test sets: it records what it
// was given and on which thread, may hold each conversion until it is let
// through (or its worker is aborted), and then answers.
struct TStandIn {
    enum TOutcome { Converts, Fails, Throws, GivesEmpty };
    TOutcome Outcome = Converts;
    int Markers = 1;
    bool HoldUntilReleased = false;
    // Conversions let through so far, in the order they arrived.
    std::atomic<int> Released { 0 };
    std::atomic<int> Calls { 0 };
    std::atomic<int> Aborted { 0 };
    std::atomic<bool> OnMainThread { false };
    std::mutex Lock;
    QString SeenBaseDir;
    QString SeenText;

    TQVShapesConverter Converter()
    {
        return [this](const QString& text, const QString& baseDir, QString& shapes) {
            {
                std::scoped_lock guard(Lock);
                SeenBaseDir = baseDir;
                SeenText = text;
            }
            if (IsMainThread())
                OnMainThread = true;
            const int ticket = Calls++;
            if (HoldUntilReleased) {
                const std::atomic<bool>* abort = ShapesConversionAbortFlag();
                // Watchdog: a conversion never let through fails the test, not hangs it.
                for (int i = 0; i < 10000 && Released.load() <= ticket; ++i) {
                    if (abort && abort->load()) {
                        ++Aborted;
                        return false;
                    }
                    SleepMs(1);
                }
            }
            switch (Outcome) {
            case Fails:
                return false;
            case Throws:
                throw std::runtime_error("broken document");
            case GivesEmpty:
                shapes.clear();
                return true;
            case Converts:
                break;
            }
            shapes = MarkerRecords(Markers);
            return true;
        };
    }
};

class ConvertLoader : public ShapesTest {
protected:
    ConvertLoader()
    {
        Notify.setOnLoad([this](TObject* sender) { Loads.push_back(sender); });
        Set->setNotify(&Notify);
        Set->setOnRePaint([this](TObject*) {
            ++Repaints;
            if (!IsMainThread())
                RepaintOffMainThread = true;
        });
        for (TQVMapFileKind kind : { mfkGpx, mfkKml })
            SetShapesConverter(kind, StandIn.Converter());
    }
    ~ConvertLoader() override
    {
        StandIn.Released = 1000;
        Set.reset(); // the workers end before the queue and the stand-in go
        for (TQVMapFileKind kind : { mfkGpx, mfkKml })
            SetShapesConverter(kind, {});
    }
    bool WaitLoaded(TQVShapes* group)
    {
        return PumpUntil([&] { return !group->isLoading(); });
    }
    void PumpNotifications()
    {
        while (Notify.Count() > 0)
            Notify.PumpMessage();
    }
    int LoadsOf(TObject* group) const { return int(std::count(Loads.begin(), Loads.end(), group)); }

    TStandIn StandIn;
    TQvNotify Notify;
    std::vector<TObject*> Loads;
    std::atomic<bool> RepaintOffMainThread { false };
};

TEST_F(ConvertLoader, ConvertsOffTheMainThreadAndHandsOverOnIt)
{
    StandIn.HoldUntilReleased = true;
    StandIn.Markers = 3;
    TQVShapes* group = Set->getShapes(QStringLiteral("gpx"));
    group->setToGpx(QStringLiteral("<gpx/>"));
    // Loading from the start of the worker to the end of the text reader.
    EXPECT_TRUE(group->isLoading());
    EXPECT_EQ(group->ConvertWorkerCount(), 1);
    ASSERT_TRUE(PumpUntil([&] { return StandIn.Calls.load() == 1; }));
    ASSERT_TRUE(PumpQueuedCalls()); // what the worker handed over before the converter
    EXPECT_TRUE(group->isLoading()); // held by the converter
    EXPECT_EQ(group->Markers()->Count(), 0);

    StandIn.Released = 1;
    ASSERT_TRUE(WaitLoaded(group));
    PumpNotifications();
    EXPECT_FALSE(StandIn.OnMainThread.load());
    EXPECT_FALSE(RepaintOffMainThread.load());
    EXPECT_EQ(StandIn.SeenText, QStringLiteral("<gpx/>"));
    EXPECT_EQ(group->Markers()->Count(), 3);
    EXPECT_EQ(group->ConvertWorkerCount(), 0);
    EXPECT_EQ(LoadsOf(group), 1);
    ASSERT_TRUE(PumpQueuedCalls()); // the worker has ended: whatever it handed over
    PumpNotifications();
    EXPECT_EQ(LoadsOf(group), 1); // no second hand-over
}

TEST_F(ConvertLoader, FailedOrEmptyConversionLoadsNothingButEndsTheLoadOnce)
{
    const struct {
        TStandIn::TOutcome Outcome;
        const char* Name;
        // What the one warning of the shapes category tells.
        const char* Told;
    } cases[] = { { TStandIn::Fails, "fails", "gave up" }, { TStandIn::Throws, "throws", "broken document" },
        { TStandIn::GivesEmpty, "gives empty text", "found nothing" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLogCapture log;
        StandIn.Outcome = c.Outcome;
        TQVShapes* group = Set->getShapes(QString::fromLatin1(c.Name));
        group->setToKml(QStringLiteral("<kml/>"));
        ASSERT_TRUE(WaitLoaded(group));
        ASSERT_TRUE(PumpQueuedCalls()); // whatever the worker handed over
        PumpNotifications();
        EXPECT_EQ(group->Count(), 0);
        EXPECT_EQ(group->ConvertWorkerCount(), 0);
        EXPECT_EQ(LoadsOf(group), 1);
        EXPECT_TRUE(group->Visible());
        EXPECT_EQ(log.Count("qv.shapes", QtWarningMsg), 1);
        EXPECT_EQ(log.Count("qv.shapes", QtWarningMsg,
                      { QStringLiteral("KML"), QString::fromLatin1(c.Name), QString::fromLatin1(c.Told) }),
            1);
    }
}

TEST_F(ConvertLoader, TwoConversionsKeepTheGroupLoadingUntilTheLast)
{
    TQVShapes* group = Set->getShapes(QStringLiteral("two"));
    StandIn.Markers = 2;
    StandIn.HoldUntilReleased = true;
    group->setToGpx(QStringLiteral("<gpx/>"));
    group->setToKml(QStringLiteral("<kml/>"));
    EXPECT_EQ(group->ConvertWorkerCount(), 2);
    StandIn.Released = 1;
    // After the first hand-over the second conversion still runs.
    ASSERT_TRUE(PumpUntil([&] { return group->ConvertWorkerCount() < 2; }));
    EXPECT_TRUE(group->isLoading());
    EXPECT_EQ(group->Markers()->Count(), 2);
    StandIn.Released = 2;
    ASSERT_TRUE(WaitLoaded(group));
    EXPECT_EQ(group->ConvertWorkerCount(), 0);
    PumpNotifications();
    EXPECT_EQ(group->Markers()->Count(), 4);
    EXPECT_EQ(LoadsOf(group), 2);
}

TEST_F(ConvertLoader, HandOverWaitsForTheGroupsGeoJSONWorker)
{
    QString features;
    for (int i = 0; i < 2000; ++i)
        features += QStringLiteral(R"(%1{"type":"Feature","geometry":{"type":"Point","coordinates":[2.0,48.0]}})")
                        .arg(i ? QStringLiteral(",") : QString());
    TQVShapes* group = Set->getShapes(QStringLiteral("both"));
    group->setToGeoJSon(
        QStringLiteral(R"({"type":"FeatureCollection","features":[)") + features + QStringLiteral("]}"));
    group->setToGpx(QStringLiteral("<gpx/>")); // converts at once
    ASSERT_TRUE(PumpUntil([&] { return !group->HasLoaders(); }));
    EXPECT_FALSE(group->isLoading());
    EXPECT_EQ(group->Markers()->Count(), 2001);
}

TEST_F(ConvertLoader, GroupRemovedDuringConversionGoesAfterTheWorker)
{
    StandIn.HoldUntilReleased = true;
    TQVShapes* group = Set->getShapes(QStringLiteral("going"));
    group->setToGpx(QStringLiteral("<gpx/>"));
    ASSERT_TRUE(PumpUntil([&] { return StandIn.Calls.load() == 1; }));
    Set->RemoveShapes(group);
    // Still there while its worker runs, but hidden at once.
    EXPECT_TRUE(Set->isExistsShapes(QStringLiteral("going")));
    EXPECT_FALSE(group->Visible());
    // The converter is told to stop; the worker's end removes the group.
    ASSERT_TRUE(PumpUntil([&] { return !Set->isExistsShapes(QStringLiteral("going")); }));
    EXPECT_EQ(StandIn.Aborted.load(), 1);
    ASSERT_TRUE(PumpQueuedCalls()); // the worker has ended: whatever it handed over
    PumpNotifications();
    EXPECT_TRUE(Loads.empty());
    TQVShapes* again = Set->getShapes(QStringLiteral("going"));
    EXPECT_FALSE(again->isLoading());
    EXPECT_EQ(again->Count(), 0);
    EXPECT_TRUE(again->Visible());
}

TEST_F(ConvertLoader, SetGoingDuringConversionWaitsForTheWorkers)
{
    StandIn.HoldUntilReleased = true;
    for (int i = 0; i < 4; ++i) {
        TQVShapes* group = Set->getShapes(QStringLiteral("g%1").arg(i));
        if (i % 2)
            group->setToGpx(QStringLiteral("<gpx/>"));
        else
            group->setToKml(QStringLiteral("<kml/>"));
    }
    ASSERT_TRUE(PumpUntil([&] { return StandIn.Calls.load() == 4; }));
    {
        Watchdog guard(10000, "freeing the set during conversions");
        Set.reset(); // no hand-over may reach the freed groups (ASan, TSan)
    }
    EXPECT_EQ(StandIn.Aborted.load(), 4);
    ASSERT_TRUE(PumpQueuedCalls()); // the workers have ended: whatever they handed over
    EXPECT_TRUE(Loads.empty());
}

TEST_F(ConvertLoader, SetSettersImportIntoTheDefaultGroup)
{
    TQVShapes* def = Set->getShapes(QString());
    Set->setBaseDir(QStringLiteral("/maps/trip/"));
    Set->setToKml(QStringLiteral("<kml/>"));
    ASSERT_TRUE(WaitLoaded(def));
    {
        std::scoped_lock guard(StandIn.Lock);
        EXPECT_EQ(StandIn.SeenBaseDir, QStringLiteral("/maps/trip/"));
    }
    EXPECT_EQ(def->BaseDir, QStringLiteral("/maps/trip/"));
    Set->setToGpx(QStringLiteral("<gpx/>"));
    ASSERT_TRUE(WaitLoaded(def));
    EXPECT_EQ(def->Markers()->Count(), 2);
    EXPECT_EQ(Group->Count(), 0);
    PumpNotifications();
    EXPECT_EQ(LoadsOf(def), 2);
}

} // namespace
