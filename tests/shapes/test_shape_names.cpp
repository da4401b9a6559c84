// The name index of a shape list: the table against a plain ordered map of
// lower-case names, and a list's names through renames, removals and clears.
#include "ShapesFixture.h"
#include "uqvNativeShape_names.h"

#include <map>
#include <random>

using namespace shapetest;

namespace {

class ShapeNames : public ShapesTest { };

// Stand-ins for shapes: the index only keeps and compares the pointers.
TQVShape* NamesFakeShape(int i) { return reinterpret_cast<TQVShape*>(uintptr_t(16 * (i + 1))); }

// What the index must answer, kept the plain way: the lower-case name
// leads to the first shape entered under it.
struct TNamesModel {
    std::map<QString, TQVShape*> byKey;
    bool Insert(const QString& name, TQVShape* shape)
    {
        if (name.isEmpty())
            return false;
        return byKey.emplace(name.toLower(), shape).second;
    }
    void Remove(const QString& name, const TQVShape* shape)
    {
        auto it = byKey.find(name.toLower());
        if (!name.isEmpty() && it != byKey.end() && it->second == shape)
            byKey.erase(it);
    }
    TQVShape* Find(const QString& name) const
    {
        auto it = byKey.find(name.toLower());
        return name.isEmpty() || it == byKey.end() ? nullptr : it->second;
    }
};

TEST_F(ShapeNames, TableAnswersAsAPlainMapOfLowerCaseNamesOverRandomSteps)
{
    // Names in several cases and scripts, with letters whose lower case
    // is longer or shorter than they are, and the empty name.
    std::vector<QString> names { QString(), QStringLiteral("A"), QStringLiteral("a") };
    const char16_t* stems[] = { u"stop", u"Ärger", u"İstanbul", u"STRASSE", u"straße", u"東京", u"Öl; n=1", u"ǅemal" };
    for (int i = 0; i < 300; ++i) {
        const QString stem = QString::fromUtf16(stems[i % std::size(stems)]) + QString::number(i / 4);
        names.push_back(stem);
        names.push_back(stem.toUpper());
        names.push_back(stem.toLower());
    }
    std::mt19937 rng(22);
    auto pick = [&rng](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    TQVShapeNames table;
    TNamesModel model;
    for (int step = 0; step < 40000; ++step) {
        const QString& name = names[pick(names.size())];
        TQVShape* shape = NamesFakeShape(int(pick(64)));
        switch (pick(20)) {
        case 0:
            if (pick(100) == 0) {
                table.Clear();
                model.byKey.clear();
            }
            break;
        case 1:
            table.Reserve(table.Size() + pick(2000));
            break;
        case 2:
        case 3:
        case 4:
        case 5: {
            // Removed by its own shape mostly, by another now and then.
            TQVShape* holder = model.Find(name);
            TQVShape* by = holder && pick(4) != 0 ? holder : shape;
            table.Remove(name, by);
            model.Remove(name, by);
            break;
        }
        default:
            ASSERT_EQ(table.Insert(name, shape), model.Insert(name, shape)) << step << " " << name.toStdString();
        }
        ASSERT_EQ(table.Size(), model.byKey.size()) << step;
        ASSERT_EQ(table.Find(name), model.Find(name)) << step << " " << name.toStdString();
        if (step % 997 != 0)
            continue;
        for (const QString& any : names) {
            ASSERT_EQ(table.Find(any), model.Find(any)) << step << " " << any.toStdString();
        }
    }
}

TEST_F(ShapeNames, ListNamesFollowRenamesRemovalsAndClears)
{
    TQVShapeMarkerList* markers = Group->Markers();
    // Enough names to grow the index several times without a reserve.
    constexpr int Count = 3000;
    std::vector<TQVShapeMarker*> made;
    for (int i = 0; i < Count; ++i) {
        made.push_back(AddMarkerAt(i % 100, i / 100));
        made.back()->setName(QStringLiteral("m%1").arg(i));
    }
    // Every third renamed in capitals, every fifth removed (the fifteenth
    // both), every seventh given a name another shape holds (refused).
    for (int i = 0; i < Count; i += 3)
        made[size_t(i)]->setName(QStringLiteral("Renamed %1").arg(i));
    for (int i = 7; i < Count; i += 7)
        made[size_t(i)]->setName(made[size_t(i - 1)]->Name().toUpper());
    for (int i = Count - 1; i >= 0; i -= 5) {
        made[size_t(i)]->Remove();
        made[size_t(i)] = nullptr;
    }
    for (int i = 0; i < Count; ++i) {
        SCOPED_TRACE(i);
        TQVShapeMarker* m = made[size_t(i)];
        const bool renamed = i % 3 == 0;
        const QString own = QStringLiteral("m%1").arg(i);
        const QString other = QStringLiteral("RENAMED %1").arg(i);
        EXPECT_EQ(markers->ShapeByName(renamed ? other : own), m);
        EXPECT_EQ(markers->ShapeByName(renamed ? own : other), nullptr);
        if (m) {
            EXPECT_EQ(m->Name(), renamed ? QStringLiteral("Renamed %1").arg(i) : own);
        }
    }
    // A removed shape's name is free again.
    TQVShapeMarker* late = AddMarkerAt(5, 5);
    late->setName(QStringLiteral("M4"));
    EXPECT_EQ(late->Name(), QStringLiteral("M4"));
    EXPECT_EQ(markers->ShapeByName(QStringLiteral("m4")), late);
    // Cleared, no name is found and every name can be taken again.
    markers->Clear();
    EXPECT_EQ(markers->ShapeByName(QStringLiteral("m1")), nullptr);
    EXPECT_EQ(markers->ShapeByName(QStringLiteral("renamed 3")), nullptr);
    TQVShapeMarker* again = AddMarkerAt(5, 5);
    again->setName(QStringLiteral("m1"));
    EXPECT_EQ(markers->ShapeByName(QStringLiteral("M1")), again);
}

} // namespace
