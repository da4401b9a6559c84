// A clusterable group on a 400 x 400 view at zoom 10 (scale 1, the map's
// zooms 0 to 18), with the helpers the cluster tests share.
#pragma once

#include "../groups/GroupsFixture.h"
#include "ReferenceClusters.h"

#include <vector>

namespace clusterstest {

constexpr int ClusterView = 400;

class ClustersTest : public groupstest::GroupsTest {
protected:
    ClustersTest()
    {
        World.setMaxZoom(18);
        ViewAt(10, ClusterView);
        Group->setClusterable(true);
    }
    // A square view of the side at the zoom, centred on the shapes' centre;
    // the surface takes the view's size unless the test draws nothing.
    void ViewAt(uint8_t zoom, int side, bool resizeCanvas = true)
    {
        World.setZoom(zoom);
        World.setWidth(side);
        World.setHeight(side);
        if (resizeCanvas) {
            Canvas.setWidth(side);
            Canvas.setHeight(side);
            ClearCanvas();
        }
        CentreOn(shapetest::CentreLat, shapetest::CentreLng, side);
    }
    TQVClusterManager& Manager() { return *Group->ClusterManager(); }
    // The member counts of the group's clusters, in list order.
    std::vector<int32_t> Counts() const
    {
        std::vector<int32_t> counts;
        for (TQVCluster* c = Group->Clusters()->Head(); c; c = c->Next())
            counts.push_back(c->Count());
        return counts;
    }
    // The shapes' draw-list pass of one paint, without drawing.
    void BuildLists() { Set->ShapesToDraw(); }
};

} // namespace clusterstest
