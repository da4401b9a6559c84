// Helpers of the tests of threaded timers and of what they drive.
#pragma once

#include "TestSupport.h"

#include <functional>

// Steps the fake clock by 1 ms per pump until condition holds or limitMs of
// real time have passed (the watchdog); timers run their rounds on their own.
bool DriveClockUntil(FakeClock& clock, const std::function<bool()>& condition, uint32_t limitMs = 10000);

// Runs a second timer of interval 0, which needs no clock step, until its
// handler ran rounds times (each round a hand-over to the main thread): the
// event a check that another timer did nothing waits for. eachRound runs
// inside its handler.
bool AnotherTimerRuns(int rounds, const std::function<void()>& eachRound = {});
