// Reads arbitrary text as the Bing answers: traffic incidents (with and
// without icons), imagery metadata and elevations. Every input must end
// without a fault; the markers stay within the incident limit and a tile
// address taken from metadata is an http or https one.
#include "qvStringList.h"
#include "uqvBingRest.h"
#include "uqvBingServices.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TStringList icons;
    const QString bare = BingAnswers::Markers(answer, icons);
    icons.Add(QStringLiteral("Minor=http://127.0.0.1/minor.png"));
    icons.Add(QStringLiteral("RoadClosed=http://127.0.0.1/closed.png"));
    const QString withIcons = BingAnswers::Markers(answer, icons);
    for (const QString& markers : { bare, withIcons })
        if (markers.count(QLatin1Char('\n')) > BingAnswers::MaxIncidents + 1)
            __builtin_trap();

    const TBingMetadata meta = ParseBingMetadata(answer);
    if (meta.HasImageUrl && !meta.ImageUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !meta.ImageUrl.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        __builtin_trap();
    if (ParseBingElevations(answer).size() > answer.size())
        __builtin_trap();
    return 0;
}
