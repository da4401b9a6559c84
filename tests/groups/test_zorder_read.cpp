// The set's z-order of groups after reading texts that make many groups:
// the order a full sort of the drawable groups gives, however the read
// made them.
#include "GroupsFixture.h"

#include "uqvMapFile_records.h"

#include <algorithm>
#include <random>

using namespace groupstest;

namespace {

// The drawable groups of the set in list order, sorted by z-order (ties in
// the order of the list): the order a full rebuild gives.
std::vector<TQVShapes*> FullSortOf(const TQVShapesGroup& set)
{
    std::vector<TQVShapes*> groups;
    for (int32_t i = 0; i < set.GroupCount(); ++i) {
        TQVShapes* group = set.GroupAt(i);
        if (!group->isLoading() && group->Visible() && group->ZIndex() != -100 && !group->Removed())
            groups.push_back(group);
    }
    std::stable_sort(
        groups.begin(), groups.end(), [](const TQVShapes* a, const TQVShapes* b) { return a->ZIndex() < b->ZIndex(); });
    return groups;
}

int32_t LabelGroups(const TQVShapesGroup& set)
{
    int32_t n = 0;
    for (int32_t i = 0; i < set.GroupCount(); ++i)
        n += set.GroupAt(i)->Name().contains(QStringLiteral("_line_")) ? 1 : 0;
    return n;
}

} // namespace

// A map of 60 groups at z-orders 0 to 6, each with two lines, one of them
// with vertex texts (whose labels make a group of their own, one z-order
// above the line's group): read whole, and each group read again on its own.
TEST_F(GroupsTest, ZOrderAfterReadingManyGroupsIsTheFullSort)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> zOrder(0, 6);
    double lat1, lng1, lat2, lng2;
    At(20, 20, lat1, lng1);
    At(180, 180, lat2, lng2);
    constexpr int Groups = 60;
    TQVParamParser parser(QString(), QLatin1Char(';'));
    for (int g = 0; g < Groups; ++g) {
        TQVShapes* group = GroupNamed(QStringLiteral("g%1").arg(g), zOrder(rng));
        group->Lines()->Add(std::vector<double> { lat1, lng1, lat2, lng2 });
        TQVShapeLine* labelled
            = group->Lines()->getLine(group->Lines()->Add(std::vector<double> { lat2, lng1, lat1, lng2 }));
        ASSERT_TRUE(RecordToShape(labelled, parser,
            QStringLiteral("showtxt=true;latlng=%1,%2,%3,%4;txt=start^end;zindex=%5;")
                .arg(lat2, 0, 'f', 6)
                .arg(lng1, 0, 'f', 6)
                .arg(lat1, 0, 'f', 6)
                .arg(lng2, 0, 'f', 6)
                .arg(zOrder(rng))));
    }
    const QString text = Set->ToTxt();

    TQVShapesGroup read(&Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
    read.setToTxt(text);
    EXPECT_EQ(LabelGroups(read), Groups); // the lines without texts make none
    EXPECT_EQ(read.ZIndexShapes(), FullSortOf(read));
    Paint(); // the source set's own pass gives the same order
    EXPECT_EQ(Set->ZIndexShapes(), FullSortOf(*Set));

    // A group's own text read again re-creates its labels.
    for (int g = 0; g < Groups; g += 7) {
        TQVShapes* group = read.getShapes(QStringLiteral("g%1").arg(g));
        const QString own = group->ToTxt();
        group->Clear();
        group->setToTxt(own);
    }
    EXPECT_EQ(read.ZIndexShapes(), FullSortOf(read));
}

// A line whose record has no vertex text makes no label group, shown or
// not; once a vertex text comes, its labels get one.
TEST_F(GroupsTest, ALineMakesItsLabelGroupOnlyForVertexTexts)
{
    double lat1, lng1, lat2, lng2;
    At(20, 20, lat1, lng1);
    At(180, 180, lat2, lng2);
    const int32_t before = Set->GroupCount();
    TQVShapeLine* line = Group->Lines()->getLine(Group->Lines()->Add(std::vector<double> { lat1, lng1, lat2, lng2 }));
    TQVParamParser parser(QString(), QLatin1Char(';'));
    const QString vertices = QStringLiteral("latlng=%1,%2,%3,%4;")
                                 .arg(lat1, 0, 'f', 6)
                                 .arg(lng1, 0, 'f', 6)
                                 .arg(lat2, 0, 'f', 6)
                                 .arg(lng2, 0, 'f', 6);
    ASSERT_TRUE(RecordToShape(line, parser, QStringLiteral("showtxt=true;") + vertices));
    line->setShowText(true);
    EXPECT_EQ(Set->GroupCount(), before);
    ASSERT_TRUE(RecordToShape(line, parser, QStringLiteral("showtxt=true;txt=a^b;") + vertices));
    EXPECT_EQ(Set->GroupCount(), before + 1);
    TQVShapes* labels = Set->GroupAt(Set->GroupCount() - 1);
    EXPECT_EQ(labels->Markers()->Count() + labels->Pois()->Count(), 2);
    EXPECT_EQ(labels->ZIndex(), Group->ZIndex() + 1);
    EXPECT_TRUE(labels->Visible());
    // Texts gone: the group stays, emptied.
    ASSERT_TRUE(RecordToShape(line, parser, QStringLiteral("showtxt=true;") + vertices));
    EXPECT_EQ(Set->GroupCount(), before + 1);
    EXPECT_EQ(labels->Count(), 0);
}
