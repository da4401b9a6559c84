// The token reader used by the coordinate lists of the text formats and the
// KML importer ("1,2,0 3,4,0 " gives 1, 2, 0, 3, 4, 0).
#include "uqvMapUtil_text.h"

TqvToken::TqvToken() = default;

void TqvToken::setData(const QString& value)
{
    FData = value;
    FPos = 0;
    FLength = static_cast<int32_t>(value.size());
}

QString TqvToken::Token()
{
    // An empty token is skipped while characters remain, so runs of
    // separators and blanks give no empty tokens ("1,,2" gives 1 and 2, also
    // when the run ends just before the last character). A loop rather than a
    // second call, so a long run of blanks cannot exhaust the stack.
    for (;;) {
        int32_t i = FPos;
        while (i < FLength) {
            const QChar c = FData.at(i);
            if (c == FSepa || c.unicode() <= 32)
                break;
            ++i;
        }
        // Up to the stop, or to the end when the scan ran past the last
        // character (i == FLength): the last character belongs to the last
        // token. No trimming is needed: the scan stops at every blank and
        // control character, so none can be inside the token.
        const QString token = FPos < FLength ? FData.mid(FPos, i - FPos) : QString();
        FPos = i + 1;
        if (!token.isEmpty() || FPos >= FLength)
            return token;
    }
}

void TqvToken::GotoCar(QChar value)
{
    while (FPos + 1 < FLength && FData.at(FPos) != value)
        ++FPos;
}

void TqvToken::SkeepCar(QChar value)
{
    while (FPos < FLength && FData.at(FPos) == value)
        ++FPos;
}
