// Who frees what: a list frees its shapes after they left it, a shape frees
// the item it was told to own and only that one.
#include "ShapesFixture.h"

using namespace shapetest;

namespace {

// Fixture for tests on what a list or a shape frees when a shape leaves.
class ShapeOwnership : public ShapesTest { };

// An item that counts its own end.
struct TCountedItem : TObject {
    // Freed points at the test's counter, which must outlive the item. The destructor increments
    // it, so the test can see whether the item ended and how many times.
    explicit TCountedItem(int* freed)
        : Freed(freed)
    {
    }
    ~TCountedItem() override { ++*Freed; }
    int* Freed;
};

// For each list kind, both Delete(0) and Clear take the shape out of the list before its OnDestroy
// hook runs. The hook therefore sees IndexOf return -1 and the count already lowered.
TEST_F(ShapeOwnership, ShapeGoingFromDeleteOrClearIsNoLongerListed)
{
    struct TKind {
        const char* Name;
        TQVShapeList* List;
        std::function<int32_t()> Add;
    };
    const TKind kinds[] = {
        { "markers", Group->Markers(), [this] { return Group->Markers()->Add(CentreLat, CentreLng); } },
        { "pois", Group->Pois(), [this] { return Group->Pois()->Add(CentreLat, CentreLng); } },
        { "lines", Group->Lines(),
            [this] {
                return Group->Lines()->Add({ CentreLat, CentreLng, 1, 1 });
            } },
        { "polygons", Group->Polygones(),
            [this] {
                return Group->Polygones()->Add({ CentreLat, CentreLng, 1, 1, 2, 0 });
            } },
        { "windows", Group->InfoWindows(),
            [this] { return Group->InfoWindows()->Add(CentreLat, CentreLng, QStringLiteral("w")); } },
    };
    for (const TKind& kind : kinds) {
        for (const bool whole : { false, true }) {
            TQVShapeList* list = kind.List;
            TQVShape* first = list->getShape(kind.Add());
            kind.Add();
            // -2 cannot come from Count or IndexOf, so it shows whether the hook ran at all.
            int32_t countSeen = -2;
            int32_t indexSeen = -2;
            first->OnDestroy = [&](TObject* sender) {
                countSeen = list->Count();
                indexSeen = list->IndexOf(static_cast<TQVShape*>(sender));
            };
            if (whole)
                list->Clear();
            else
                list->Delete(0);
            EXPECT_EQ(indexSeen, -1) << kind.Name << (whole ? " clear" : " delete");
            EXPECT_EQ(countSeen, whole ? 0 : 1) << kind.Name << (whole ? " clear" : " delete");
            EXPECT_EQ(list->Count(), whole ? 0 : 1) << kind.Name;
            // The list is emptied between rounds, so each round starts from zero shapes.
            list->Clear();
        }
    }
}

// The item is freed when it is replaced or when the shape goes, but only while OwnItem is set. It
// does not matter whether OwnItem was set before or after the item.
TEST_F(ShapeOwnership, ItemIsFreedOnlyWhileOwned)
{
    // own: OwnItem before the first item (-1), after it (1), never (0);
    // disown: OwnItem cleared before the shape goes.
    const struct {
        int own;
        bool disown;
        int freedOnReplace; // the first item, when a second replaces it
        int freedAtEnd; // the second item, when the shape goes
    } cases[] = {
        { -1, false, 1, 1 },
        { 1, false, 1, 1 },
        { 0, false, 0, 0 },
        { -1, true, 1, 0 },
    };
    for (const auto& c : cases) {
        int freedFirst = 0;
        int freedSecond = 0;
        auto first = std::make_unique<TCountedItem>(&freedFirst);
        auto second = std::make_unique<TCountedItem>(&freedSecond);
        TQVShapeMarker* m = Group->Markers()->getMarker(Group->Markers()->Add(CentreLat, CentreLng));
        if (c.own < 0)
            m->setOwnItem(true);
        m->setItem(first.get());
        if (c.own > 0)
            m->setOwnItem(true);
        EXPECT_EQ(m->OwnItem(), c.own != 0);
        m->setItem(first.get()); // the same item again: kept
        EXPECT_EQ(freedFirst, 0);
        m->setItem(second.get());
        EXPECT_EQ(freedFirst, c.freedOnReplace) << c.own;
        // Once the shape has freed the item, the unique_ptr gives it up so the item is not deleted
        // a second time.
        if (c.freedOnReplace)
            (void)first.release();
        EXPECT_EQ(m->Item(), second.get());
        if (c.disown)
            m->setOwnItem(false);
        Group->Markers()->Clear();
        EXPECT_EQ(freedSecond, c.freedAtEnd) << c.own << c.disown;
        if (c.freedAtEnd)
            (void)second.release();
    }
}

// Set::Remove frees the point together with the item it owns, and the point leaves its list.
TEST_F(ShapeOwnership, RemovedShapeGoesWithItsOwnedItem)
{
    int freed = 0;
    TQVShapePOI* poi = AddPoiAt(10, 10);
    poi->setOwnItem(true);
    poi->setItem(new TCountedItem(&freed));
    Set->Remove(poi);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(Group->Pois()->Count(), 0);
}

} // namespace
