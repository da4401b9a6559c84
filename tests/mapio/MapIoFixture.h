// A set of groups on the shapes' small map with a notification queue, a
// second set on the same map to read texts back into, and helpers to list
// the groups' load notices and a group's shape names.
#pragma once

#include "../shapes/ShapesFixture.h"
#include "qvThreads.h"
#include "uqvMapFile.h"
#include "uqvNativeShape.h"

#include <QStringList>
#include <memory>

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

    static constexpr double CentreLat = shapetest::CentreLat;
    static constexpr double CentreLng = shapetest::CentreLng;
    TQvNotify Queue;
    TQvNotify CopyQueue;
    std::unique_ptr<TQVShapesGroup> Copy;
};

} // namespace mapiotest
