// Colours as text: "#RRGGBB", numbers, colour names, KML's AABBGGRR, HTML,
// and lightening or darkening by a fixed step.
#include "uqvMapUtil_text.h"

#include <QColor>
#include <QHash>
#include <QStringList>

namespace {

// The platform's named colours (the SVG colour keywords and "transparent"),
// keyed by lower-case name. Built once; read-only afterwards, so any thread
// may look names up.
const QHash<QString, TAlphaColor>& NamedColors()
{
    static const QHash<QString, TAlphaColor> table = [] {
        QHash<QString, TAlphaColor> t;
        const QStringList names = QColor::colorNames();
        for (const QString& name : names)
            t.insert(name.toLower(), static_cast<TAlphaColor>(QColor::fromString(name).rgba()));
        return t;
    }();
    return table;
}

// The byte of the two hexadecimal digits at pos, or -1.
int HexPair(const QString& text, qsizetype pos)
{
    // Both pos and pos + 1 must lie inside text, and the callers check the length first. A
    // negative digit value from either character gives -1. For example, "1A" gives 1 * 16 + 10 =
    // 26.
    const int hi = HexDigitValue(text.at(pos).unicode());
    const int lo = HexDigitValue(text.at(pos + 1).unicode());
    return (hi < 0 || lo < 0) ? -1 : hi * 16 + lo;
}

// Gives two upper-case digits of the low byte, zero-padded: 10 gives "0A".
QString Hex2(uint32_t byte) { return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper(); }

uint32_t Channel(TAlphaColor c, int shift) { return (c >> shift) & 0xFF; }

TAlphaColor ShiftChannels(TAlphaColor color, int64_t n)
{
    // Red, green and blue each move by n and are clamped to 0..255, while alpha is kept. For
    // example, lightening 0xFF10F080 by 32 gives 0xFF30FFA0, because 0xF0 + 32 clamps to 0xFF.
    auto shifted = [n](uint32_t v) -> uint32_t {
        const int64_t r = int64_t(v) + n;
        return static_cast<uint32_t>(r < 0 ? 0 : (r > 255 ? 255 : r));
    };
    return (color & 0xFF000000u) | (shifted(Channel(color, 16)) << 16) | (shifted(Channel(color, 8)) << 8)
        | shifted(Channel(color, 0));
}

} // namespace

TAlphaColor StringToColorDef(const QString& text, TAlphaColor defaultValue)
{
    if (text.isEmpty())
        return defaultValue;
    const QChar first = text.at(0);
    if (first == QLatin1Char('#')) {
        // Only exactly seven characters read, so "#RGB" and "#AARRGGBB" give the default. The
        // result is always opaque.
        if (text.size() != 7)
            return defaultValue;
        const int r = HexPair(text, 1);
        const int g = HexPair(text, 3);
        const int b = HexPair(text, 5);
        if (r < 0 || g < 0 || b < 0)
            return defaultValue;
        return 0xFF000000u | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    }
    // A leading sign is not among these first characters, so "-1" falls through to the name
    // lookup. The default passes through int32_t and back with its bits unchanged.
    if (first == QLatin1Char('$') || (first >= QLatin1Char('0') && first <= QLatin1Char('9')))
        return static_cast<TAlphaColor>(ValIntDef(text, static_cast<int32_t>(defaultValue)));
    if (SameTextAscii(text, QStringLiteral("none")))
        return 0;
    const auto& named = NamedColors();
    const auto it = named.constFind(text.toLower());
    return it == named.constEnd() ? defaultValue : it.value();
}

QString ColorToKMLColor(TAlphaColor color, double opacity)
{
    // Opacity 1.0 gives alpha 255. Values outside 0..1 are clamped, so 2.0 also gives 255.
    int32_t alpha = Round(255.0 * opacity);
    alpha = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
    // KML order is alpha, blue, green, red, and the colour's own alpha byte is ignored. For
    // example, opaque red 0xFF0000 at opacity 1 gives "FF0000FF".
    return Hex2(uint32_t(alpha)) + Hex2(Channel(color, 0)) + Hex2(Channel(color, 8)) + Hex2(Channel(color, 16));
}

bool KMLColorToColor(const QString& text, TAlphaColor& color, double& opacity)
{
    // Shorter text returns true and leaves both outputs unchanged. Only the first eight characters
    // are read.
    if (text.size() < 8)
        return true;
    const int a = HexPair(text, 0);
    const int b = HexPair(text, 2);
    const int g = HexPair(text, 4);
    const int r = HexPair(text, 6);
    if (a < 0 || b < 0 || g < 0 || r < 0)
        return false;
    opacity = a / 255.0;
    // The colour comes back with alpha byte 0, and the alpha goes to opacity instead. For example,
    // "80FF0000" gives blue 0x0000FF and opacity 128/255.
    color = (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    return true;
}

QString ColorToHTML(TAlphaColor color)
{
    return QLatin1Char('#') + Hex2(Channel(color, 16)) + Hex2(Channel(color, 8)) + Hex2(Channel(color, 0));
}

TAlphaColor LightenColor(TAlphaColor color, int32_t n) { return ShiftChannels(color, n); }

// Negating in 64 bits keeps INT32_MIN from overflowing.
TAlphaColor DarkenColor(TAlphaColor color, int32_t n) { return ShiftChannels(color, -int64_t(n)); }
