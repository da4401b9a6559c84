// The GeoJSON worker of a group: queued texts, completion on the main
// thread, abort and removal, the loading mark, and the vector-tile groups
// the tile server creates through the set.
#include "../shapes/ShapesFixture.h"
#include "LogCapture.h"
#include "LoopbackServer.h"
#include "TestSupport.h"
#include "uqvNativeShape_loader.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

using shapetest::ShapesTest;

// A feature collection of n flat markers (points without a kind).
QString Points(int n, double lng0 = 2.0)
{
    QString features;
    for (int i = 0; i < n; ++i) {
        if (i)
            features += QLatin1Char(',');
        features += QStringLiteral(R"({"type":"Feature","properties":{"id":%1},)"
                                   R"("geometry":{"type":"Point","coordinates":[%2,48.0]}})")
                        .arg(i)
                        .arg(lng0 + i * 0.001, 0, 'f', 4);
    }
    return QStringLiteral(R"({"type":"FeatureCollection","features":[)") + features + QStringLiteral("]}");
}

class GeoJSONLoader : public ShapesTest {
protected:
    GeoJSONLoader()
    {
        Notify.setOnLoad([this](TObject* sender) { Loads.push_back(sender); });
        Set->setNotify(&Notify);
    }
    ~GeoJSONLoader() override
    {
        Set.reset(); // the workers end before the queue goes
    }
    // Pumps (also the notification queue) until the group no longer loads.
    bool WaitLoaded(TQVShapes* group)
    {
        return PumpUntil([&] {
            Notify.PumpMessage();
            return !group->isLoading();
        });
    }
    void PumpNotifications()
    {
        while (Notify.Count() > 0)
            Notify.PumpMessage();
    }

    TQvNotify Notify;
    std::vector<TObject*> Loads;
};

TEST_F(GeoJSONLoader, TwoTextsGivenQuicklyGiveOneCompletion)
{
    TQVShapes* group = Set->getShapes(QStringLiteral("geo"));
    group->setToGeoJSon(Points(3));
    ASSERT_TRUE(group->isLoading());
    TThreadShapesgeoJson* worker = group->GeoJSONWorker();
    ASSERT_NE(worker, nullptr);
    // The completion needs the main thread, which has not pumped yet: the
    // second text joins the same worker.
    group->setToGeoJSon(Points(2, 3.0));
    EXPECT_EQ(group->GeoJSONWorker(), worker);

    ASSERT_TRUE(WaitLoaded(group));
    PumpNotifications();
    EXPECT_EQ(group->Markers()->Count(), 5);
    EXPECT_EQ(group->GeoJSONWorker(), nullptr);
    ASSERT_EQ(Loads.size(), 1u);
    EXPECT_EQ(Loads[0], group);

    // The next text starts a new worker and completes again.
    group->setToGeoJSon(Points(1, 4.0));
    ASSERT_TRUE(WaitLoaded(group));
    PumpNotifications();
    EXPECT_EQ(group->Markers()->Count(), 6);
    EXPECT_EQ(Loads.size(), 2u);
}

TEST_F(GeoJSONLoader, VectorTileGroupRepaintsInsteadOfNotifying)
{
    TQVShapes* group = Set->getShapes(QStringLiteral("_JSON_14_1_2"));
    group->setSerialize(false); // only a private group takes a negative z-order
    group->setZIndex(-100);
    const int repaints = Repaints;
    group->setToGeoJSon(Points(2));
    ASSERT_TRUE(WaitLoaded(group));
    PumpNotifications();
    EXPECT_EQ(group->Markers()->Count(), 2);
    EXPECT_GT(Repaints, repaints);
    EXPECT_TRUE(Loads.empty());
}

TEST_F(GeoJSONLoader, GroupWithoutParentControlPostsNothing)
{
    Set->setParent(nullptr);
    TQVShapes* group = Set->getShapes(QStringLiteral("geo"));
    group->setToGeoJSon(Points(1));
    ASSERT_TRUE(WaitLoaded(group));
    PumpNotifications();
    EXPECT_EQ(group->Markers()->Count(), 1);
    EXPECT_TRUE(Loads.empty());
}

TEST_F(GeoJSONLoader, SourceEntriesAreReadOnTheWorker)
{
    const QString folder = QStringLiteral(QV_OUTPUT_DIR "/loader");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/tile.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Points(4).toUtf8());
    }
    struct TCase {
        QString Path;
        int Markers;
    };
    // A web address is fetched on the worker; a missing file or a failed GET
    // gives an empty text: no shapes, and the group is released all the same.
    LoopbackServer server;
    server.SetRoute("/tiles/tile.json", { 200, Points(3).toUtf8(), "application/json" });
    server.SetRoute("/tiles/gone.json", { 404, QByteArray("not here"), "text/plain" });
    const TCase cases[] = { { path, 4 }, { folder + QStringLiteral("/missing.json"), 0 },
        { server.BaseUrl() + QStringLiteral("/tiles/tile.json"), 3 },
        { server.BaseUrl() + QStringLiteral("/tiles/gone.json"), 0 } };
    int i = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path.toStdString());
        TQVShapes* group = Set->getShapes(QStringLiteral("file%1").arg(i++));
        group->AddGeoJSON(TGeoJSONEntry::FromSource(c.Path));
        ASSERT_TRUE(WaitLoaded(group));
        EXPECT_EQ(group->Markers()->Count(), c.Markers);
        EXPECT_EQ(group->GeoJSONWorker(), nullptr);
    }
    PumpNotifications();
    EXPECT_EQ(Loads.size(), 4u);
}

TEST_F(GeoJSONLoader, TextStartingWithBangNamesNoFile)
{
    // Only a typed source entry reads a file: a text given to the setter is
    // GeoJSON even when it begins with "!", so a remote tile text can never
    // make the worker open a path.
    const QString folder = QStringLiteral(QV_OUTPUT_DIR "/loader");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/bang.json");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(Points(2).toUtf8());
    }
    TQVShapes* group = Set->getShapes(QStringLiteral("geo"));
    group->setToGeoJSon(QStringLiteral("!") + path);
    ASSERT_TRUE(WaitLoaded(group));
    EXPECT_EQ(group->Markers()->Count(), 0);
    // A text that begins with "!" but holds features is read as such.
    group->setToGeoJSon(QStringLiteral("!") + Points(1));
    ASSERT_TRUE(WaitLoaded(group));
    EXPECT_EQ(group->Markers()->Count(), 1);
}

TEST_F(GeoJSONLoader, LoadingGroupIsLeftAloneByClearingAndDrawing)
{
    TQVShapes* group = Set->getShapes(QStringLiteral("geo"));
    group->setToGeoJSon(Points(3));
    ASSERT_TRUE(group->isLoading());
    group->Clear(); // ignored while the worker fills it
    Set->Clear();
    auto listed = [&] {
        Set->ShapesToDraw();
        const auto& groups = Set->ZIndexShapes();
        return std::find(groups.begin(), groups.end(), group) != groups.end();
    };
    EXPECT_FALSE(listed());
    EXPECT_EQ(Set->ShapeByHover(100, 100), nullptr);
    ASSERT_TRUE(WaitLoaded(group));
    EXPECT_EQ(group->Markers()->Count(), 3);
    EXPECT_TRUE(listed());
}

TEST_F(GeoJSONLoader, RemovalDuringParseHidesAtOnceAndRemovesAtTheEnd)
{
    TQVShapes* group = Set->getShapes(QStringLiteral("geo"));
    group->setToGeoJSon(Points(50));
    ASSERT_TRUE(group->isLoading());
    Set->RemoveShapes(group);
    // Still there (its worker adds to it), but no longer shown.
    EXPECT_TRUE(Set->isExistsShapes(QStringLiteral("geo")));
    EXPECT_FALSE(group->Visible());
    ASSERT_TRUE(PumpUntil([&] { return !Set->isExistsShapes(QStringLiteral("geo")); }));
    PumpNotifications();
    EXPECT_TRUE(Loads.empty()); // no completion for an aborted worker
    // A group of that name is new and empty.
    TQVShapes* again = Set->getShapes(QStringLiteral("geo"));
    EXPECT_FALSE(again->isLoading());
    EXPECT_TRUE(again->Visible());
    EXPECT_EQ(again->Markers()->Count(), 0);
}

TEST_F(GeoJSONLoader, SetGoingDuringParseWaitsForTheWorker)
{
    for (int i = 0; i < 4; ++i)
        Set->getShapes(QStringLiteral("geo%1").arg(i))->setToGeoJSon(Points(40));
    Set.reset(); // no hand-over may reach the freed groups (ASan)
    PumpUntil([] { return false; }, 20);
    EXPECT_TRUE(Loads.empty());
}

// ---------------------------------------------------------------------------
// The tile server's view of the set

TEST_F(GeoJSONLoader, TileServerFindsAndMakesVectorTileGroups)
{
    TVectorTileGroups* groups = Set.get();
    EXPECT_EQ(groups->FindGroup(QStringLiteral("_JSON_14_8_9")), nullptr);
    EXPECT_FALSE(Set->isExistsShapes(QStringLiteral("_JSON_14_8_9")));
    TVectorTileGroup* tile = groups->GetGroup(QStringLiteral("_JSON_14_8_9"));
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(groups->FindGroup(QStringLiteral("_json_14_8_9")), tile);

    auto* group = static_cast<TQVShapes*>(tile);
    group->setVisible(false);
    tile->PrepareForTile(14);
    EXPECT_FALSE(group->Serialize());
    EXPECT_EQ(group->MinZoom(), 13);
    EXPECT_EQ(group->MaxZoom(), 15);
    EXPECT_EQ(group->Tag, 14);
    EXPECT_EQ(group->ZIndex(), -100);
    EXPECT_TRUE(group->RemoveIfZoomOut);
    World.setZoom(14); // inside the group's zoom range
    EXPECT_TRUE(group->Visible());

    EXPECT_TRUE(tile->Ready());
    EXPECT_EQ(tile->ShapeCount(), 0);
    tile->LoadFromStream(Points(3).toUtf8());
    EXPECT_FALSE(tile->Ready());
    ASSERT_TRUE(WaitLoaded(group));
    EXPECT_EQ(tile->ShapeCount(), 3);
    // A tile is loaded once.
    tile->LoadFromStream(Points(2).toUtf8());
    tile->LoadFromFile(QStringLiteral("/nonexistent/tile.json"));
    EXPECT_TRUE(tile->Ready());
    EXPECT_EQ(tile->ShapeCount(), 3);
    PumpNotifications();
    EXPECT_TRUE(Loads.empty());
}

TEST_F(GeoJSONLoader, AThrowingPointMakerIsToldOnceWithItsCause)
{
    // A std::exception costs its feature only; anything else ends the text.
    const struct {
        const char* Name;
        std::function<void()> Throw;
        const char* Told;
    } cases[] = {
        { "std", [] { throw std::runtime_error("no point here"); }, "3 GeoJSON features left out" },
        { "other", [] { throw 42; }, "unknown exception" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLogCapture log;
        Set->setOnCreateJSONPoint(
            [&c](TObject*, TQVShapes*, TQVShape*&, double, double, const QString&) { c.Throw(); });
        TQVShapes* group = Set->getShapes(QString::fromLatin1(c.Name));
        group->setToGeoJSon(Points(3));
        ASSERT_TRUE(WaitLoaded(group));
        EXPECT_EQ(group->Markers()->Count(), 0);
        EXPECT_EQ(log.Count("qv.shapes", QtWarningMsg), 1);
        EXPECT_EQ(
            log.Count("qv.shapes", QtWarningMsg, { QString::fromLatin1(c.Name), QString::fromLatin1(c.Told) }), 1);
    }
    Set->setOnCreateJSONPoint(nullptr);
}

} // namespace
