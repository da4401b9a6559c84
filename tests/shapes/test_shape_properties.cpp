// Property lines, description and hint messages, hints with their anchor
// and auto-hide, and address, altitude and reverse geocoding through a fake
// geo services component.
#include "ShapesFixture.h"
#include "uqvgeoLocalise.h"

#include <thread>

using namespace shapetest;

namespace {

// Shared fixture with nothing added.
class ShapeProperties : public ShapesTest { };

// Every kind reports its class under the `qvshape` key. The point of interest adds its figure,
// which is `poiEllipse` for a new point.
TEST_F(ShapeProperties, EveryKindCarriesItsClassName)
{
    struct {
        TQVShape* shape;
        const char* value;
    } const cases[] = {
        { AddMarkerAt(10, 10), "TQVShapeMarker" },
        { AddPoiAt(10, 10), "TQVShapePOI.poiEllipse" },
        { Set->Add(nsLine, 48, 2, QStringLiteral("test")), "TQVShapeLine" },
        { Set->Add(nsPolygon, 48, 2, QStringLiteral("test")), "TQVShapePolygone" },
        { Set->Add(nsInfoWindow, 48, 2, QStringLiteral("test")), "TQVShapeInfoWindow" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shape->properties(), QStringLiteral("qvshape:") + QLatin1String(c.value));
        EXPECT_EQ(c.shape->getProperty(QStringLiteral("qvshape")), QLatin1String(c.value));
    }
    // `cases[1]` is the point of interest, which is what makes the cast valid.
    auto* poi = static_cast<TQVShapePOI*>(cases[1].shape);
    poi->setPOIShape(poiStar);
    // The `qvshape` value follows the figure after the figure changes.
    EXPECT_EQ(poi->getProperty(QStringLiteral("qvshape")), QStringLiteral("TQVShapePOI.poiStar"));
}

// Properties are `key:value` lines. A write replaces the first line whose key matches whole and
// case for case, or appends a CRLF and a new line. An empty text gets no leading break.
TEST_F(ShapeProperties, PropertyLines)
{
    struct {
        const char* start;
        const char* key;
        const char* value; // nullptr: read only
        const char* text; // text after the write
        const char* read; // getProperty(key) afterwards
    } const cases[] = {
        { "qvshape:TQVShapeMarker", "kind", "x", "qvshape:TQVShapeMarker\r\nkind:x", "x" },
        { "qvshape:TQVShapeMarker\r\nkind:x", "kind", "y", "qvshape:TQVShapeMarker\r\nkind:y", "y" },
        { "kind:1\r\nb:2", "kind", "long value", "kind:long value\r\nb:2", "long value" },
        { "akind:1\r\nkind:2", "kind", nullptr, "akind:1\r\nkind:2", "2" },
        { "a:kind:1\r\nkind:2", "kind", nullptr, "a:kind:1\r\nkind:2", "2" },
        { "Kind:1", "kind", "2", "Kind:1\r\nkind:2", "2" }, // keys are case-sensitive
        { "", "k", "v", "k:v", "v" }, { "a:1", "missing", nullptr, "a:1", "" },
        // Odd line breaks: a lone LF or CR still ends a line.
        { "a:1\nkind:2\rb:3", "kind", nullptr, "a:1\nkind:2\rb:3", "2" }, { "a:1\nb:2", "a", nullptr, "a:1\nb:2", "1" },
        { "a:1\r\n\r\nb:2\r\n", "b", "9", "a:1\r\n\r\nb:9\r\n", "9" },
        { "a:1", "b", "x\r\ny", "a:1\r\nb:x  y", "x  y" }, // a value cannot open a line
    };
    for (const auto& c : cases) {
        // Each case uses a fresh marker of its own, outside any group.
        TQVShapeMarker m;
        m.setProperties(QString::fromLatin1(c.start));
        if (c.value)
            m.setProperty(QString::fromLatin1(c.key), QString::fromLatin1(c.value));
        EXPECT_EQ(m.properties(), QString::fromLatin1(c.text)) << c.start << " / " << c.key;
        EXPECT_EQ(m.getProperty(QString::fromLatin1(c.key)), QString::fromLatin1(c.read)) << c.start;
        // `LenProperties` must keep track of the text's length after every write.
        EXPECT_EQ(m.LenProperties(), m.properties().size());
    }
}

// Writing a value equal to the current one must send no message.
TEST_F(ShapeProperties, MessagesAreSentOnlyForChanges)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    // Clears the messages sent while the marker was added.
    Messages.clear();
    m->setDescription(QStringLiteral("d"));
    m->setDescription(QStringLiteral("d"));
    m->setHint(QStringLiteral("h"));
    m->setHint(QStringLiteral("h"));
    m->setProperties(m->properties());
    m->setProperty(QStringLiteral("k"), QStringLiteral("v"));
    // Only three writes change something: the first description, the first hint and the new
    // property. Their messages arrive in that order.
    ASSERT_EQ(Messages.size(), 3u);
    EXPECT_EQ(Messages[0].Msg, 3052u);
    EXPECT_EQ(Messages[1].Msg, 3053u);
    EXPECT_EQ(Messages[2].Msg, 3060u);
    // Every message carries the changed shape as its parameter.
    for (const auto& msg : Messages)
        EXPECT_EQ(msg.Param, static_cast<TObject*>(m));
}

// Changes made on a worker thread are posted, not sent. Delivery waits for the main thread's
// queue.
TEST_F(ShapeProperties, WorkerThreadChangesReachTheMapOnTheMainThread)
{
    TQVShapeMarker* kept = AddMarkerAt(100, 100);
    TQVShapeMarker* freed = AddMarkerAt(50, 50);
    Messages.clear();
    bool onMain = true;
    // Records whether each delivery runs on the main thread.
    Set->setOnNotify([&](uint32_t msg, TObject* param) {
        onMain = onMain && IsMainThread();
        Messages.push_back({ msg, param });
    });
    std::thread worker([&] {
        kept->setDescription(QStringLiteral("from a worker"));
        freed->setHint(QStringLiteral("gone before delivery"));
    });
    worker.join();
    EXPECT_TRUE(Messages.empty()); // nothing called from the worker
    // `freed` is deleted before the queue is pumped, so its posted hint message must not arrive.
    Group->Markers()->Delete(Group->Markers()->IndexOf(freed));
    ASSERT_TRUE(PumpUntil([&] { return !Messages.empty(); }, 5000));
    ASSERT_TRUE(PumpQueuedCalls()); // everything the worker posted
    EXPECT_TRUE(onMain);
    // Only `kept`'s description message survives.
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Msg, 3052u);
    EXPECT_EQ(Messages[0].Param, static_cast<TObject*>(kept));
}

TEST_F(ShapeProperties, WorkerMessageOfAFreedSetIsDropped)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    Messages.clear();
    std::thread worker([&] { m->setDescription(QStringLiteral("late")); });
    worker.join();
    EXPECT_TRUE(Messages.empty()); // nothing called from the worker
    // The set is gone before the queue runs, so the posted message must find nothing to deliver
    // to.
    Set.reset(); // the posted delivery finds the set gone
    ASSERT_TRUE(PumpQueuedCalls()); // the delivery's turn has come and gone
    EXPECT_TRUE(Messages.empty());
}

// ---------------------------------------------------------------------------
// Hints

TEST_F(ShapeProperties, ShowHintAnchorsAboveTheShapeAndHidesAfter2000ms)
{
    // The fake clock drives the animation steps below.
    FakeClock clock;
    TQVShapeMarker* m = AddMarkerAt(100, 100); // 32 pixels high
    m->setHint(QStringLiteral("A hint"));
    m->ShowHint();
    TQVShapeInfoWindow* window = Set->HintWindow();
    ASSERT_NE(window, nullptr);
    // The anchor sits 10 pixels above the marker's 32-pixel height: −(32 + 10) = −42.
    EXPECT_EQ(window->YAnchor(), -42);
    EXPECT_EQ(window->Content(), QStringLiteral("A hint"));
    EXPECT_EQ(window->Latitude(), m->Latitude());
    EXPECT_TRUE(window->Visible());
    ASSERT_NE(window->Animation(), nullptr);

    // Steps come every 100 ms or later; the first one after 2000 ms hides.
    clock.Step(2000);
    // Exactly 2000 ms have passed, which is not yet past the hide time.
    Set->AnimationShapes();
    EXPECT_TRUE(window->Visible()); // not more than 2000 ms yet
    clock.Step(100);
    Set->AnimationShapes();
    EXPECT_TRUE(window->Visible()); // too soon after the last step
    clock.Step(1);
    // 2101 ms is past the limit and more than 100 ms after the last step. This step hides the
    // window and reports that something changed.
    EXPECT_TRUE(Set->AnimationShapes());
    EXPECT_FALSE(window->Visible());
    EXPECT_EQ(window->Animation(), nullptr); // the auto-hide ended itself
    // With no animation left, a step reports nothing changed.
    EXPECT_FALSE(Set->AnimationShapes());
}

// Hovering shows the hint with the point's anchor. A delay of 0 falls back to the group's 2000 ms.
TEST_F(ShapeProperties, HoverShowsTheHintWithItsAnchorAndDelay)
{
    FakeClock clock;
    struct {
        const char* what;
        int scale;
        uint32_t delay;
        int anchor;
        uint32_t hideAfter;
    } const cases[] = {
        { "poi, group delay", 1, 0, -(20 + 10), 2000 },
        { "poi, own delay", 1, 500, -(20 + 10), 500 },
        { "poi, screen scale 2", 2, 0, -(10 + 10), 2000 },
    };
    for (const auto& c : cases) {
        World.setScale(float(c.scale));
        TQVShapePOI* p = AddPoiAt(100, 100);
        p->setHeight(20);
        p->setHint(QStringLiteral("poi hint"));
        p->setDelayHint(c.delay);
        Group->setShapeHover(p);
        TQVShapeInfoWindow* window = Set->HintWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(p->Hover()) << c.what;
        EXPECT_TRUE(window->Visible()) << c.what;
        EXPECT_EQ(window->YAnchor(), c.anchor) << c.what;
        // The hint layer sits one below the set's top z-index.
        EXPECT_EQ(Set->HintShapes()->ZIndex(), Set->TopZindex() - 1) << c.what;
        clock.Step(c.hideAfter);
        Set->AnimationShapes();
        EXPECT_TRUE(window->Visible()) << c.what;
        // The extra 101 ms passes both the hide time and the 100 ms gap between steps.
        clock.Step(101);
        Set->AnimationShapes();
        EXPECT_FALSE(window->Visible()) << c.what;
        Group->setShapeHover(nullptr);
        EXPECT_FALSE(p->Hover()) << c.what;
    }
}

TEST_F(ShapeProperties, HintRules)
{
    TQVShapeMarker* blank = AddMarkerAt(100, 100);
    blank->setHint(QStringLiteral("   "));
    Group->setShapeHover(blank);
    ASSERT_NE(Set->HintWindow(), nullptr);
    // Hovering creates the window, but a hint made only of spaces must not be shown for this
    // marker.
    EXPECT_FALSE(Set->HintWindow()->Visible() && Set->HintOwner() == blank);

    TQVShapeInfoWindow* info = Group->InfoWindows()->getInfoWindow(Group->InfoWindows()->Add(48, 2, QString()));
    info->setHint(QStringLiteral("never"));
    Group->setShapeHover(info);
    // Info windows never take a hint of their own.
    EXPECT_NE(Set->HintOwner(), info);

    TQVShapeMarker* dragged = AddMarkerAt(90, 90);
    dragged->setHint(QStringLiteral("drag"));
    Group->setShapeDrag(dragged);
    Group->setShapeHover(dragged);
    // A shape being dragged gets no hint on hover.
    EXPECT_NE(Set->HintOwner(), dragged);
    Group->setShapeDrag(nullptr);

    TQVShapeMarker* once = AddMarkerAt(80, 80);
    once->setHint(QStringLiteral("once"));
    once->setMaxShowHint(1);
    Group->setShapeHover(once);
    EXPECT_EQ(Set->HintOwner(), once);
    // `MaxShowHint(1)` allows one showing, after which the hint is disabled.
    EXPECT_FALSE(once->EnabledHint());
    // The owner and hover are cleared, so the next hover is judged again.
    Set->setHintOwner(nullptr);
    Group->setShapeHover(nullptr);
    Group->setShapeHover(once);
    EXPECT_EQ(Set->HintOwner(), nullptr);

    // With group hints off, a new marker's hint does not show.
    Group->setShowHint(false);
    TQVShapeMarker* quiet = AddMarkerAt(70, 70);
    quiet->setHint(QStringLiteral("quiet"));
    Group->setShapeHover(quiet);
    EXPECT_NE(Set->HintOwner(), quiet);
}

// ---------------------------------------------------------------------------
// Geocoding through a fake geo services component

class TFakeGeo : public TQVGeoLocalise {
public:
    // The fake geo component has no owner. Each answer comes from its fields, and its counters
    // record each call.
    TFakeGeo()
        : TQVGeoLocalise(nullptr)
    {
    }
    QString Reverse(double, double) override
    {
        ++ReverseCalls;
        return Address;
    }
    double Altitude(double, double) override
    {
        ++AltitudeCalls;
        return Alt;
    }
    // Async requests are only queued. `Answer` replies later, in order.
    void DirectASyncReverse(
        const QString& Params, const std::shared_ptr<TQVGeoResult>& Result, TOnGeoDone done) override
    {
        ++AsyncCalls;
        LastParams = Params;
        Pending.push_back({ Params, Result, std::move(done) });
    }
    // Answers the oldest request on the main thread, as the client does.
    void Answer(const QString& displayName)
    {
        // Replies to the oldest request first. It fills the shared result with a `display_name`
        // line and a `crcparam` line of the request's CRC32, then calls the done callback.
        auto job = std::move(Pending.front());
        Pending.erase(Pending.begin());
        job.Result->DataList().Add(QStringLiteral("display_name=") + displayName);
        job.Result->DataList().Add(QStringLiteral("crcparam=") + CRC32Str(job.Params));
        job.Done();
    }
    struct TJob {
        QString Params;
        std::shared_ptr<TQVGeoResult> Result;
        TOnGeoDone Done;
    };
    std::vector<TJob> Pending;
    QString Address;
    // −9999 is the failure altitude, which the shape treats as unknown.
    double Alt = -9999;
    int ReverseCalls = 0;
    int AltitudeCalls = 0;
    int AsyncCalls = 0;
    QString LastParams;
};

TEST_F(ShapeProperties, AddressAndAltitudeAskTheComponentUntilKnown)
{
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    // No component is set, so the failure values come back.
    EXPECT_EQ(m->getAddress(), QString()); // no component: nothing asked
    EXPECT_EQ(m->getAlt(), -9999);

    TFakeGeo geo;
    Set->setGeoLocalise(&geo);
    // Failure values are not kept: each later read asks the component again.
    EXPECT_EQ(m->getAddress(), QString()); // failure value: stays empty
    EXPECT_EQ(m->getAlt(), -9999);
    geo.Address = QStringLiteral("1 Main Street");
    geo.Alt = 312.5;
    EXPECT_EQ(m->getAddress(), QStringLiteral("1 Main Street"));
    EXPECT_EQ(m->getAddress(), QStringLiteral("1 Main Street"));
    EXPECT_EQ(m->getAlt(), 312.5);
    EXPECT_EQ(m->getAlt(), 312.5);
    // One failed ask and one answered ask per value. The repeated reads were answered from memory.
    EXPECT_EQ(geo.ReverseCalls, 2); // known after the second answer
    EXPECT_EQ(geo.AltitudeCalls, 2);
    m->SetPosition(48.5, 2.5); // a move forgets the address
    EXPECT_EQ(m->getAddress(), QStringLiteral("1 Main Street"));
    // The move forced one new reverse call.
    EXPECT_EQ(geo.ReverseCalls, 3);
    Set->setGeoLocalise(nullptr);
}

TEST_F(ShapeProperties, LocationAsksOnceAndAnswersFromItsCache)
{
    TFakeGeo geo;
    Set->setGeoLocalise(&geo);
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    m->SetPosition(48.25, 2.5);
    std::vector<std::pair<QString, bool>> answers;
    // With no handler, `Location` sends no request.
    m->Location(); // no handler: nothing
    EXPECT_EQ(geo.AsyncCalls, 0);
    m->OnShapeLocation = [&](TQVShape* sender, const TQVGeoResult* result, bool valid) {
        EXPECT_EQ(sender, m);
        answers.push_back({ result ? result->DisplayName() : QString(), valid });
    };
    m->Location();
    // Request parameters take the form `lat=<lat>&lon=<lng>`.
    EXPECT_EQ(geo.LastParams, QStringLiteral("lat=48.25&lon=2.5"));
    EXPECT_TRUE(m->isLocationPending());
    m->Location(); // pending: nothing
    EXPECT_EQ(geo.AsyncCalls, 1);
    // The handler runs inside `Answer`, and the address comes from `display_name`.
    geo.Answer(QStringLiteral("Place Name"));
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0], std::make_pair(QStringLiteral("Place Name"), true));
    EXPECT_EQ(m->getAddress(), QStringLiteral("Place Name"));
    // At an unchanged position the cached result is answered again, valid, without a new request.
    m->Location(); // same position: from the cache
    EXPECT_EQ(geo.AsyncCalls, 1);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].second);

    // An answer for a position the shape has left is not valid.
    m->SetPosition(48.3, 2.5);
    m->Location();
    // The shape moves away after the request at 48.3, so that answer must be reported invalid.
    m->SetPosition(48.4, 2.5);
    geo.Answer(QStringLiteral("Old place"));
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_FALSE(answers[2].second);
    Set->setGeoLocalise(nullptr);
}

TEST_F(ShapeProperties, LocationAnswerForAFreedShapeIsDropped)
{
    TFakeGeo geo;
    Set->setGeoLocalise(&geo);
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    int answers = 0;
    m->OnShapeLocation = [&](TQVShape*, const TQVGeoResult*, bool) { ++answers; };
    m->Location();
    // Deleting the marker before the answer means its handler must never run.
    Group->Markers()->Delete(0);
    geo.Answer(QStringLiteral("too late")); // writes into the shared holder only
    EXPECT_EQ(answers, 0);
    Set->setGeoLocalise(nullptr);
}

TEST_F(ShapeProperties, LocationWhoseRequestFailsAnswersInvalid)
{
    // A real component with no owner. Its request fails, and the test comment attributes this to a
    // refused connection.
    TQVGeoLocalise geo(nullptr);
    Set->setGeoLocalise(&geo);
    TQVShapeMarker* m = AddMarkerAt(100, 100);
    int calls = 0;
    bool lastValid = true;
    // The shape has no handler of its own, so the answer reaches the group's handler.
    Group->OnShapeLocation = [&](TQVShape*, const TQVGeoResult* result, bool valid) {
        ++calls;
        lastValid = valid && result && !result->DisplayName().isEmpty();
    };
    // The service host refuses connections: the request fails and the
    // answer, without an address, arrives on the main thread.
    m->Location();
    ASSERT_TRUE(PumpUntil([&] { return calls == 1; }));
    EXPECT_FALSE(lastValid);
    // A failed request still clears pending and leaves the address empty.
    EXPECT_FALSE(m->isLocationPending());
    EXPECT_EQ(m->getAddress(), QString());
    Set->setGeoLocalise(nullptr);
}

TEST_F(ShapeProperties, MapOperations)
{
    TQVShapeMarker* a = AddMarkerAt(100, 100);
    TQVShapeMarker* b = AddMarkerAt(150, 100);
    // `DistanceTo` matches `GeoDistance` between the two positions, and a null shape gives 0.
    EXPECT_NEAR(a->DistanceTo(b), GeoDistance(a->Latitude(), a->Longitude(), b->Latitude(), b->Longitude()), 1e-12);
    EXPECT_EQ(a->DistanceTo(nullptr), 0);
    EXPECT_TRUE(a->Contains(a->Latitude(), a->Longitude()));
    EXPECT_FALSE(a->Contains(10, 10));
    double movedLat = 0, movedLng = 0;
    World.setOnWorldMoveTo([&](TObject*, double lat, double lng) {
        movedLat = lat;
        movedLng = lng;
    });
    // `CenterOnMap` moves the world to the middle of the bounds: (48.2 + 48.0) / 2 = 48.1 and (2.4
    // + 2.0) / 2 = 2.2.
    a->setBounds(48.2, 2.4, 48.0, 2.0);
    a->CenterOnMap();
    EXPECT_DOUBLE_EQ(movedLat, 48.1);
    EXPECT_DOUBLE_EQ(movedLng, 2.2);
    const double lat0 = a->Latitude();
    a->AlignToRoute(); // no component: stays
    EXPECT_EQ(a->Latitude(), lat0);

    // The notifier holds pan requests until `PumpMessage`.
    TQvNotify notify;
    Set->setNotify(&notify);
    TObject* panned = nullptr;
    notify.setOnPanTo([&](TObject* o) { panned = o; });
    b->PanTo();
    Group->Markers()->Delete(Group->Markers()->IndexOf(b)); // its queued message goes with it
    notify.PumpMessage();
    // `b`'s pan went with its deletion. `a` pans next.
    EXPECT_EQ(panned, nullptr);
    a->PanTo();
    notify.PumpMessage();
    Set->setNotify(nullptr);
    EXPECT_EQ(panned, static_cast<TObject*>(a));
}

} // namespace
