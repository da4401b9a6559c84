/*
 * Table-driven checks of the text conversions: doubles to dot-decimal text, reading numbers with a
 * dot or a comma, whole-text integers, booleans, and colors in named, hex, KML and HTML forms.
 * Each row's input is streamed as the failure message, so a failing row identifies itself. Two
 * further tests check that the process locale and concurrent callers leave the results unchanged.
 */
#include "uqvMapUtil_text.h"

#include <atomic>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

// General form keeps 15 significant digits. It switches to exponent form with an uppercase E when
// the integer part needs more than 15 digits or the magnitude is below 0.00001. For example, 1e15
// has 16 integer digits and prints as 1E15, while 0.0000099 prints as 9.9E-6.
TEST(Numbers, FloatToStrDotGeneralFormat)
{
    struct Case {
        double In;
        const char* Out;
    };
    const Case cases[] = {
        { 0.5, "0.5" },
        { 0, "0" },
        { -0.0, "0" },
        { 1, "1" },
        { -12.25, "-12.25" },
        { 0.1 + 0.2, "0.3" }, // 15 significant digits hide the binary noise
        { 43.232951, "43.232951" },
        { 1.0 / 3, "0.333333333333333" },
        { 123456789012345, "123456789012345" },
        { 999999999999999, "999999999999999" },
        { 1e15, "1E15" }, // more than 15 integer digits
        { 1.5e20, "1.5E20" },
        { 0.00001, "0.00001" }, // not below the limit
        { 0.000012, "0.000012" },
        { 0.0000099, "9.9E-6" },
        { -1.25e-7, "-1.25E-7" },
        { 1e-300, "1E-300" },
        { std::numeric_limits<double>::quiet_NaN(), "NAN" },
        { std::numeric_limits<double>::infinity(), "INF" },
        { -std::numeric_limits<double>::infinity(), "-INF" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrDot(c.In), QLatin1String(c.Out)) << c.Out;
}

// Fixed form writes N decimals; a negative N counts as 0 and at most 18 decimals are written. It
// uses exponent form once the rounded integer part has more than N + 4 digits. For example, with N
// = 0, 9999.6 rounds to 10000, which has five digits against a limit of 4, so it prints as 1E4.
TEST(Numbers, FloatToStrFDotFixedDecimals)
{
    struct Case {
        int32_t N;
        double In;
        const char* Out;
    };
    const Case cases[] = {
        { 3, 1.23456, "1.235" }, { 2, 1, "1.00" }, { 0, 2.4, "2" }, { 6, -0.5, "-0.500000" },
        { 3, -0.0001, "0.000" }, // rounded to zero: no sign
        { 3, 1234567, "1234567.000" }, // 7 integer digits = n + 4
        { 3, 12345678, "1.234568E7" }, // 8 > n + 4
        { 0, 99999.6, "1E5" }, { 0, 9999.6, "1E4" }, // rounding carries into a fifth integer digit
        { -2, 1.5, "2" }, // negative counts as 0 decimals
        { 40, 0.1, "0.100000000000000006" }, // at most 18 decimals
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrFDot(c.N, c.In), QLatin1String(c.Out)) << c.Out;
    EXPECT_EQ(LatLngToStr(43.5, -0.25), QStringLiteral("43.5,-0.25"));
    // An altitude of exactly -9999 is written as 0, and any other altitude is kept as given.
    EXPECT_EQ(KMLCoordinate(1.5, 2, -9999), QStringLiteral("1.5,2,0"));
    EXPECT_EQ(KMLCoordinate(1.5, 2, -9998.5), QStringLiteral("1.5,2,-9998.5"));
}

// Each input is checked against four readers, with 7 as the default. StrToFloatDefDot accepts only
// the dot. StrToFloatEx also accepts a comma and returns -1 on failure. SafeStrToFloat accepts
// both and falls back to 7. Outer blanks are trimmed. Inner blanks, a second separator, hex, inf,
// nan and overflow all fail, while underflow reads as 0.
TEST(Numbers, ReadingWithDotAndComma)
{
    struct Case {
        const char* In;
        double DefDot; // StrToFloatDefDot(In, 7)
        double Ex; // StrToFloatEx
        double Safe; // SafeStrToFloat(In, 7)
        bool IsDot;
    };
    const Case cases[] = {
        { "1.5", 1.5, 1.5, 1.5, true },
        { "1,5", 7, 1.5, 1.5, false },
        { "", 7, -1, 7, false },
        { "abc", 7, -1, 7, false },
        { " -2.5e3 ", -2500, -2500, -2500, true },
        { "+.5", 0.5, 0.5, 0.5, true },
        { "3.", 3, 3, 3, true },
        { ".", 7, -1, 7, false },
        { "1e", 7, -1, 7, false },
        { "1.5.2", 7, -1, 7, false },
        { "1,5,2", 7, -1, 7, false },
        { "1 000", 7, -1, 7, false },
        { "inf", 7, -1, 7, false },
        { "nan", 7, -1, 7, false },
        { "0x10", 7, -1, 7, false },
        { "1e400", 7, -1, 7, false },
        { "1e-400", 0, 0, 0, true },
        { "1.5,", 7, -1, 7, false },
    };
    for (const auto& c : cases) {
        const QString in = QString::fromLatin1(c.In);
        EXPECT_EQ(StrToFloatDefDot(in, 7), c.DefDot) << c.In;
        EXPECT_EQ(StrToFloatEx(in), c.Ex) << c.In;
        EXPECT_EQ(SafeStrToFloat(in, 7), c.Safe) << c.In;
        EXPECT_EQ(IsFloatDot(in), c.IsDot) << c.In;
    }
}

TEST(Numbers, ReadingIgnoresTheProcessLocale)
{
    // A process-wide locale with ',' as decimal separator must change nothing.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // The name is copied because the string returned by setlocale may be overwritten by the next
    // setlocale call.
    const std::string saved = old ? old : "C";
    // If neither comma locale is installed, the checks still run under the C locale, and only the
    // log line reports it.
    const bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    EXPECT_EQ(StrToFloatDefDot(QStringLiteral("2.75"), 0), 2.75);
    EXPECT_EQ(FloatToStrDot(2.75), QStringLiteral("2.75"));
    EXPECT_EQ(FloatToStrFDot(1, 2.75), QStringLiteral("2.8"));
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!switched)
        GTEST_LOG_(INFO) << "no comma locale installed; checked under the C locale only";
}

// The values run from -125 to 127.875 in steps of 0.125, so each is exact in binary and must
// survive the round trip unchanged. A failed parse returns 1e9, which lies outside that range, so
// it also counts as a mismatch.
TEST(Numbers, ConcurrentConversionsAgree)
{
    std::vector<std::thread> threads;
    std::atomic<int> mismatches { 0 };
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&mismatches, t] {
            for (int i = 0; i < 2000; ++i) {
                const double v = (i - 1000) * 0.125 + t;
                if (StrToFloatDefDot(FloatToStrDot(v), 1e9) != v)
                    ++mismatches;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Anything other than a whole signed decimal or a '$' hex number gives the default -5. Hex keeps
// its 32-bit pattern, so $FFFFFFFF reads as -1, while nine hex digits fail. Decimal text must fit
// in int32, so 2147483648 fails.
TEST(Numbers, ValIntDefReadsWholeText)
{
    struct Case {
        const char* In;
        int32_t Out;
    };
    const Case cases[] = {
        { "42", 42 },
        { "-42", -42 },
        { "+7", 7 },
        { "$ff", 255 },
        { "$FFFF0000", static_cast<int32_t>(0xFFFF0000u) },
        { "$FFFFFFFF", -1 },
        { "$100000000", -5 }, // more than 32 bits
        { "2147483647", 2147483647 },
        { "-2147483648", INT32_MIN },
        { "2147483648", -5 },
        { "99999999999999999999", -5 },
        { "12a", -5 },
        { "1.5", -5 },
        { "", -5 },
        { "$", -5 },
        { "-", -5 },
        { " 1", -5 },
        { "$G1", -5 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValIntDef(QString::fromLatin1(c.In), -5), c.Out) << c.In;
}

// Only 'true' or 'false', in any case and exactly as written, are read. Text such as '1', 'yes', a
// trailing blank or empty text gives the default.
TEST(Numbers, Booleans)
{
    EXPECT_EQ(BoolToText(true), QStringLiteral("true"));
    EXPECT_EQ(BoolToText(false), QStringLiteral("false"));
    struct Case {
        const char* In;
        bool DefFalse, DefTrue, Plain;
    };
    const Case cases[] = {
        { "TRUE", true, true, true },
        { "False", false, false, false },
        { "yes", false, true, false },
        { "", false, true, false },
        { "true ", false, true, false },
        { "1", false, true, false },
    };
    for (const auto& c : cases) {
        const QString in = QString::fromLatin1(c.In);
        EXPECT_EQ(TextToBoolDef(in, false), c.DefFalse) << c.In;
        EXPECT_EQ(TextToBoolDef(in, true), c.DefTrue) << c.In;
        EXPECT_EQ(TextToBool(in), c.Plain) << c.In;
    }
}

// '#' needs exactly six hex digits and adds full alpha, while '$' hex carries its own alpha. Plain
// decimal is taken as is, so 16711680 has alpha 0. Names and 'none' ignore case, and anything else
// gives 7.
TEST(Colors, StringToColorDef)
{
    struct Case {
        const char* In;
        TAlphaColor Out;
    };
    const Case cases[] = {
        { "#FF0000", 0xFFFF0000u },
        { "#00ff7f", 0xFF00FF7Fu },
        { "#F00", 7 },
        { "#FF00000", 7 },
        { "#GG0000", 7 },
        { "$FF123456", 0xFF123456u },
        { "$80FF0000", 0x80FF0000u },
        { "16711680", 0x00FF0000u },
        { "12x", 7 },
        { "none", 0 },
        { "NONE", 0 },
        { "red", 0xFFFF0000u },
        { "Green", 0xFF008000u },
        { "gray", 0xFF808080u },
        { "white", 0xFFFFFFFFu },
        { "black", 0xFF000000u },
        { "BLUE", 0xFF0000FFu },
        { "silver", 0xFFC0C0C0u },
        { "steelblue", 0xFF4682B4u },
        { "reddish", 7 },
        { "", 7 },
        { "-1", 7 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringToColorDef(QString::fromLatin1(c.In), 7), c.Out) << c.In;
}

TEST(Colors, KmlAndHtmlForms)
{
    // KML writes the alpha taken from the opacity, then blue, green and red. For example, 0.5 ×
    // 255 rounds to 0x80, and the RGB bytes 12 34 56 appear as 56 34 12.
    EXPECT_EQ(ColorToKMLColor(0xFF123456u, 0.5), QStringLiteral("80563412"));
    EXPECT_EQ(ColorToKMLColor(0xFF123456u, 1.0), QStringLiteral("FF563412"));
    EXPECT_EQ(ColorToKMLColor(0x00ABCDEFu, 0), QStringLiteral("00EFCDAB"));
    EXPECT_EQ(ColorToKMLColor(0xFF000000u, 2.0), QStringLiteral("FF000000")); // alpha kept in one byte
    EXPECT_EQ(ColorToKMLColor(0xFF000000u, -1.0), QStringLiteral("00000000"));
    EXPECT_EQ(ColorToHTML(0xFF0A0B0Cu), QStringLiteral("#0A0B0C"));

    TAlphaColor color = 1;
    double opacity = 0.25;
    EXPECT_TRUE(KMLColorToColor(QStringLiteral("80563412"), color, opacity));
    EXPECT_EQ(color, 0x00123456u);
    EXPECT_DOUBLE_EQ(opacity, 128 / 255.0);
    EXPECT_TRUE(KMLColorToColor(QStringLiteral("ff0000ffTAIL"), color, opacity));
    EXPECT_EQ(color, 0x00FF0000u);
    EXPECT_DOUBLE_EQ(opacity, 1.0);
    color = 1;
    opacity = 0.25;
    // Text shorter than eight digits still returns true but changes neither output, which is why
    // marker values are set first.
    EXPECT_TRUE(KMLColorToColor(QStringLiteral("ff00ff"), color, opacity)); // short: nothing changes
    EXPECT_EQ(color, 1u);
    EXPECT_EQ(opacity, 0.25);
    EXPECT_FALSE(KMLColorToColor(QStringLiteral("ff00zz00"), color, opacity));
    EXPECT_EQ(color, 1u);
    EXPECT_EQ(opacity, 0.25);
}

// Each RGB channel moves by the amount and is clamped to 0..255, while alpha stays as it was. For
// example, F0 + 32 clamps to FF, and 10 - 32 clamps to 00.
TEST(Colors, LightenAndDarkenClampEachChannel)
{
    EXPECT_EQ(LightenColor(0x80F01020u, 32), 0x80FF3040u);
    EXPECT_EQ(DarkenColor(0x80F01020u, 32), 0x80D00000u);
    EXPECT_EQ(LightenColor(0xFF000000u, INT32_MAX), 0xFFFFFFFFu);
    EXPECT_EQ(DarkenColor(0xFFFFFFFFu, INT32_MIN), 0xFFFFFFFFu);
    EXPECT_EQ(DarkenColor(0xFFFFFFFFu, INT32_MAX), 0xFF000000u);
}
