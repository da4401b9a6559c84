// The vertex list of a line: positions in one array, altitudes, distances and
// texts in parts made on first use, handles made on demand; every change of
// the list keeps each vertex's data and handle with that vertex.
#include "uqvNativeShape_linemath.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// A vertex is known by its latitude (its number when made); its longitude,
// altitude, distance and text are derived from that number, so after any
// change every vertex can be checked against itself.
struct TVerticesExpected {
    double Lng;
    double Alt;
    int32_t Distance;
    QString Text;
};

TVerticesExpected VerticesExpectedOf(int32_t number)
{
    TVerticesExpected e;
    e.Lng = 100 + number;
    // Only the odd vertices have an altitude, every third a distance, the
    // even ones a text.
    e.Alt = number % 2 == 1 ? 10.5 * number : NoAltitude;
    e.Distance = number % 3 == 0 ? 7 * number : 0;
    e.Text = number % 2 == 0 ? QStringLiteral("v%1;^").arg(number) : QString();
    return e;
}

// Vertices 0 .. count - 1 with their data.
TQVPointLines VerticesNumbered(int32_t count)
{
    TQVPointLines list;
    for (int32_t i = 0; i < count; ++i) {
        const TVerticesExpected e = VerticesExpectedOf(i);
        const int32_t index = list.Append(i, e.Lng, e.Alt);
        list.setDistance(index, e.Distance);
        list.setText(index, e.Text);
    }
    return list;
}

void VerticesAppendNumbered(TQVPointLines& list, int32_t at, int32_t number)
{
    const TVerticesExpected e = VerticesExpectedOf(number);
    list.Insert(at, number, e.Lng, e.Alt);
    list.setDistance(at, e.Distance);
    list.setText(at, e.Text);
}

TEST(PointLines, EveryChangeKeepsDataAndHandlesWithTheirVertex)
{
    struct TCase {
        const char* name;
        std::function<void(TQVPointLines&)> change;
        std::vector<int32_t> numbers; // the vertices left, in order
    };
    const TCase cases[] = {
        { "insert at the front", [](TQVPointLines& l) { VerticesAppendNumbered(l, 0, 9); }, { 9, 0, 1, 2, 3, 4, 5 } },
        { "insert in the middle", [](TQVPointLines& l) { VerticesAppendNumbered(l, 3, 8); }, { 0, 1, 2, 8, 3, 4, 5 } },
        { "insert at the end", [](TQVPointLines& l) { VerticesAppendNumbered(l, 6, 7); }, { 0, 1, 2, 3, 4, 5, 7 } },
        { "insert without data", [](TQVPointLines& l) { l.Insert(2, 11, VerticesExpectedOf(11).Lng); },
            { 0, 1, 11, 2, 3, 4, 5 } },
        { "erase the first", [](TQVPointLines& l) { l.Erase(0); }, { 1, 2, 3, 4, 5 } },
        { "erase in the middle", [](TQVPointLines& l) { l.Erase(2); }, { 0, 1, 3, 4, 5 } },
        { "erase the last", [](TQVPointLines& l) { l.Erase(5); }, { 0, 1, 2, 3, 4 } },
        { "erase outside", [](TQVPointLines& l) { l.Erase(6); }, { 0, 1, 2, 3, 4, 5 } },
        { "keep some",
            [](TQVPointLines& l) {
                l.KeepOnly({ true, false, false, true, true, false });
            },
            { 0, 3, 4 } },
        { "keep none", [](TQVPointLines& l) { l.KeepOnly(std::vector<bool>(6, false)); }, {} },
        { "shorter", [](TQVPointLines& l) { l.Resize(3); }, { 0, 1, 2 } },
        { "longer", [](TQVPointLines& l) { l.Resize(8); }, { 0, 1, 2, 3, 4, 5, -1, -1 } },
        { "moved away", [](TQVPointLines& l) { l = TQVPointLines(std::move(l)); }, { 0, 1, 2, 3, 4, 5 } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TQVPointLines list = VerticesNumbered(6);
        // Handles of every other vertex, made before the change.
        std::vector<TQVPointLine*> handles;
        for (int32_t i = 0; i < 6; i += 2)
            handles.push_back(list[size_t(i)].get());
        c.change(list);
        ASSERT_EQ(list.size(), c.numbers.size());
        size_t liveHandles = 0;
        for (size_t i = 0; i < c.numbers.size(); ++i) {
            const int32_t number = c.numbers[i];
            const TQVPointLines::TRef v = list[i];
            if (number < 0) { // added by a resize: at (0, 0), nothing else
                EXPECT_EQ(v.Lat(), 0);
                EXPECT_EQ(v.Lng(), 0);
                EXPECT_EQ(v.Alt(), NoAltitude);
                EXPECT_EQ(v.Distance(), 0);
                EXPECT_TRUE(v.Text().isEmpty());
                continue;
            }
            const bool bare = number == 11;
            const TVerticesExpected e = VerticesExpectedOf(number);
            EXPECT_EQ(v.Lat(), number) << i;
            EXPECT_EQ(v.Lng(), e.Lng) << i;
            EXPECT_EQ(v.Alt(), bare ? NoAltitude : e.Alt) << i;
            EXPECT_EQ(v.Distance(), bare ? 0 : e.Distance) << i;
            EXPECT_EQ(v.Text(), bare ? QString() : e.Text) << i;
            if (number < 6 && number % 2 == 0) {
                // The handle made before follows its vertex.
                TQVPointLine* handle = handles[size_t(number / 2)];
                EXPECT_EQ(list[i].get(), handle) << i;
                EXPECT_EQ(handle->Index(), int32_t(i));
                EXPECT_EQ(handle->List(), &list);
                EXPECT_EQ(handle->Lat(), number);
                EXPECT_EQ(handle->Text(), e.Text);
                ++liveHandles;
            }
        }
        // The handles of the vertices that went, went with them.
        EXPECT_EQ(list.HandleCount(), liveHandles);
    }
}

TEST(PointLines, HandlesWriteThroughAndStandaloneVerticesBecomeHandles)
{
    TQVPointLines list = VerticesNumbered(3);
    TQVPointLine* handle = list.Handle(1);
    EXPECT_EQ(list.Handle(1), handle); // made once
    handle->setLat(40.25);
    handle->setLng(-3.5);
    handle->setAlt(812);
    handle->setDistance(3);
    handle->setText(QStringLiteral("summit"));
    EXPECT_EQ(list.Lat(1), 40.25);
    EXPECT_EQ(list.Lng(1), -3.5);
    EXPECT_EQ(list.Alt(1), 812);
    EXPECT_EQ(list.Distance(1), 3);
    EXPECT_EQ(list.Text(1), QStringLiteral("summit"));
    handle->setText(QString());
    EXPECT_TRUE(list.Text(1).isEmpty());
    // A vertex moved keeps its data.
    list.setPosition(2, 7, 8);
    EXPECT_EQ(list.Text(2), VerticesExpectedOf(2).Text);
    EXPECT_EQ(list.Distance(2), VerticesExpectedOf(2).Distance);
    EXPECT_EQ(list.Alt(0), NoAltitude);
    EXPECT_EQ(list.Alt(1), 812);

    auto own = std::make_unique<TQVPointLine>(1.5, 2.5, 30);
    own->setText(QStringLiteral("own"));
    own->setDistance(9);
    TQVPointLine* adopted = own.get();
    list.push_back(std::move(own));
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list[3].get(), adopted);
    EXPECT_EQ(adopted->List(), &list);
    EXPECT_EQ(adopted->Index(), 3);
    EXPECT_EQ(list.Alt(3), 30);
    EXPECT_EQ(list.Text(3), QStringLiteral("own"));
    EXPECT_EQ(adopted->Distance(), 9);
    list.Erase(0);
    EXPECT_EQ(adopted->Index(), 2);
    EXPECT_EQ(adopted->Lat(), 1.5);
}

TEST(PointLines, RareDataTakesNoRoomUntilUsed)
{
    TQVPointLines list;
    for (int32_t i = 0; i < 1000; ++i)
        list.Append(i * 0.001, 2, NoAltitude);
    list.setDistance(5, 0);
    list.setText(6, QString());
    EXPECT_FALSE(list.HasAltitudes());
    EXPECT_FALSE(list.HasTexts());
    EXPECT_EQ(list.HandleCount(), 0u);
    EXPECT_EQ(EncodePolyline(list, 5), EncodePolyline(list.Positions(), 5));
    EXPECT_EQ(list.HandleCount(), 0u);

    list.setAlt(10, 55);
    EXPECT_TRUE(list.HasAltitudes());
    EXPECT_EQ(list.Alt(10), 55);
    EXPECT_EQ(list.Alt(11), NoAltitude);
    list.ClearAltitudes();
    EXPECT_FALSE(list.HasAltitudes());
    EXPECT_EQ(list.Alt(10), NoAltitude);

    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.capacity(), 0u);
}
