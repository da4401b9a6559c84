// Pointer input over a cluster of the map's default group: moving over the
// disc and off it raises the cluster's hover events and sets the cursor; a
// click raises the cluster-click event and zooms to the cluster's box
// instead of a map click.
#include "InputTestSupport.h"

#include <gtest/gtest.h>

namespace {

class MapClusterInput : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Map.ShowAndPaint(640, 480));
        Map.setZoomEffect(false);
        Map.setHideShapesWhenWaitingTile(false); // no tile arrives in these tests
        TQVShapes* group = Map.Shapes();
        group->setClusterable(true);
        for (const QPoint& p : { QPoint(300, 200), QPoint(320, 200), QPoint(310, 215) }) {
            const TLatLng at = Map.At(p.x(), p.y());
            Map.ShapesGroup()->Add(nsMarker, at.Lat, at.Lng, QString());
        }
        TQVClusterManager* manager = group->ClusterManager();
        manager->OnMouseOverCluster = [this](TQVCluster* c) { Over.push_back(c); };
        manager->OnMouseOutCluster = [this](TQVCluster* c) { Out.push_back(c); };
        Map.OnClusterClick = [this](TObject* sender, TQVCluster* c) {
            EXPECT_EQ(sender, static_cast<TObject*>(&Map));
            Clicked.push_back(c);
            ClickedCount = c->Count();
        };
        // This map has no parent window and never draws a frame: the
        // shapes pass of a frame is run here to build the clusters.
        Map.ShapesGroup()->Draw();
        ASSERT_EQ(group->Clusters()->Count(), 1);
        Cluster = group->Clusters()->Head();
        ASSERT_EQ(Cluster->Count(), 3);
        Centre = QPointF(Cluster->X(), Cluster->Y());
    }

    FakeClock Clock;
    TLoopbackTileHosts Hosts;
    TMapInternals Map;
    TInputRecord Rec { Map };
    TQVCluster* Cluster = nullptr;
    QPointF Centre;
    std::vector<TQVCluster*> Over;
    std::vector<TQVCluster*> Out;
    std::vector<TQVCluster*> Clicked;
    int32_t ClickedCount = 0;
};

TEST_F(MapClusterInput, MovingOverAndOffTheDisc)
{
    Move(&Map, Centre);
    ASSERT_FALSE(Over.empty());
    EXPECT_EQ(Over.back(), Cluster);
    EXPECT_TRUE(Out.empty());
    EXPECT_EQ(Map.Cursor(), crHandPoint);
    EXPECT_EQ(Rec["move"], 0); // over a cluster the map's move event stays quiet
    Clock.Step(50); // the map takes a move every 20 ms at most
    Move(&Map, Centre + QPointF(5, 3));
    EXPECT_EQ(Map.Shapes()->HoveredCluster(), Cluster);
    Clock.Step(50);
    Move(&Map, { 40, 40 });
    EXPECT_EQ(Out, std::vector<TQVCluster*> { Cluster });
    EXPECT_EQ(Map.Cursor(), crDefault);
    EXPECT_EQ(Rec["move"], 1);
    EXPECT_EQ(Map.Shapes()->HoveredCluster(), nullptr);
}

TEST_F(MapClusterInput, AClickZoomsToTheCluster)
{
    const uint8_t zoom = Map.Zoom();
    ASSERT_LT(zoom, Map.MaxZoom());
    Move(&Map, Centre);
    Press(&Map, Centre);
    Clock.Step(100);
    Release(&Map, Centre);
    EXPECT_EQ(Clicked, std::vector<TQVCluster*> { Cluster });
    EXPECT_EQ(ClickedCount, 3);
    EXPECT_EQ(Rec["click"], 0);
    EXPECT_GT(Map.Zoom(), zoom);
}

TEST_F(MapClusterInput, AClusterGoneBeforeTheClickTakesTheClickWithIt)
{
    Move(&Map, Centre);
    Press(&Map, Centre);
    // A handler of the release clears the group: the cluster found at the
    // release is freed before the click is raised.
    Map.OnMapMouseUp = [this](TObject*, double, double) { Map.Shapes()->Clear(); };
    const uint8_t zoom = Map.Zoom();
    Clock.Step(100);
    Release(&Map, Centre);
    EXPECT_TRUE(Clicked.empty());
    EXPECT_EQ(Map.Zoom(), zoom);
}

} // namespace
