// The process-wide defaults with their start values. The numbers are
// constant-initialised, so they hold their start values before any code of
// the process runs; the texts take theirs on first use.
#include "uqvMapUtil_http.h"

#include <QtGlobal>

namespace StartValues {
// Each constant here is the one source for both the initialisers below and AssignStartDefaults, so
// a start value changed here changes both.
constexpr bool BitmapHighSpeed = true;
constexpr int32_t MaxShapesPerPass = 40000000;
constexpr int32_t MaxRecycledShapes = 200;
constexpr int32_t PanAnimationDuration = 250;
constexpr int32_t LoadMessagesInterval = 80;
constexpr int32_t DirectTileLoadTime = 150;
constexpr int32_t ShapesToDrawMovingTime = 80;
constexpr int32_t ShapesToDrawTime = 250;
constexpr int32_t DrawShapesMovingTime = 80;
constexpr int32_t DrawShapesTime = 800;
constexpr int32_t DrawShapesPartTime = 25;
constexpr bool CacheWebServices = true;
// ARGB with FF in the top byte, so the default shape colour is fully opaque.
constexpr TAlphaColor DefaultShapeColor = 0xFFCD5C5C;
} // namespace StartValues

// constinit makes the compiler reject any initialiser that is not constant, so these atomics hold
// their start values before any dynamic initialiser runs, including those in other files that read
// them during start-up.
constinit std::atomic<bool> BitmapHighSpeed { StartValues::BitmapHighSpeed };
constinit std::atomic<int32_t> MaxShapesPerPass { StartValues::MaxShapesPerPass };
constinit std::atomic<int32_t> MaxRecycledShapes { StartValues::MaxRecycledShapes };
constinit std::atomic<int32_t> PanAnimationDuration { StartValues::PanAnimationDuration };
constinit std::atomic<int32_t> LoadMessagesInterval { StartValues::LoadMessagesInterval };
constinit std::atomic<int32_t> DirectTileLoadTime { StartValues::DirectTileLoadTime };
constinit std::atomic<int32_t> ShapesToDrawMovingTime { StartValues::ShapesToDrawMovingTime };
constinit std::atomic<int32_t> ShapesToDrawTime { StartValues::ShapesToDrawTime };
constinit std::atomic<int32_t> DrawShapesMovingTime { StartValues::DrawShapesMovingTime };
constinit std::atomic<int32_t> DrawShapesTime { StartValues::DrawShapesTime };
constinit std::atomic<int32_t> DrawShapesPartTime { StartValues::DrawShapesPartTime };
constinit std::atomic<bool> CacheWebServices { StartValues::CacheWebServices };
constinit std::atomic<TAlphaColor> DefaultShapeColor { StartValues::DefaultShapeColor };

// The constexpr constructor only stores the two pointers; nothing is read or allocated here, and
// the environment is consulted on the first get.
constinit TSharedText StyleOS("windows");
constinit TSharedText DefaultBingKey("Tq5WmZr8LxNe2VbYc7GsUo4PiKf9HdJwQ-aRt3MzXn6BvEp1ClSy5Ug8Ok2Wh7Fj", "QV_BING_KEY");
constinit TSharedText DefaultCloudMadeKey("e71a9b05f2c8d3e46a0f9c7b51d28e3a", "QV_CLOUDMADE_KEY");
constinit TSharedText DefaultMapQuestKey("Wp3RxQm8Tz6KvYb1Nc9HsLd4Fg7JuAe2", "QV_MAPQUEST_KEY");
// With an empty built-in value, the environment variable is the only source of a non-empty start
// value.
constinit TSharedText DefaultHereID("", "QV_HERE_ID");
constinit TSharedText DefaultHereCode("", "QV_HERE_CODE");

// Reads the environment on every call, so reset picks up a variable changed since the last read; a
// variable that is set but empty counts as unset. Example: with QV_HERE_ID unset, DefaultHereID's
// start value is the built-in empty text.
QString TSharedText::StartValue() const
{
    if (FEnvName) {
        const QString env = qEnvironmentVariable(FEnvName);
        if (!env.isEmpty())
            return env;
    }
    return QString::fromUtf8(FStart);
}

// Fills FValue on first use under the lock, so two threads reading at once see the same start
// value. Returns by value, so the caller holds nothing inside FValue once the lock is released.
QString TSharedText::get() const
{
    std::scoped_lock guard(FLock);
    if (!FValue)
        FValue = StartValue();
    return *FValue;
}

void TSharedText::set(const QString& value)
{
    // The copy is made before the lock is taken, so only the swap runs under it.
    QString copy = value;
    QString old; // freed after the lock is released
    std::scoped_lock guard(FLock);
    // The previous text moves into old, which was declared before the guard; it is therefore
    // destroyed after the guard.
    if (FValue)
        old = std::move(*FValue);
    FValue = std::move(copy);
}

// StartValue runs before set takes the lock, so the environment is read outside it.
void TSharedText::reset() { set(StartValue()); }

// Each store is separate, so another thread may see a mix of old and start values until the call
// returns.
void AssignStartDefaults()
{
    BitmapHighSpeed = StartValues::BitmapHighSpeed;
    MaxShapesPerPass = StartValues::MaxShapesPerPass;
    MaxRecycledShapes = StartValues::MaxRecycledShapes;
    PanAnimationDuration = StartValues::PanAnimationDuration;
    LoadMessagesInterval = StartValues::LoadMessagesInterval;
    DirectTileLoadTime = StartValues::DirectTileLoadTime;
    ShapesToDrawMovingTime = StartValues::ShapesToDrawMovingTime;
    ShapesToDrawTime = StartValues::ShapesToDrawTime;
    DrawShapesMovingTime = StartValues::DrawShapesMovingTime;
    DrawShapesTime = StartValues::DrawShapesTime;
    DrawShapesPartTime = StartValues::DrawShapesPartTime;
    CacheWebServices = StartValues::CacheWebServices;
    DefaultShapeColor = StartValues::DefaultShapeColor;
    StyleOS.reset();
    DefaultBingKey.reset();
    DefaultCloudMadeKey.reset();
    DefaultMapQuestKey.reset();
    DefaultHereID.reset();
    DefaultHereCode.reset();
}
