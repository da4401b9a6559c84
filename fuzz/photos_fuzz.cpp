// Reads arbitrary bytes as a photo search answer. Every input must end without
// a fault, with eight lines a photo, at most the photo limit, and every
// picture address kept an http or https one.
#include "uqvNativePanoramio.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const TPanoramioAnswer answer = PanoramioAnswers::Read(body);
    if (answer.Lines.size() % 8 != 0 || answer.Lines.size() / 8 > PanoramioAnswers::MaxPhotos)
        __builtin_trap();
    for (qsizetype i = 0; i < answer.Lines.size(); ++i) {
        const QString& line = answer.Lines[i];
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            __builtin_trap();
        if (i % 8 == 7 && !line.isEmpty() && !PanoramioAnswers::IsWebAddress(line))
            __builtin_trap();
    }
    return 0;
}
