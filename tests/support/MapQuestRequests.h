// A request of every type of the MapQuest client, for the tests and the
// benchmarks that stop or free the client while they run.
#pragma once

#include "uqvOpenMapQuestServices.h"

#include <memory>

// The number of requests StartEveryMapQuestType starts.
constexpr int EveryMapQuestTypeRequests = 7;

// Starts a request of each type and a direct reverse geocoding into result.
inline void StartEveryMapQuestType(
    TOpenMapQuestServices& mq, std::shared_ptr<TNominatimResult> result = std::make_shared<TNominatimResult>())
{
    mq.AsyncSearch(QStringLiteral("paris"));
    mq.AsyncReverse(QStringLiteral("lat=1&lon=2"));
    mq.AsyncDirections(QStringLiteral("from=1,2&to=3,4&outFormat=json"));
    mq.AsyncGuidance(QStringLiteral("from=1,2&to=3,4"));
    mq.AsyncAltitude(QStringLiteral("1,2"));
    mq.AsyncStaticMap(QStringLiteral("size=1,1"));
    mq.DirectASyncReverse(QStringLiteral("lat=3&lon=4"), std::move(result), nullptr);
}
