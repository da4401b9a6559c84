// What markers share instead of each carrying it: the picture name and
// picture (one entry per picture, freed with its last marker), and the
// handlers behind the one-byte event slots, however many there are; and
// the box of a point kind, kept apart until it is given one.
#include "ShapesFixture.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

using namespace shapetest;

// A kind of pooled shape: its pool, how one is made in the group and how
// its list is cleared whole.
struct TSharedPartsPoolKind {
    const char* what;
    TQVShapePool& pool;
    std::function<TQVShape*(int)> make;
    std::function<void()> clear;
};

class ShapeSharedParts : public ShapesTest {
protected:
    std::vector<TSharedPartsPoolKind> PoolKinds()
    {
        return {
            { "markers", TQVShapeMarker::Pool(), [this](int i) { return AddMarkerAt(i % 200, i / 200); },
                [this] { Group->Markers()->Clear(); } },
            { "points of interest", TQVShapePOI::Pool(), [this](int i) { return AddPoiAt(i % 200, i / 200); },
                [this] { Group->Pois()->Clear(); } },
        };
    }
    // The kind's pool with every reserve given back, 6,000 shapes made and
    // cleared at once (their slabs kept in its reserve): the slabs they
    // filled.
    static size_t FilledAndCleared(const TSharedPartsPoolKind& k)
    {
        TQVShapePool::ReleaseReserves();
        for (int i = 0; i < 6000; ++i)
            k.make(i);
        const size_t filled = k.pool.Slabs();
        k.clear();
        return filled;
    }
};

// A signature no other code gives a slot, so the table holds only what a
// test puts there.
using TSharedPartsHandler = std::function<void(int& calls, int& who)>;
using TSharedPartsSlot = TQVShapeEvent<TSharedPartsHandler>;

// count slots, each with a handler of its own that counts its call and
// gives the slot's index.
static std::unique_ptr<std::vector<TSharedPartsSlot>> SlotsNamingTheirIndex(int count)
{
    auto made = std::make_unique<std::vector<TSharedPartsSlot>>();
    made->reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        made->emplace_back([i](int& calls, int& who) {
            ++calls;
            who = i;
        });
    return made;
}

struct TSharedPartsPictureCase {
    const char* what;
    // Gives the marker its name or picture.
    std::function<void(TQVShapeMarker*, const QString& uri, const QImage& cached)> write;
    QString (*name)(const QString& uri);
    // The picture read back is the cache's (else none).
    bool cachedPicture;
};

namespace {

TEST_F(ShapeSharedParts, PictureNameAndPictureReadBackWhatWasWritten)
{
    const QString uri = PngDataUri(16, QColor(30, 140, 60));
    Set->getGraphic(uri);
    ASSERT_TRUE(PumpUntil([&] { return !Set->getGraphic(uri).isNull(); }, 5000));
    const QImage cached = Set->getGraphic(uri);
    const QString pending = QStringLiteral("/nonexistent/shared-parts.png");
    const TSharedPartsPictureCase cases[] = {
        { "a cached picture by name", [](TQVShapeMarker* m, const QString& u, const QImage&) { m->setfilename(u); },
            [](const QString& u) { return u; }, true },
        { "a name whose picture is pending",
            [&pending](TQVShapeMarker* m, const QString&, const QImage&) { m->setfilename(pending); },
            [](const QString&) { return QStringLiteral("/nonexistent/shared-parts.png"); }, false },
        { "a remote name that is no web address",
            [&pending](TQVShapeMarker* m, const QString&, const QImage&) { m->setRemoteFilename(pending); },
            [](const QString&) { return QString(); }, false },
        { "a name then none",
            [](TQVShapeMarker* m, const QString& u, const QImage&) {
                m->setfilename(u);
                m->setfilename(QString());
            },
            [](const QString&) { return QString(); }, false },
        { "a picture given without a name",
            [](TQVShapeMarker* m, const QString&, const QImage& c) { m->setGraphic(c); },
            [](const QString&) { return QString(); }, true },
        { "a name, its picture let go",
            [](TQVShapeMarker* m, const QString& u, const QImage&) {
                m->setfilename(u);
                m->FreeTempCache();
            },
            [](const QString& u) { return u; }, false },
        { "a name whose picture is given again",
            [](TQVShapeMarker* m, const QString& u, const QImage& c) {
                m->setfilename(u);
                m->FreeTempCache();
                m->setGraphic(c);
            },
            [](const QString& u) { return u; }, true },
    };
    for (const TSharedPartsPictureCase& c : cases) {
        SCOPED_TRACE(c.what);
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        TQVShapeMarker* other = AddMarkerAt(120, 120);
        other->setfilename(uri);
        c.write(m, uri, cached);
        EXPECT_EQ(m->filename(), c.name(uri));
        EXPECT_EQ(m->Graphic().cacheKey(), c.cachedPicture ? cached.cacheKey() : QImage().cacheKey());
        EXPECT_EQ(m->Graphic().isNull(), !c.cachedPicture);
        // What one marker does never shows in another showing the picture.
        EXPECT_EQ(other->filename(), uri);
        EXPECT_EQ(other->Graphic().cacheKey(), cached.cacheKey());
    }
}

TEST_F(ShapeSharedParts, MarkersOfOnePictureShareOneEntryFreedWithTheLast)
{
    const QString uri = PngDataUri(16, QColor(200, 40, 90));
    Set->getGraphic(uri);
    ASSERT_TRUE(PumpUntil([&] { return !Set->getGraphic(uri).isNull(); }, 5000));
    const int64_t before = TQVMarkerPicture::Entries();
    std::vector<TQVShapeMarker*> markers;
    for (int i = 0; i < 5; ++i) {
        markers.push_back(AddMarkerAt(40 + 20 * i, 100));
        markers.back()->setfilename(uri);
    }
    EXPECT_EQ(TQVMarkerPicture::Entries(), before + 1);
    EXPECT_EQ(markers[0]->PictureEntry().Users(), 5u);
    // A marker without a name or picture holds no entry.
    TQVShapeMarker* bare = AddMarkerAt(20, 20);
    EXPECT_EQ(bare->PictureEntry().Users(), 0u);
    EXPECT_EQ(TQVMarkerPicture::Entries(), before + 1);
    // One marker drops its picture: an entry of its own, the others keep theirs.
    markers[0]->FreeTempCache();
    EXPECT_EQ(TQVMarkerPicture::Entries(), before + 2);
    EXPECT_EQ(markers[1]->PictureEntry().Users(), 4u);
    markers[0]->setfilename(uri);
    EXPECT_EQ(TQVMarkerPicture::Entries(), before + 1);
    EXPECT_EQ(markers[1]->PictureEntry().Users(), 5u);
    for (int i = 0; i < 4; ++i)
        markers[i]->Remove();
    EXPECT_EQ(TQVMarkerPicture::Entries(), before + 1);
    EXPECT_EQ(markers[4]->PictureEntry().Users(), 1u);
    markers[4]->Remove();
    EXPECT_EQ(TQVMarkerPicture::Entries(), before);
}

TEST_F(ShapeSharedParts, EventSlotsHoldAnyNumberOfHandlers)
{
    EXPECT_EQ(sizeof(TSharedPartsSlot), 1u);
    // More handlers than a slot's byte can name: the later ones are found
    // through the table, and each slot still calls its own.
    constexpr int count = 700;
    auto held = SlotsNamingTheirIndex(count);
    EXPECT_GT(TSharedPartsSlot::FarSlots(), 0u);
    int calls = 0;
    for (int i = 0; i < count; ++i) {
        int who = -1;
        ASSERT_TRUE((*held)[i]);
        (*held)[i](calls, who);
        ASSERT_EQ(who, i);
    }
    EXPECT_EQ(calls, count);
    // A copy of a far slot stands on its own; a moved slot keeps its handler.
    TSharedPartsSlot copy = held->back();
    TSharedPartsSlot moved = std::move((*held)[count - 2]);
    EXPECT_FALSE((*held)[count - 2]);
    held->back() = nullptr;
    int who = -1;
    copy(calls, who);
    EXPECT_EQ(who, count - 1);
    moved(calls, who);
    EXPECT_EQ(who, count - 2);
    // Growing the vector moves every slot; each keeps its handler.
    held->resize(2 * count);
    for (int i = 0; i < count - 2; ++i) {
        (*held)[i](calls, who);
        ASSERT_EQ(who, i);
    }
    held.reset();
    copy = nullptr;
    moved = nullptr;
    EXPECT_EQ(TSharedPartsSlot::FarSlots(), 0u);
    // The entries given back are taken again, near ones first.
    TSharedPartsSlot again = [](int& calls, int& who) { who = -2; };
    EXPECT_EQ(TSharedPartsSlot::FarSlots(), 0u);
    again(calls, who);
    EXPECT_EQ(who, -2);
}

TEST_F(ShapeSharedParts, CopiesHandedOutInRunsHoldTheHandlerUntilTheLastGoes)
{
    // Copies of a near, a far and an empty slot, more than one run of each,
    // some replaced or cleared on the way: every copy calls the slot's
    // handler, and the handler goes with the last slot holding it, not
    // before, whatever the runs counted ahead.
    auto far = SlotsNamingTheirIndex(300);
    ASSERT_GT(TSharedPartsSlot::FarSlots(), 0u);
    struct TCase {
        const char* what;
        const TSharedPartsSlot* from;
        int who;
    };
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> alive = token;
    auto near = std::make_unique<TSharedPartsSlot>([token](int& calls, int& who) {
        ++calls;
        who = -5;
    });
    token.reset();
    const TSharedPartsSlot empty;
    const TCase cases[] = { { "near", near.get(), -5 }, { "far", &far->back(), 299 }, { "empty", &empty, 0 } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TSharedPartsSlot> copies(150);
        {
            TSharedPartsSlot::TCopies run(*c.from);
            for (TSharedPartsSlot& copy : copies)
                run.CopyTo(copy);
            copies[3] = nullptr;
            run.CopyTo(copies[3]);
            copies[4] = [](int&, int& who) { who = 4; };
            run.CopyTo(copies[4]);
            copies[5] = nullptr;
        }
        int calls = 0;
        for (size_t i = 0; i < copies.size(); ++i) {
            ASSERT_EQ(bool(copies[i]), c.who != 0 && i != 5) << i;
            int who = 0;
            if (copies[i])
                copies[i](calls, who);
            ASSERT_EQ(who, i == 5 ? 0 : c.who) << i;
        }
    }
    // The near handler is still held by the slot itself, then goes with it.
    EXPECT_FALSE(alive.expired());
    near.reset();
    EXPECT_TRUE(alive.expired());
    far.reset();
    EXPECT_EQ(TSharedPartsSlot::FarSlots(), 0u);
}

TEST_F(ShapeSharedParts, CopiesLeftInARunDoNotKeepTheHandler)
{
    auto token = std::make_shared<int>(0);
    const std::weak_ptr<int> alive = token;
    auto slot = std::make_unique<TSharedPartsSlot>([token](int&, int&) {});
    token.reset();
    TSharedPartsSlot copy;
    {
        TSharedPartsSlot::TCopies run(*slot);
        run.CopyTo(copy);
    }
    slot.reset();
    EXPECT_FALSE(alive.expired());
    copy = nullptr;
    EXPECT_TRUE(alive.expired());
}

TEST_F(ShapeSharedParts, FarSlotsGivenBackInAnyOrderLeaveEveryOtherItsHandler)
{
    // Thousands of far slots, each handler held by two slots, given back
    // in a scattered order while the table grows and shrinks: every slot
    // left still calls its own handler, and a moved one keeps it.
    constexpr int count = 3000;
    auto first = SlotsNamingTheirIndex(count);
    auto second = std::make_unique<std::vector<TSharedPartsSlot>>();
    second->reserve(count);
    for (const TSharedPartsSlot& slot : *first)
        second->push_back(slot);
    const size_t far = TSharedPartsSlot::FarSlots();
    EXPECT_GT(far, size_t(count));
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    // Each slot still held calls its own handler.
    const auto check = [&](const std::vector<TSharedPartsSlot>& kept, const char* what) {
        for (int i = 0; i < count; ++i) {
            if (!kept[size_t(i)])
                continue;
            int calls = 0;
            int who = -1;
            kept[size_t(i)](calls, who);
            ASSERT_EQ(who, i) << what;
        }
    };
    for (int k = 0; k < count; ++k) {
        const int i = order[size_t(k)];
        (k % 2 ? *first : *second)[size_t(i)] = nullptr;
        if (k % 500 == 0) {
            check(*first, "first");
            check(*second, "second");
        }
    }
    check(*first, "first");
    check(*second, "second");
    // Every handler is still held by one slot: moved slots keep theirs.
    std::vector<TSharedPartsSlot> moved;
    moved.reserve(2 * count);
    for (int i = 0; i < count; ++i) {
        moved.push_back(std::move((*first)[size_t(i)]));
        moved.push_back(std::move((*second)[size_t(i)]));
    }
    first.reset();
    second.reset();
    int held = 0;
    for (int i = 0; i < count; ++i) {
        const TSharedPartsSlot& slot = moved[size_t(2 * i)] ? moved[size_t(2 * i)] : moved[size_t(2 * i + 1)];
        ASSERT_TRUE(slot);
        int calls = 0;
        int who = -1;
        slot(calls, who);
        ASSERT_EQ(who, i);
        ++held;
    }
    EXPECT_EQ(held, count);
    moved.clear();
    EXPECT_EQ(TSharedPartsSlot::FarSlots(), 0u);
}

TEST_F(ShapeSharedParts, EveryEventOfAShapeKeepsItsOwnHandler)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    std::vector<int> hits(4, 0);
    m->OnShapeClick = [&hits](TObject*, TQVShape*) { ++hits[0]; };
    m->OnShapeDblClick = [&hits](TObject*, TQVShape*) { ++hits[1]; };
    m->OnShapeDragEnd = [&hits](TObject*) { ++hits[2]; };
    m->OnDestroy = [&hits](TObject*) { ++hits[3]; };
    auto dragEnd = m->OnShapeDragEnd;
    m->OnShapeClick(nullptr, m);
    m->OnShapeDblClick(nullptr, m);
    dragEnd(m);
    EXPECT_EQ(hits, (std::vector<int> { 1, 1, 1, 0 }));
    EXPECT_FALSE(m->OnShapeMouseOver);
    EXPECT_FALSE(m->OnShapeRightClick);
    m->Remove();
    EXPECT_EQ(hits[3], 1);
}

TEST_F(ShapeSharedParts, APointKindsBoxIsKeptApartUntilGiven)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    // Read, and written as the box it already reads, it stays unmade.
    EXPECT_EQ(m->NorthEastLatitude(), 0);
    EXPECT_EQ(m->SouthWestLongitude(), 0);
    m->setBounds(0, 0, 0, 0);
    m->setfitBounds(true); // no extent: refused
    EXPECT_FALSE(m->fitBounds());
    EXPECT_FALSE(m->HasColdPart());
    m->setBounds(48.2, 2.4, 48.1, 2.3);
    EXPECT_TRUE(m->HasColdPart());
    EXPECT_EQ(m->NorthEastLatitude(), 48.2);
    EXPECT_EQ(m->NorthEastLongitude(), 2.4);
    EXPECT_EQ(m->SouthWestLatitude(), 48.1);
    EXPECT_EQ(m->SouthWestLongitude(), 2.3);
    m->setfitBounds(true);
    EXPECT_TRUE(m->fitBounds());
    // A point of interest's box is its figure's, computed when asked.
    TQVShapePOI* p = AddPoiAt(100, 100);
    p->setWidth(20);
    p->setHeight(10);
    DrawShape(p);
    EXPECT_FALSE(p->HasColdPart());
    p->getBounds();
    double neLat, neLng, swLat, swLng;
    At(p->Left() + 20, p->Top(), neLat, neLng);
    At(p->Left(), p->Top() + 10, swLat, swLng);
    EXPECT_DOUBLE_EQ(p->NorthEastLatitude(), neLat);
    EXPECT_DOUBLE_EQ(p->NorthEastLongitude(), neLng);
    EXPECT_DOUBLE_EQ(p->SouthWestLatitude(), swLat);
    EXPECT_DOUBLE_EQ(p->SouthWestLongitude(), swLng);
}

struct TSharedPartsRareField {
    const char* what;
    // Writes a value that is not the field's default.
    std::function<void(TQVShapeMarker*)> write;
    std::function<bool(TQVShapeMarker*)> readsBack;
};

TEST_F(ShapeSharedParts, AMarkersRarePartIsMadeOnlyByWritingIt)
{
    // Read, drawn and given the defaults, a marker makes none.
    TQVShapeMarker* plain = AddMarkerAt(100, 100);
    EXPECT_EQ(plain->OriginX(), 0);
    EXPECT_EQ(plain->OriginY(), 0);
    EXPECT_EQ(plain->Icon(), -1);
    EXPECT_EQ(plain->Scale(), 1.0);
    EXPECT_EQ(plain->RotateCount(), 0);
    EXPECT_TRUE(plain->RotateBitmap().isNull());
    plain->setIcon(-1);
    plain->setScale(1.0);
    plain->setOriginX(0);
    plain->setOriginY(0);
    plain->FreeTempCache();
    DrawShape(plain);
    EXPECT_FALSE(plain->HasRarePart());
    const TSharedPartsRareField fields[] = {
        { "origin x", [](TQVShapeMarker* m) { m->setOriginX(5); },
            [](TQVShapeMarker* m) { return m->OriginX() == 5 && m->OriginY() == 0; } },
        { "origin y", [](TQVShapeMarker* m) { m->setOriginY(7); },
            [](TQVShapeMarker* m) { return m->OriginY() == 7 && m->OriginX() == 0; } },
        { "icon", [](TQVShapeMarker* m) { m->setIcon(3); }, [](TQVShapeMarker* m) { return m->Icon() == 3; } },
        { "scale", [](TQVShapeMarker* m) { m->setScale(0.3); }, [](TQVShapeMarker* m) { return m->Scale() == 0.3; } },
        { "turned copy",
            [this](TQVShapeMarker* m) {
                m->setfilename(PngDataUri(16, QColor(90, 20, 160)));
                m->setGraphic(QImage(16, 16, QImage::Format_ARGB32_Premultiplied));
                m->setAngle(30);
                DrawShape(m);
            },
            [](TQVShapeMarker* m) { return m->RotateCount() == 1 && !m->RotateBitmap().isNull(); } },
    };
    for (const TSharedPartsRareField& f : fields) {
        SCOPED_TRACE(f.what);
        TQVShapeMarker* m = AddMarkerAt(100, 100);
        f.write(m);
        EXPECT_TRUE(m->HasRarePart());
        EXPECT_TRUE(f.readsBack(m));
        // Writing another field leaves this one as it was.
        m->setIcon(m->Icon() == 9 ? 8 : 9);
        EXPECT_TRUE(f.what == std::string("icon") || f.readsBack(m));
    }
}

TEST_F(ShapeSharedParts, PooledShapesGiveTheirSlabsBackWithTheLast)
{
    if (!TQVShapePool::Pooling())
        GTEST_SKIP() << "the pool stands aside under the address sanitizer";
    struct TPoolKind {
        const char* what;
        TQVShapePool& pool;
        std::function<TQVShape*(int)> make;
    };
    const TPoolKind kinds[] = {
        { "markers", TQVShapeMarker::Pool(), [this](int i) { return AddMarkerAt(i % 200, i / 200); } },
        { "points of interest", TQVShapePOI::Pool(), [this](int i) { return AddPoiAt(i % 200, i / 200); } },
        { "rare parts of named shapes", TQVShapeCold::Pool(),
            [this](int i) {
                TQVShapeMarker* m = AddMarkerAt(i % 200, i / 200);
                m->setName(QStringLiteral("named %1").arg(i));
                return m;
            } },
    };
    for (const TPoolKind& k : kinds) {
        SCOPED_TRACE(k.what);
        const size_t before = k.pool.Slabs();
        std::vector<TQVShape*> made;
        for (int i = 0; i < 3000; ++i)
            made.push_back(k.make(i));
        EXPECT_GT(k.pool.Slabs(), before);
        // Each object stands whole in its slot: writing one leaves the next alone.
        for (size_t i = 0; i < made.size(); ++i)
            made[i]->setTag(int32_t(i));
        for (size_t i = 0; i < made.size(); ++i)
            ASSERT_EQ(made[i]->Tag(), int32_t(i));
        for (TQVShape* s : made)
            s->Remove();
        EXPECT_EQ(k.pool.Slabs(), before);
    }
}

TEST_F(ShapeSharedParts, ListClearedWholeKeepsItsSlabsForTheNextShapesUntilTheEventLoopTurns)
{
    if (!TQVShapePool::Pooling())
        GTEST_SKIP() << "the pool stands aside under the address sanitizer";
    for (const TSharedPartsPoolKind& k : PoolKinds()) {
        SCOPED_TRACE(k.what);
        // Whatever an earlier test left in the reserve goes first.
        TQVShapePool::ReleaseReserves();
        const size_t before = k.pool.Slabs();
        for (int i = 0; i < 3000; ++i)
            k.make(i);
        const size_t filled = k.pool.Slabs();
        ASSERT_GT(filled, before);
        k.clear();
        // The emptied slabs wait, still counted as mapped.
        EXPECT_EQ(k.pool.Slabs(), filled);
        EXPECT_EQ(k.pool.Reserved(), filled - before);
        // The shapes made next take them: no slab is mapped anew.
        std::vector<TQVShape*> again;
        for (int i = 0; i < 3000; ++i)
            again.push_back(k.make(i));
        EXPECT_EQ(k.pool.Slabs(), filled);
        EXPECT_EQ(k.pool.Reserved(), size_t(0));
        for (size_t i = 0; i < again.size(); ++i)
            again[i]->setTag(int32_t(i));
        for (size_t i = 0; i < again.size(); ++i)
            ASSERT_EQ(again[i]->Tag(), int32_t(i));
        // Cleared again, the reserve goes back to the system at the event
        // loop's next turn.
        k.clear();
        EXPECT_GT(k.pool.Reserved(), size_t(0));
        EXPECT_TRUE(PumpUntil([&k] { return k.pool.Reserved() == 0; }, 5000));
        EXPECT_EQ(k.pool.Slabs(), before);
    }
}

TEST_F(ShapeSharedParts, ReserveShapesTakeFromWhileTheEventLoopTurnsStaysUntilTheyStop)
{
    if (!TQVShapePool::Pooling())
        GTEST_SKIP() << "the pool stands aside under the address sanitizer";
    for (const TSharedPartsPoolKind& k : PoolKinds()) {
        SCOPED_TRACE(k.what);
        const size_t filled = FilledAndCleared(k);
        ASSERT_GT(k.pool.Reserved(), size_t(2));
        // A list read again serves events between its records: the posted
        // release runs while shapes are still taking slabs from the reserve.
        for (int i = 0; i < 2000; ++i)
            k.make(i);
        const size_t left = k.pool.Reserved();
        ASSERT_GT(left, size_t(0));
        ASSERT_TRUE(PumpQueuedCalls());
        EXPECT_EQ(k.pool.Reserved(), left);
        for (int i = 2000; i < 4000; ++i)
            k.make(i);
        // The rest came from the reserve too: no slab was mapped anew.
        EXPECT_EQ(k.pool.Slabs(), filled);
        EXPECT_GT(k.pool.Reserved(), size_t(0));
        // Nothing takes from it any more: what is left goes back.
        EXPECT_TRUE(PumpUntil([&k] { return k.pool.Reserved() == 0; }, 5000));
        EXPECT_LT(k.pool.Slabs(), filled);
    }
}

TEST_F(ShapeSharedParts, ReserveWaitsForAReadThatServesEventsBeforeItsFirstShape)
{
    if (!TQVShapePool::Pooling())
        GTEST_SKIP() << "the pool stands aside under the address sanitizer";
    for (const TSharedPartsPoolKind& k : PoolKinds()) {
        SCOPED_TRACE(k.what);
        const size_t filled = FilledAndCleared(k);
        const size_t reserved = k.pool.Reserved();
        ASSERT_GT(reserved, size_t(2));
        {
            // A group's file read: events are served while the file is
            // read, before any shape takes from the reserve.
            const TQVShapePool::TKeepReserves keep;
            for (int turn = 0; turn < 3; ++turn)
                ASSERT_TRUE(PumpQueuedCalls());
            EXPECT_EQ(k.pool.Reserved(), reserved);
            for (int i = 0; i < 6000; ++i)
                k.make(i);
            EXPECT_EQ(k.pool.Slabs(), filled);
        }
        k.clear();
        // Once the read is over, an unused reserve goes back as before.
        EXPECT_TRUE(PumpUntil([&k] { return k.pool.Reserved() == 0; }, 5000));
        EXPECT_LT(k.pool.Slabs(), filled);
    }
}

TEST_F(ShapeSharedParts, ALargeReserveGoesBackAPartAtEachTurn)
{
    if (!TQVShapePool::Pooling())
        GTEST_SKIP() << "the pool stands aside under the address sanitizer";
    const TSharedPartsPoolKind k = PoolKinds().front();
    TQVShapePool::ReleaseReserves();
    const size_t before = k.pool.Slabs();
    for (int i = 0; k.pool.Slabs() < before + 150; ++i)
        k.make(i);
    k.clear();
    const size_t reserved = k.pool.Reserved();
    ASSERT_GE(reserved, size_t(140));
    // Unmapping them all at once would stop the main thread for tens of
    // milliseconds: one turn gives back only a part.
    ASSERT_TRUE(PumpQueuedCalls());
    EXPECT_GT(k.pool.Reserved(), size_t(0));
    EXPECT_LT(k.pool.Reserved(), reserved);
    EXPECT_TRUE(PumpUntil([&k] { return k.pool.Reserved() == 0; }, 5000));
    EXPECT_LE(k.pool.Slabs(), before);
}

} // namespace
