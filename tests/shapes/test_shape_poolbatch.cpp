// Shapes made inside a batch take their pool's slots a run at a time: what
// the runs did not hand out goes back when the outermost batch ends, so the
// slabs still go with the last shape, and threads batching at once never
// share a slot.
#include "ShapesFixture.h"

#include <functional>
#include <set>
#include <thread>
#include <vector>

using namespace shapetest;

// A pooled kind: its pool and how one is made in the test group.
struct TPoolBatchKind {
    const char* what;
    TQVShapePool& pool;
    std::function<TQVShape*(int)> make;
};

class ShapePoolBatch : public ShapesTest {
protected:
    std::vector<TPoolBatchKind> Kinds()
    {
        return {
            { "markers", TQVShapeMarker::Pool(), [this](int i) { return AddMarkerAt(i % 200, i / 200); } },
            { "points of interest", TQVShapePOI::Pool(), [this](int i) { return AddPoiAt(i % 200, i / 200); } },
            { "rare parts of named shapes", TQVShapeCold::Pool(),
                [this](int i) {
                    TQVShapeMarker* m = AddMarkerAt(i % 200, i / 200);
                    m->setName(QStringLiteral("batch %1").arg(i));
                    return m;
                } },
        };
    }
    // Each object stands whole in its slot: writing one leaves the others
    // alone.
    static void PoolBatchExpectWhole(const std::vector<TQVShape*>& made)
    {
        for (size_t i = 0; i < made.size(); ++i)
            made[i]->setTag(int32_t(i) + 1);
        for (size_t i = 0; i < made.size(); ++i)
            ASSERT_EQ(made[i]->Tag(), int32_t(i) + 1);
    }
};

TEST_F(ShapePoolBatch, SlotsARunDidNotHandOutGoBackWhenTheOutermostBatchEnds)
{
    if (!TQVShapePool::Pooling())
        GTEST_SKIP() << "the pool stands aside under the address sanitizer";
    for (const TPoolBatchKind& k : Kinds()) {
        SCOPED_TRACE(k.what);
        const size_t before = k.pool.Slabs();
        std::vector<TQVShape*> made;
        {
            const TQVShapePool::TBatch outer;
            for (int i = 0; i < 3; ++i)
                made.push_back(k.make(i));
            {
                const TQVShapePool::TBatch inner;
                // More than one run, and more than one slab's worth.
                for (int i = 3; i < 3000; ++i)
                    made.push_back(k.make(i));
            }
            PoolBatchExpectWhole(made);
            // The inner end gave nothing back: with every shape gone, the
            // run's slots still hold a slab.
            for (TQVShape* s : made)
                s->Remove();
            EXPECT_GT(k.pool.Slabs(), before);
            made.clear();
            // Made again from the same run, and gone again.
            for (int i = 0; i < 10; ++i)
                made.push_back(k.make(i));
            PoolBatchExpectWhole(made);
        }
        for (TQVShape* s : made)
            s->Remove();
        EXPECT_EQ(k.pool.Slabs(), before);
    }
}

TEST_F(ShapePoolBatch, ThreadsBatchingAtOnceNeverShareASlot)
{
    // Markers made alone (no list) on four threads in batches of their own
    // while the main thread frees the first ones made: every slot is handed
    // out once, and the slabs go with the last marker.
    constexpr int Threads = 4;
    constexpr int PerThread = 2000;
    const size_t before = TQVShapeMarker::Pool().Slabs();
    std::vector<std::vector<TQVShapeMarker*>> made(Threads);
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < Threads; ++t)
            workers.emplace_back([&made, t] {
                const TQVShapePool::TBatch batch;
                for (int i = 0; i < PerThread; ++i) {
                    made[size_t(t)].push_back(new TQVShapeMarker());
                    made[size_t(t)].back()->setTag(t * PerThread + i + 1);
                }
            });
        for (std::thread& w : workers)
            w.join();
    }
    std::set<TQVShapeMarker*> distinct;
    for (int t = 0; t < Threads; ++t)
        for (int i = 0; i < PerThread; ++i) {
            TQVShapeMarker* m = made[size_t(t)][size_t(i)];
            EXPECT_TRUE(distinct.insert(m).second);
            EXPECT_EQ(m->Tag(), t * PerThread + i + 1);
        }
    // Freed on another thread than the one that made them, one thread
    // batching meanwhile.
    std::vector<TQVShapeMarker*> more;
    std::thread maker([&more] {
        const TQVShapePool::TBatch batch;
        for (int i = 0; i < PerThread; ++i)
            more.push_back(new TQVShapeMarker());
    });
    for (std::vector<TQVShapeMarker*>& list : made)
        for (TQVShapeMarker* m : list)
            delete m;
    maker.join();
    for (TQVShapeMarker* m : more)
        delete m;
    if (TQVShapePool::Pooling()) {
        EXPECT_EQ(TQVShapeMarker::Pool().Slabs(), before);
    }
}
