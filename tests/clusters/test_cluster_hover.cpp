// The cluster under the pointer: the hover events of the group's two hover
// tests, the hover flag, and what clearing or rebuilding the clusters does
// to the references to them. The manager's settings and defaults.
#include "ClustersFixture.h"

using namespace clusterstest;

class ClusterHoverTest : public ClustersTest {
protected:
    ClusterHoverTest()
    {
        MarkerIn(Group, 200, 200);
        MarkerIn(Group, 205, 200);
        // Each handler appends its kind and cluster, so a test can compare the whole order of over
        // ('o') and out ('x') events with one EXPECT_EQ.
        Manager().OnMouseOverCluster = [this](TQVCluster* c) { Events.push_back({ 'o', c }); };
        Manager().OnMouseOutCluster = [this](TQVCluster* c) { Events.push_back({ 'x', c }); };
        // The two markers are 5 pixels apart, well inside the default join distance of 60, so this
        // pass leaves one cluster of two in Group.
        Paint();
        // Stays null if the pass built no cluster; each test asserts on it before using it.
        Cluster = Group->Clusters()->Head();
    }
    struct TEvent {
        char Kind; // 'o' over, 'x' out
        TQVCluster* Cluster;
        // The defaulted equality lets EXPECT_EQ compare whole vectors of events.
        friend bool operator==(const TEvent&, const TEvent&) = default;
    };
    std::vector<TEvent> Events;
    TQVCluster* Cluster = nullptr;
};

TEST_F(ClusterHoverTest, ShapeHoverRaisesEventsOnChangesOnly)
{
    ASSERT_NE(Cluster, nullptr);
    // A hit on the cluster disc yields no shape: ShapeByHover returns null yet marks the cluster
    // hovered.
    EXPECT_EQ(Set->ShapeByHover(202, 200), nullptr);
    EXPECT_TRUE(Cluster->Hover());
    // A second point on the same cluster changes nothing, so no second over event is raised.
    EXPECT_EQ(Set->ShapeByHover(204, 203), nullptr);
    EXPECT_EQ(Group->HoveredCluster(), Cluster);
    EXPECT_EQ(Events, (std::vector<TEvent> { { 'o', Cluster } }));
    // Leaving the disc clears the flag and the group's hovered cluster and raises exactly one out
    // event.
    EXPECT_EQ(Set->ShapeByHover(20, 20), nullptr);
    EXPECT_FALSE(Cluster->Hover());
    EXPECT_EQ(Group->HoveredCluster(), nullptr);
    EXPECT_EQ(Events, (std::vector<TEvent> { { 'o', Cluster }, { 'x', Cluster } }));
}

TEST_F(ClusterHoverTest, HoverClusterRaisesOverOnEveryHit)
{
    ASSERT_NE(Cluster, nullptr);
    // Unlike ShapeByHover, HoverCluster returns the cluster hit and raises an over event on every
    // hit, even when the cluster does not change.
    EXPECT_EQ(Set->HoverCluster(202, 200), Cluster);
    EXPECT_EQ(Set->HoverCluster(203, 200), Cluster);
    EXPECT_EQ(Events, (std::vector<TEvent> { { 'o', Cluster }, { 'o', Cluster } }));
    // Without a hit the hovered cluster was already forgotten: no out event.
    EXPECT_EQ(Set->HoverCluster(20, 20), nullptr);
    EXPECT_EQ(Events.size(), 2u);
    EXPECT_FALSE(Cluster->Hover());
    // While the set or the group is inside BeginUpdate/EndUpdate, HoverCluster finds no cluster,
    // even over the disc.
    Set->BeginUpdate();
    EXPECT_EQ(Set->HoverCluster(202, 200), nullptr);
    Set->EndUpdate();
    Group->BeginUpdate();
    EXPECT_EQ(Group->HoverCluster(202, 200), nullptr);
    Group->EndUpdate();
}

// Every pass frees the clusters of the last one: a hovered cluster is
// forgotten with them, silently, and a test afterwards finds the new one.
TEST_F(ClusterHoverTest, RebuildingOrClearingForgetsTheHoveredCluster)
{
    ASSERT_NE(Cluster, nullptr);
    // Hovering makes Cluster the group's hovered cluster, and the repaint must then drop that
    // reference.
    Set->ShapeByHover(202, 200);
    ASSERT_EQ(Group->HoveredCluster(), Cluster);
    Paint();
    EXPECT_EQ(Group->HoveredCluster(), nullptr);
    // The rebuilt cluster may take the freed cluster's address, so this fails only if the set
    // still holds the old pointer as something other than the new head.
    EXPECT_FALSE(Set->HoldsCluster(Cluster) && Group->Clusters()->Head() != Cluster);
    Events.clear();
    // Moving off must not raise an out event for the freed cluster.
    EXPECT_EQ(Set->ShapeByHover(20, 20), nullptr);
    EXPECT_TRUE(Events.empty()); // nothing refers to the freed cluster
    TQVCluster* rebuilt = Group->Clusters()->Head();
    // The new cluster is hovered afresh, so its over event carries the rebuilt pointer.
    EXPECT_EQ(Set->ShapeByHover(202, 200), nullptr);
    EXPECT_EQ(Events, (std::vector<TEvent> { { 'o', rebuilt } }));
    // Clearing the group takes its discs away at once.
    Group->Clear();
    EXPECT_EQ(Group->HoveredCluster(), nullptr);
    EXPECT_EQ(Group->Clusters()->Count(), 0);
    EXPECT_FALSE(Set->HoldsCluster(rebuilt));
    Events.clear();
    // After Clear neither kind of hover test finds a cluster or raises any event.
    EXPECT_EQ(Set->HoverCluster(202, 200), nullptr);
    EXPECT_EQ(Set->ShapeByHover(20, 20), nullptr);
    EXPECT_TRUE(Events.empty());
}

TEST_F(ClusterHoverTest, AClusterStopsTheScanOfLowerGroups)
{
    TQVShapes* low = GroupNamed(QStringLiteral("low"), 1);
    // With Group at z-index 10 its cluster is tested before the marker of low.
    Group->setZIndex(10);
    // Markers without a picture are drawn and hit as a 12-pixel point.
    TQVShape* under = MarkerIn(low, 202, 212);
    Paint();
    // The disc centred near (202, 200) covers (202, 212), and that hit stops the scan before low's
    // marker is reached.
    EXPECT_EQ(Set->ShapeByHover(202, 212), nullptr);
    EXPECT_NE(Group->HoveredCluster(), nullptr);
    Group->setClusterable(false);
    Paint();
    // Without clustering, Group's 12-pixel marker at (200, 200) does not reach y 212, so the scan
    // goes on to the marker in low.
    EXPECT_EQ(Set->ShapeByHover(202, 212), under);
}

// One manager setter: Set applies a value and Repaints tells whether exactly one repaint must
// follow.
struct TManagerSetterCase {
    const char* Name;
    std::function<void(TQVClusterManager&)> Set;
    bool Repaints;
};

class ClusterManagerTest : public ClustersTest, public ::testing::WithParamInterface<TManagerSetterCase> { };

TEST_P(ClusterManagerTest, ChangedValuesRepaint)
{
    const TManagerSetterCase& c = GetParam();
    // Repaints counts the fixture's repaints; only the difference made by this one setter is
    // checked.
    const int before = Repaints;
    c.Set(Manager());
    EXPECT_EQ(Repaints - before, c.Repaints ? 1 : 0) << c.Name;
}

// The unchanged cases set the default values (for example 0xFFCD5C5C, 32, 17), so they must not
// repaint; DrawWhenMoving repaints even when its value changes.
INSTANTIATE_TEST_SUITE_P(Table, ClusterManagerTest,
    ::testing::Values(TManagerSetterCase { "Color", [](TQVClusterManager& m) { m.setColor(0xFF112233); }, true },
        TManagerSetterCase { "Color unchanged", [](TQVClusterManager& m) { m.setColor(0xFFCD5C5C); }, false },
        TManagerSetterCase { "TextColor", [](TQVClusterManager& m) { m.setTextColor(0xFF000000); }, true },
        TManagerSetterCase {
            "BorderColor unchanged", [](TQVClusterManager& m) { m.setBorderColor(0xFFFFFFFF); }, false },
        TManagerSetterCase { "BorderSize", [](TQVClusterManager& m) { m.setBorderSize(1); }, true },
        TManagerSetterCase { "MaxPixelDistance", [](TQVClusterManager& m) { m.setMaxPixelDistance(80); }, true },
        TManagerSetterCase { "WidthHeight unchanged", [](TQVClusterManager& m) { m.setWidthHeight(32); }, false },
        TManagerSetterCase { "FontSize", [](TQVClusterManager& m) { m.setFontSize(14); }, true },
        TManagerSetterCase { "Opacity", [](TQVClusterManager& m) { m.setOpacity(50); }, true },
        TManagerSetterCase { "MinZoom", [](TQVClusterManager& m) { m.setMinZoom(3); }, true },
        TManagerSetterCase { "MaxZoom unchanged", [](TQVClusterManager& m) { m.setMaxZoom(17); }, false },
        TManagerSetterCase {
            "DrawWhenMoving never", [](TQVClusterManager& m) { m.setDrawWhenMoving(false); }, false }));

TEST_F(ClustersTest, AReusedGroupTakesTheDefaultsBackAndKeepsClusterable)
{
    TQVShapes* group = Set->getShapes(QStringLiteral("reused"));
    // A new group starts with the manager defaults checked below and with clustering off.
    TQVClusterManager& m = *group->ClusterManager();
    EXPECT_EQ(m.Color(), 0xFFCD5C5Cu);
    EXPECT_EQ(m.TextColor(), 0xFFFFFFFFu);
    EXPECT_EQ(m.BorderColor(), 0xFFFFFFFFu);
    EXPECT_EQ(m.BorderSize(), 3);
    EXPECT_EQ(m.MaxPixelDistance(), 60);
    EXPECT_EQ(m.WidthHeight(), 32);
    EXPECT_EQ(m.FontSize(), 11);
    EXPECT_EQ(m.Opacity(), 80);
    EXPECT_EQ(m.MinZoom(), 1);
    EXPECT_EQ(m.MaxZoom(), 17);
    EXPECT_TRUE(m.DrawWhenMoving());
    EXPECT_FALSE(group->Clusterable());
    m.setMaxPixelDistance(5);
    m.setDrawWhenMoving(false);
    group->setClusterable(true);
    // Removing the group puts it in the set's recycle list, from which the next getShapes takes
    // it, under a new name.
    Set->RemoveShapes(group);
    ASSERT_EQ(Set->RecycledCount(), 1);
    TQVShapes* again = Set->getShapes(QStringLiteral("another"));
    ASSERT_EQ(again, group);
    // The reused group's manager is back at the defaults, but the Clusterable flag set before
    // removal is kept.
    EXPECT_EQ(again->ClusterManager()->MaxPixelDistance(), 60);
    EXPECT_TRUE(again->ClusterManager()->DrawWhenMoving());
    EXPECT_TRUE(again->Clusterable());
}
