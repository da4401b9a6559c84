// Reading a whole map of 10, 100 and 1,000 groups (20 markers each) from
// the component's text, beside reading the same markers into one list: the
// time per group must stay flat as the map grows (the text is indexed once,
// each group finds its sections at once, the shapes of every group take
// their slots from the same runs).
#include "BenchMain.h"
#include "uqvMapFile.h"
#include "uqvMapFile_records.h"
#include "uqvNativeShape.h"

#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <random>

namespace {

constexpr int MarkersPerGroup = 20;

struct TScene {
    TObject Control;
    TQVWorldInfo World;
    TQVCanvas Canvas;

    TScene()
    {
        World.setTileSize(256);
        World.setZoom(14);
        World.setWidth(1024);
        World.setHeight(768);
        Canvas.setWidth(1024);
        Canvas.setHeight(768);
    }
    std::unique_ptr<TQVShapesGroup> NewSet()
    {
        return std::make_unique<TQVShapesGroup>(
            &Canvas, &Control, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
    }
    // The whole-map text of a map of `groups` groups, and the same markers'
    // records as one list.
    void Build(int groups)
    {
        std::unique_ptr<TQVShapesGroup> set = NewSet();
        std::mt19937 rng { uint32_t(groups) };
        std::uniform_real_distribution<double> lat(48.0, 49.0), lng(2.0, 3.0);
        QString records;
        for (int g = 0; g < groups; ++g) {
            TQVShapes* group = set->getShapes(QStringLiteral("group %1").arg(g));
            group->setZIndex(g % 7);
            for (int i = 0; i < MarkersPerGroup; ++i) {
                TQVShapeMarker* m = group->Markers()->getMarker(group->Markers()->Add(lat(rng), lng(rng)));
                m->setName(QStringLiteral("marker %1").arg(i));
                m->setHint(QStringLiteral("Stop %1 of %2").arg(i).arg(g));
            }
            records += ShapeListToText(group->Markers());
        }
        MapTexts[groups] = set->ToTxt();
        ListTexts[groups] = records;
    }
    std::map<int, QString> MapTexts;
    std::map<int, QString> ListTexts;
};

TScene* Scene = nullptr;

void BM_MapRead(benchmark::State& state)
{
    const int groups = int(state.range(0));
    const QString& text = Scene->MapTexts[groups];
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TQVShapesGroup> set = Scene->NewSet();
        state.ResumeTiming();
        set->setToTxt(text);
        benchmark::DoNotOptimize(set->GroupCount());
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * groups);
    state.counters["us_per_group"] = benchmark::Counter(
        double(state.iterations() * groups), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Reference: the same markers' records read into one list of one group.
void BM_ListRead(benchmark::State& state)
{
    const int groups = int(state.range(0));
    const QString& text = Scene->ListTexts[groups];
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<TQVShapesGroup> set = Scene->NewSet();
        TQVShapes* group = set->getShapes(QStringLiteral("list"));
        state.ResumeTiming();
        benchmark::DoNotOptimize(TextToShapeList(group->Markers(), text));
        state.PauseTiming();
        set.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * groups);
    state.counters["us_per_group"] = benchmark::Counter(
        double(state.iterations() * groups), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// CPU time of the whole process: a list of 4,096 markers or more (the
// reference's 20,000 at 1,000 groups) is decoded ahead on two threads of its
// own, which the main thread's time would leave out, while a group's 20
// markers are decoded where they are read. Both cases are measured doing the
// same work, wherever it runs.
BENCHMARK(BM_MapRead)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
BENCHMARK(BM_ListRead)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace

int main(int argc, char** argv)
{
    return RunBenchmarks(
        argc, argv,
        [] {
            // Both cases make the same markers, and a map read back writes
            // the text it was read from.
            Scene = new TScene;
            for (int groups : { 10, 100, 1000 }) {
                Scene->Build(groups);
                std::unique_ptr<TQVShapesGroup> set = Scene->NewSet();
                set->setToTxt(Scene->MapTexts[groups]);
                if (set->ToTxt() != Scene->MapTexts[groups])
                    return false;
                TQVShapes* list = set->getShapes(QStringLiteral("list"));
                if (TextToShapeList(list->Markers(), Scene->ListTexts[groups]) != groups * MarkersPerGroup)
                    return false;
                if (set->Count() != 2 * groups * MarkersPerGroup + 1) // and the hint window
                    return false;
            }
            return true;
        },
        [] {
            delete Scene;
            Scene = nullptr;
        });
}
