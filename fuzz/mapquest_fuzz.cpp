// Reads arbitrary text as every MapQuest Open answer: the places of a search,
// a reverse geocoding (with and without a tag), the heights of an elevation
// profile, the lines of a route and its shape points. Every input must end
// without a fault, with output bounded by the input.
#include "uqvOpenMapQuestServices.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype out = 0;
    for (const QStringList& place : MapQuestAnswers::SearchPlaces(answer))
        out += place.join(QLatin1Char('\n')).size();
    out += MapQuestAnswers::Reverse(answer, QString()).join(QLatin1Char('\n')).size();
    out += MapQuestAnswers::Reverse(answer, QStringLiteral("result")).join(QLatin1Char('\n')).size();
    out += MapQuestAnswers::Heights(answer).join(QLatin1Char('\n')).size();
    out += MapQuestAnswers::RouteLines(answer).join(QLatin1Char('\n')).size();
    out += MapQuestAnswers::ShapePoints(answer).size();
    // Numbers are written again in their own form and lines carry names:
    // a few times the input, never more.
    if (out > 64 * answer.size() + 4096)
        __builtin_trap();
    return 0;
}
