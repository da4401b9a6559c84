/*
 * Checks the map observer's dispatch: Send calls only the handler set for the number. That handler
 * gets either the object passed to Send or the observer itself as sender. The Rows table pairs
 * each handled number with its setter and its sender rule, and the tests walk it through
 * member-function pointers. Further tests cover unhandled numbers, the MapFree flag, the zoom
 * range and a handler that clears itself.
 */
#include "uqvMapUtil.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// The tag is the row number whose handler ran, so a call that reaches the wrong handler shows a
// different Msg.
struct TCall {
    uint32_t Msg;
    TObject* Sender;
    bool operator==(const TCall&) const = default;
};

using TSetter = void (TNativeMapObserver::*)(TNotifyEvent);

struct TRow {
    uint32_t Msg;
    TSetter Set;
    bool SenderIsPassed;
};

// The observer table: number, handler, and whether the handler gets the
// passed object (else the observer).
const TRow Rows[] = {
    { 3030, &TNativeMapObserver::setOnMapFree, true },
    { 3031, &TNativeMapObserver::setOnMapMove, false },
    { 3032, &TNativeMapObserver::setOnMapBounds, false },
    { 3033, &TNativeMapObserver::setOnMapResize, false },
    { 3034, &TNativeMapObserver::setOnMapzoom, false },
    { 3035, &TNativeMapObserver::setOnMapTileServer, false },
    { 3036, &TNativeMapObserver::setOnMapAddRoute, true },
    { 3038, &TNativeMapObserver::setOnMapEndMove, false },
    { 3039, &TNativeMapObserver::setOnMapRotation, false },
    { 3040, &TNativeMapObserver::setOnMapMouseMove, false },
    { 3041, &TNativeMapObserver::setOnMapMouseClick, false },
    { 3042, &TNativeMapObserver::setOnMapAnimation, false },
    { 3043, &TNativeMapObserver::setOnMapShapeClick, true },
    { 3044, &TNativeMapObserver::setOnMapShapeRightClick, true },
    { 3045, &TNativeMapObserver::setOnMapShapeDrag, true },
    { 3046, &TNativeMapObserver::setOnMapShapeDragEnd, true },
    { 3047, &TNativeMapObserver::setOnMapShapeDblClick, true },
    { 3048, &TNativeMapObserver::setOnMapShapeMouseOut, true },
    { 3049, &TNativeMapObserver::setOnMapShapeMouseOver, true },
    { 3050, &TNativeMapObserver::setOnMapShapeMove, true },
    { 3051, &TNativeMapObserver::setOnMapLoad, true },
    { 3052, &TNativeMapObserver::setOnMapShapeDescription, true },
    { 3053, &TNativeMapObserver::setOnMapShapeHint, true },
    { 3055, &TNativeMapObserver::setOnMapPaint, true },
    { 3056, &TNativeMapObserver::setOnShapesPaint, true },
    { 3057, &TNativeMapObserver::setOnMapHiResChange, false },
    { 3058, &TNativeMapObserver::setOnMapShapesChange, false },
    { 3059, &TNativeMapObserver::setOnMapActiveChange, false },
    { 3060, &TNativeMapObserver::setOnMapShapeProperties, true },
};

} // namespace

// Each handler gets its row number as a tag, then each number is sent once. Exactly one call must
// follow, carrying that row's tag and sender. The final size check catches rows added to or
// dropped from the table.
TEST(MapObserver, EveryMessageReachesOnlyItsOwnHandlerWithTheTableSender)
{
    TNativeMapObserver o;
    std::vector<TCall> calls;
    for (const auto& row : Rows) {
        const uint32_t tag = row.Msg;
        (o.*row.Set)([&calls, tag](TObject* s) { calls.push_back({ tag, s }); });
    }
    TObject passed;
    for (const auto& row : Rows) {
        calls.clear();
        o.Send(row.Msg, &passed);
        ASSERT_EQ(calls.size(), 1u) << row.Msg;
        EXPECT_EQ(calls[0], (TCall { row.Msg, row.SenderIsPassed ? &passed : &o })) << row.Msg;
    }
    EXPECT_EQ(std::size(Rows), 29u);
}

// Numbers outside the table, such as 3037, 3054 or 0, reach no handler even when every handler is
// set, and they leave MapFree false.
TEST(MapObserver, NumbersWithoutHandlerDoNothing)
{
    TNativeMapObserver o;
    int calls = 0;
    for (const auto& row : Rows)
        (o.*row.Set)([&](TObject*) { ++calls; });
    for (uint32_t msg : { 3037u, 3054u, 3100u, 3029u, 3061u, 0u })
        o.Send(msg, &o);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(o.MapFree());
}

TEST(MapObserver, MapFreeIsSetEvenWithoutHandler)
{
    TNativeMapObserver o;
    EXPECT_FALSE(o.MapFree());
    o.Send(3030, nullptr);
    EXPECT_TRUE(o.MapFree());
}

// MapFree is already true when its handler runs, so the handler can rely on it.
TEST(MapObserver, MapFreeIsSetBeforeItsHandlerRuns)
{
    TNativeMapObserver o;
    bool seen = false;
    o.setOnMapFree([&](TObject*) { seen = o.MapFree(); });
    o.Send(3030, nullptr);
    EXPECT_TRUE(seen);
}

// A handler may clear itself during its own call. The second Send then finds no handler, so only
// one call is counted.
TEST(MapObserver, ZoomRangeDefaultsAndHandlerMayDropItself)
{
    TNativeMapObserver o;
    EXPECT_EQ(o.MinZoom(), 0);
    EXPECT_EQ(o.MaxZoom(), 23);
    int calls = 0;
    o.setOnMapMove([&](TObject*) {
        ++calls;
        o.setOnMapMove({});
    });
    o.Send(3031, nullptr);
    o.Send(3031, nullptr);
    EXPECT_EQ(calls, 1);
}

// With the range 3..10, both ends count as inside. Negatives and 255 fall outside.
TEST(MapObserver, ZoomRangeRule)
{
    TNativeMapObserver o;
    o.setMaxZoom(10);
    o.setMinZoom(3);
    const struct {
        int32_t Zoom;
        bool In;
    } cases[] = { { 11, false }, { 10, true }, { 3, true }, { 2, false }, { -1, false }, { 255, false } };
    for (const auto& c : cases)
        EXPECT_EQ(o.ZoomInRange(c.Zoom), c.In) << c.Zoom;
}
