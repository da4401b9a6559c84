// The set of groups and the shared image thread: its pause reaches the
// thread, reload fetches the pictures anew, and arrivals for a set that is
// going drop the waiting names.
#include "GroupsFixture.h"
#include "LoopbackServer.h"
#include "Pictures.h"
#include "TestSupport.h"
#include "uqvThreadGraphics.h"

namespace groupstest {

class SetPicturesTest : public GroupsTest {
protected:
    SetPicturesTest() { Server.SetRoute("/icon.png", { 200, EncodedPicture(Qt::green, "PNG", 4, 4) }); }
    // Downloads of the icon (a fetch may ask HEAD first).
    int IconGets() const { return int(Server.Requests().count(QStringLiteral("GET /icon.png"))); }
    LoopbackServer Server;
};

TEST_F(SetPicturesTest, PauseIsTheImageThreadsFlag)
{
    ASSERT_NE(SharedGraphicPool(), nullptr);
    EXPECT_FALSE(Set->Pause());
    Set->setPause(true);
    EXPECT_TRUE(SharedGraphicPool()->Pause());
    EXPECT_TRUE(Set->Pause());
    // Held, the thread fetches nothing of what is asked meanwhile.
    const QString name = Server.Url(QStringLiteral("/icon.png"));
    Set->PreLoadGraphic(name);
    EXPECT_EQ(SharedGraphicPool()->QueuedNames(), QStringList { name });
    Set->setPause(false);
    EXPECT_FALSE(SharedGraphicPool()->Pause());
    EXPECT_TRUE(PumpUntil([&] { return !Set->getGraphic(name).isNull(); }));
}

// The thread is shared: it holds while any set asks, and a set that goes
// (a map going pauses its set first) takes its ask with it.
TEST_F(SetPicturesTest, TheSharedThreadHoldsWhileAnySetAsksIt)
{
    auto other = std::make_unique<TQVShapesGroup>(
        &Canvas, &MapControl, &World, TNotifyEvent {}, TNotifyEvent {}, TOnShapeMove {});
    Set->setPause(true);
    other->setPause(true);
    Set->setPause(false);
    EXPECT_TRUE(SharedGraphicPool()->Pause());
    other->setPause(true); // asked twice, counted once
    other.reset();
    EXPECT_FALSE(SharedGraphicPool()->Pause());
    Set->setPause(true);
    Set->reload();
    EXPECT_TRUE(Set->Pause());
    Set->setPause(false);
    EXPECT_FALSE(Set->Pause());
}

TEST_F(SetPicturesTest, ReloadFetchesThePicturesAgain)
{
    ASSERT_EQ(GraphicPoolUsers(), 1);
    const QString name = Server.Url(QStringLiteral("/icon.png"));
    Set->PreLoadGraphic(name);
    ASSERT_TRUE(PumpUntil([&] { return !Set->getGraphic(name).isNull(); }));
    EXPECT_EQ(IconGets(), 1);

    Set->reload();
    EXPECT_EQ(GraphicPoolUsers(), 1);
    EXPECT_FALSE(Set->isValidGraphic(name));
    EXPECT_TRUE(PumpUntil([&] { return !Set->getGraphic(name).isNull(); }));
    EXPECT_EQ(IconGets(), 2);
    // The new thread still tells the set when pictures arrive.
    const int before = Repaints;
    Set->PreLoadGraphic(Server.Url(QStringLiteral("/icon.png?again")));
    EXPECT_TRUE(PumpUntil([&] { return Repaints > before; }));
}

TEST_F(SetPicturesTest, ArrivalsForASetWithoutParentDropTheWaitingNames)
{
    TThreadGraphicPool* pool = SharedGraphicPool();
    ASSERT_NE(pool, nullptr);
    pool->setPause(true);
    Set->PreLoadGraphic(Server.Url(QStringLiteral("/a.png")));
    Set->PreLoadGraphic(Server.Url(QStringLiteral("/b.png")));
    ASSERT_EQ(pool->QueuedNames().size(), 2);

    // With its parent, the set repaints and the names wait.
    const int before = Repaints;
    Set->GraphicPoolEvent(pool);
    EXPECT_EQ(Repaints, before + 1);
    EXPECT_EQ(pool->QueuedNames().size(), 2);

    Set->setParent(nullptr);
    Set->GraphicPoolEvent(pool);
    EXPECT_EQ(Repaints, before + 1);
    EXPECT_TRUE(pool->QueuedNames().isEmpty());
    pool->setPause(false);
}

} // namespace groupstest
