// The move of a shape along a bearing at a speed.
#include "qvLog.h"
#include "qvThreads.h"
#include "uqvMapUtil_geo.h"
#include "uqvMapUtil_threads.h"
#include "uqvMapUtil_world.h"
#include "uqvNativeShape_anim.h"

#include <cmath>
#include <limits>

namespace {
// km/h to metres per second.
constexpr double AnimMoveKmHPerMetreSecond = 3.6;
// Past this many metres a step is cut: the whole-metre count must fit an
// Integer (a clock stalled for days at a huge speed would overflow it).
constexpr double AnimMoveMaxStepMetres = double(std::numeric_limits<int32_t>::max());
} // namespace

uint32_t AnimationElapsedMs(uint32_t now, uint32_t from)
{
    const uint32_t elapsed = now - from;
    return elapsed > uint32_t(std::numeric_limits<int32_t>::max()) ? 0 : elapsed;
}

TQVAnimationMoveToDirection::TQVAnimationMoveToDirection(int32_t SpeedInKmH, double DirectionAngle)
    : TQVAnimationShape(0)
{
    setDirection(DirectionAngle);
    setSpeed(SpeedInKmH);
}

void TQVAnimationMoveToDirection::setSpeed(int32_t value)
{
    if (value < 0) {
        qCWarning(lcShapes) << "a move animation's speed of" << value << "km/h is taken as 0";
        value = 0;
    }
    FSpeedKmH = value;
    FSpeed = value / AnimMoveKmHPerMetreSecond;
}

void TQVAnimationMoveToDirection::setDirection(double value)
{
    if (!std::isfinite(value)) {
        qCWarning(lcShapes) << "a move animation's direction that is not a number is refused";
        return;
    }
    FDirection = value;
}

void TQVAnimationMoveToDirection::setStop(bool value)
{
    if (value == FStop)
        return;
    FStop = value;
    if (value)
        return;
    FLastMove = GetTickCountMs();
    if (FShape)
        FShape->setVisible(true);
    // A map whose animations all stood may sleep: the move wakes its tick.
    WakeSleepingTimers();
}

void TQVAnimationMoveToDirection::Start()
{
    FDistance = 0;
    FCarry = 0;
    FStartTiming = GetTickCountMs();
    setStop(false);
}

void TQVAnimationMoveToDirection::StepAnimation()
{
    if (FStop)
        return;
    const uint32_t now = GetTickCountMs();
    // The run's last step still moves the shape.
    if (FTimeOut > 0 && AnimationElapsedMs(now, FStartTiming) > FTimeOut)
        setStop(true);
    // The distance follows the time since the last move, so the speed holds
    // whatever the rate of the steps.
    double metres = AnimationElapsedMs(now, FLastMove) / 1000.0 * FSpeed + FCarry;
    FLastMove = now;
    if (metres > AnimMoveMaxStepMetres)
        metres = AnimMoveMaxStepMetres;
    FDistance = int32_t(std::floor(metres));
    FCarry = metres - FDistance;
    // Less than a whole metre neither moves nor turns the shape: a bearing
    // to its own position would be meaningless.
    if (!FShape || FDistance <= 0)
        return;
    const double lat = FShape->Latitude();
    const double lng = FShape->Longitude();
    double toLat = 0;
    double toLng = 0;
    GeoDestination(lat, lng, FDirection, FDistance, toLat, toLng);
    if (!std::isfinite(toLat) || !std::isfinite(toLng)) {
        qCWarning(lcShapes) << "a move animation cannot move a shape from" << lat << lng;
        return;
    }
    if (FHeading) {
        // Not ready: the turn alone asks for no repaint; the move does.
        const bool ready = FShape->Ready();
        FShape->setReady(false);
        const TQVWorldInfo* world = FShape->World();
        const int32_t mapTurn = world && std::isfinite(world->RotationAngle()) ? Round(world->RotationAngle()) : 0;
        FShape->setAngle(-GeoBearing(lat, lng, toLat, toLng) - mapTurn);
        FShape->setReady(ready);
    }
    FShape->SetPosition(toLat, toLng);
}
