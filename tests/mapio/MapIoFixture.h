// A set of groups on the shapes' small map with a notification queue, a
// second set on the same map to read texts back into, and helpers to list
// the groups' load notices and a group's shape names.
#pragma once

#include "../shapes/ShapesFixture.h"
#include "qvThreads.h"
#include "uqvMapFile.h"
#include "uqvNativeShape.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

namespace mapiotest {

class MapIoTest : public shapetest::ShapesTest {
protected:
    MapIoTest()
    {
        Set->setNotify(&Queue);
        Copy = std::make_unique<TQVShapesGroup>(
            &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
        Copy->Styles()->setRules(QString());
        Copy->setNotify(&CopyQueue);
    }
    ~MapIoTest() override
    {
        Copy.reset();
        Set->setNotify(nullptr);
    }

    // The groups that posted 3027 on a queue, in order.
    static std::vector<TObject*> Loaded(const TQvNotify& queue)
    {
        std::vector<TObject*> groups;
        for (int32_t i = 0; i < queue.Count(); ++i) {
            auto* message = dynamic_cast<TqvNotifyMessage*>(queue.Objects(i));
            if (message && message->msg == QV_NOTIFY_LOAD)
                groups.push_back(message->WParam);
        }
        return groups;
    }
    // Names of a group's points of interest and markers, in list order.
    static QStringList PoiNames(TQVShapes* group)
    {
        QStringList names;
        for (int32_t i = 0; i < group->Pois()->Count(); ++i)
            names << group->Pois()->at(i)->Name();
        return names;
    }
    static QStringList MarkerNames(TQVShapes* group)
    {
        QStringList names;
        for (int32_t i = 0; i < group->Markers()->Count(); ++i)
            names << group->Markers()->at(i)->Name();
        return names;
    }
    TQVShapePOI* PoiIn(TQVShapes* group, const QString& name)
    {
        TQVShapePOI* poi = group->Pois()->getPoi(group->Pois()->Add(CentreLat, CentreLng));
        poi->setName(name);
        return poi;
    }
    TQVShapeMarker* MarkerIn(TQVShapes* group, const QString& name)
    {
        TQVShapeMarker* marker = group->Markers()->getMarker(group->Markers()->Add(CentreLat + 0.01, CentreLng));
        marker->setName(name);
        return marker;
    }

    // The prints (prints(list, count)) of the shapes read(list) reads into
    // the list listOf gives of a scratch group of the set.
    template <class TListOf, class TRead, class TPrints>
    QStringList ScratchReadPrints(TListOf listOf, TRead read, TPrints prints)
    {
        TQVShapes* group = Set->getShapes(QStringLiteral("one thread"));
        TQVShapeList* list = listOf(group);
        read(list);
        QStringList result = prints(list, list->Count());
        Set->RemoveShapes(group);
        return result;
    }
    // What the load handler does at its record.
    enum class HandlerAct { Cancel, DeleteSet, Throw };
    // Reads records into a group of a fresh copy set, once per act and per
    // record of ats, with a load handler that cancels, deletes the set or
    // throws at that record: the read ends there with the shapes of the
    // reference (prints of a whole read) before it, and after a throw the
    // list reads the rest on. listOf gives the group's list, read(list,
    // records, cancelled) reads, prints(list, count) prints the shapes.
    template <class TListOf, class TRead, class TPrints>
    void CheckHandlerEndsRead(const QStringList& records, const QStringList& reference, std::initializer_list<int> ats,
        TListOf listOf, TRead read, TPrints prints)
    {
        const int count = int(records.size());
        ASSERT_EQ(reference.size(), count);
        for (const HandlerAct act : { HandlerAct::Cancel, HandlerAct::DeleteSet, HandlerAct::Throw })
            for (const int at : ats) {
                const std::string what = "act " + std::to_string(int(act)) + " at record " + std::to_string(at);
                Watchdog watchdog(120000, what.c_str());
                Copy = std::make_unique<TQVShapesGroup>(
                    &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
                Copy->Styles()->setRules(QString());
                TQVShapeList* list = listOf(Copy->getShapes(QStringLiteral("ahead")));
                int calls = 0;
                Copy->setOnLoadShapes([&](TObject*, const QString&, int32_t index, int32_t max, bool& cancel) {
                    ++calls;
                    EXPECT_EQ(index, calls) << what;
                    EXPECT_EQ(max, count) << what;
                    if (index != at)
                        return;
                    switch (act) {
                    case HandlerAct::Cancel:
                        cancel = true;
                        break;
                    case HandlerAct::DeleteSet:
                        Copy.reset();
                        break;
                    case HandlerAct::Throw:
                        throw std::runtime_error("load handler failed");
                    }
                });
                bool cancelled = false;
                int32_t made = -1;
                if (act == HandlerAct::Throw)
                    EXPECT_THROW(read(list, records, nullptr), std::runtime_error) << what;
                else
                    made = read(list, records, &cancelled);
                EXPECT_EQ(calls, at) << what;
                switch (act) {
                case HandlerAct::Cancel:
                    EXPECT_EQ(made, at) << what;
                    EXPECT_TRUE(cancelled) << what;
                    EXPECT_EQ(prints(list, count), reference.mid(0, at)) << what;
                    break;
                case HandlerAct::DeleteSet:
                    EXPECT_EQ(made, at) << what;
                    EXPECT_EQ(Copy, nullptr) << what;
                    break;
                case HandlerAct::Throw:
                    // The shapes made up to the throw stay, and the list
                    // reads on.
                    Copy->setOnLoadShapes(nullptr);
                    EXPECT_EQ(prints(list, count), reference.mid(0, at)) << what;
                    EXPECT_EQ(read(list, records.mid(at), nullptr), count - at) << what;
                    EXPECT_EQ(prints(list, count), reference) << what;
                    break;
                }
            }
    }

    static constexpr double CentreLat = shapetest::CentreLat;
    static constexpr double CentreLng = shapetest::CentreLng;
    TQvNotify Queue;
    TQvNotify CopyQueue;
    std::unique_ptr<TQVShapesGroup> Copy;
};

} // namespace mapiotest
