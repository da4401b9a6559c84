/*
 * Tests the text helpers by giving each one a list of inputs with the exact string it must return.
 * The helpers covered are the "#code#" escapes of a ";"/"="-separated text format, HTML entity
 * decoding and tag stripping, JSON and URL escapes, UTF-8 to Windows-1252 folding, upper-casing
 * without accents, file keys from URLs, XML escaping, and the search, replace and token helpers.
 * The cases fix the edge behaviour in place, such as input cut short, unknown escapes and empty
 * strings. The Bytes helper builds strings whose UTF-16 units carry raw byte values, which is the
 * form UTF8ToCP1252 and UpperNoAccents receive here.
 */
#include "uqvMapUtil_text.h"

#include <gtest/gtest.h>

namespace {

// Each int becomes one UTF-16 unit of the same value, so {0xC3, 0xA9} gives two characters, not
// one decoded character.
QString Bytes(std::initializer_list<int> bytes)
{
    QString s;
    for (int b : bytes)
        s.append(QChar(static_cast<char16_t>(b)));
    return s;
}

// The characters the text format reserves; EscapeChars writes each one as "#", its decimal code,
// and "#", so ';' becomes "#59#".
const QString TextFormatChars = QStringLiteral(";=\r\n");

} // namespace

TEST(Escape, TextFormatEscapesRoundTrip)
{
    EXPECT_EQ(EscapeChars(TextFormatChars, QStringLiteral("a;b=c")), QStringLiteral("a#59#b#61#c"));
    EXPECT_EQ(EscapeChars(TextFormatChars, QStringLiteral("l1\r\nl2")), QStringLiteral("l1#13##10#l2"));
    EXPECT_EQ(UnescapeChars(TextFormatChars, QStringLiteral("a#59#b#61#c")), QStringLiteral("a;b=c"));
    EXPECT_EQ(UnescapeChars(TextFormatChars, QStringLiteral("l1#13##10#l2")), QStringLiteral("l1\r\nl2"));
    // A value that already held "#59#" comes back as ';'.
    EXPECT_EQ(
        UnescapeChars(TextFormatChars, EscapeChars(TextFormatChars, QStringLiteral("x#59#"))), QStringLiteral("x;"));
    // An empty input gives an empty output.
    EXPECT_EQ(EscapeChars(TextFormatChars, QString()), QString());
    // Order of chars matters: '#' escaped after ';' also hits the escape of ';'.
    EXPECT_EQ(EscapeChars(QStringLiteral(";#"), QStringLiteral(";")), QStringLiteral("#35#59#35#"));
    // A "#59" with no closing "#" is not an escape and is left as it is.
    EXPECT_EQ(UnescapeChars(TextFormatChars, QStringLiteral("#59")), QStringLiteral("#59"));
}

TEST(Escape, HtmlEntitiesAndTags)
{
    struct Case {
        QString In, Out;
    };
    // Named entities match in any letter case, decimal codes are decoded, and both forms of the
    // no-break space give U+00A0. Unknown names and an entity without ';' are kept. The &amp; pass
    // runs before the &lt; pass, so "&amp;lt;" gives "&lt;" first and then "<".
    const Case entities[] = {
        { QStringLiteral("&amp;lt;"), QStringLiteral("<") }, // decoded twice, one kind after another
        { QStringLiteral("&APOS;&#39;&Quot;"), QStringLiteral("''\"") },
        { QStringLiteral("a&nbsp;b&#160;c"), QStringLiteral("a\u00A0b\u00A0c") },
        { QStringLiteral("&lt;b&gt; &amp; &unknown;"), QStringLiteral("<b> & &unknown;") },
        { QStringLiteral("&amp"), QStringLiteral("&amp") },
    };
    for (const auto& c : entities)
        EXPECT_EQ(DecodeHTMLEntities(c.In), c.Out) << c.In.toStdString();

    // Everything from '<' to the next '>' is removed, and a lone '>' is removed too, which is why
    // "a > b" keeps two blanks. LF and CR LF both end a line, empty lines are dropped except the
    // last, and each kept line ends in CR LF.
    const Case html[] = {
        { QStringLiteral("<p>a</p>\r\n\r\n<p>b</p>"), QStringLiteral("a\r\nb\r\n") },
        { QStringLiteral("<b>x</b> &amp; y"), QStringLiteral("x & y\r\n") },
        { QStringLiteral("a\n\nb\n\n\n"), QStringLiteral("a\r\nb\r\n\r\n") }, // the last line stays even when empty
        { QStringLiteral("a > b <unclosed"), QStringLiteral("a  b \r\n") },
        { QString(), QString() },
    };
    for (const auto& c : html)
        EXPECT_EQ(HTMLToText(c.In), c.Out) << c.In.toStdString();
}

TEST(Escape, JsonUnescapeStopsAtUnknownEscape)
{
    struct Case {
        QString In, Out;
    };
    const Case cases[] = {
        { QStringLiteral("x\\u00e9y"), QStringLiteral("x\u00E9y") },
        { QStringLiteral("a\\nb"), QStringLiteral("a") },
        { QStringLiteral("a\\\\b"), QStringLiteral("a\\b") },
        { QStringLiteral("a\\u12"), QStringLiteral("a") }, // cut by the end: never read past it
        { QStringLiteral("a\\u12G4b"), QStringLiteral("a") },
        { QStringLiteral("ab\\"), QStringLiteral("ab") },
        { QStringLiteral("\\u20AC\\u20ac"), QStringLiteral("\u20AC\u20AC") },
        { QStringLiteral("plain"), QStringLiteral("plain") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(JSONUnescape(c.In), c.Out) << c.In.toStdString();
}

TEST(Escape, UrlEncodeWritesUtf16Codes)
{
    // With the flag set, a blank becomes '+' instead of "%20".
    EXPECT_EQ(URLEncode(QStringLiteral("a b&c"), true), QStringLiteral("a+b%26c"));
    EXPECT_EQ(URLEncode(QStringLiteral("a b"), false), QStringLiteral("a%20b"));
    // A character outside the kept set is written as '%' and the hex of its UTF-16 code, not of
    // its UTF-8 bytes: U+00E9 gives "%E9" and U+20AC gives "%20AC".
    EXPECT_EQ(URLEncode(QStringLiteral("\u00E9\u20AC\n"), false), QStringLiteral("%E9%20AC%0A"));
    EXPECT_EQ(URLEncode(QStringLiteral("Az09,-./:\\_"), false), QStringLiteral("Az09,-./:\\_"));
    EXPECT_EQ(URLEncode(QStringLiteral("?=~%"), false), QStringLiteral("%3F%3D%7E%25"));
    // At least two digits, no more than the code needs.
    EXPECT_EQ(URLEncode(QStringLiteral("\u0100\u0FFF\u1000\u0001"), false), QStringLiteral("%100%FFF%1000%01"));
}

TEST(Escape, Utf8ToCp1252)
{
    struct Case {
        QString In, Out;
    };
    // The input is UTF-8 held one byte per character. A whole sequence that maps to a Windows-1252
    // character gives that character. An invalid byte, a sequence cut short, a four-byte sequence,
    // or a code with no Windows-1252 byte gives one '?' in its place.
    const Case cases[] = {
        { Bytes({ 0xC3, 0xA9 }), QStringLiteral("\u00E9") },
        { Bytes({ 0xE2, 0x82, 0xAC }), QStringLiteral("\u20AC") },
        { Bytes({ 0xF0, 0x9F, 0x98, 0x80, 'A' }), QStringLiteral("?A") }, // four-byte sequence skipped whole
        { Bytes({ 0xA9, 'b' }), QStringLiteral("?b") }, // stray continuation byte
        { Bytes({ 'a', 0xC3 }), QStringLiteral("a?") }, // cut by the end
        { Bytes({ 'a', 0xE2, 0x82 }), QStringLiteral("a?") },
        { Bytes({ 0xFF }), QStringLiteral("?") },
        { Bytes({ 0xE4, 0xB8, 0x80 }), QStringLiteral("?") }, // U+4E00 has no Windows-1252 byte
        { Bytes({ 0xC2, 0x80 }), QStringLiteral("?") }, // U+0080 neither
        { Bytes({ 0xC2, 0x81 }), QStringLiteral("\u0081") }, // unassigned byte maps to itself
        { QStringLiteral("plain"), QStringLiteral("plain") },
    };
    for (const auto& c : cases)
        EXPECT_EQ(UTF8ToCP1252(c.In), c.Out) << c.In.toStdString();
}

TEST(Escape, UpperNoAccents)
{
    // Letters are upper-cased and lose their accents. In the second case two letters keep an
    // upper-case form of their own, while the other four become plain Y, O, N and D.
    EXPECT_EQ(UpperNoAccents(QStringLiteral("\u00C7a \u00E9t\u00E9")), QStringLiteral("CA ETE"));
    EXPECT_EQ(
        UpperNoAccents(QStringLiteral("\u00E6\u00FE\u00FF\u00F8\u00F1\u00F0")), QStringLiteral("\u00C6\u00DEYOND"));
    // Kept: sharp s, micro, times, divide; soft hyphen becomes '*'.
    EXPECT_EQ(
        UpperNoAccents(QStringLiteral("\u00DF\u00B5\u00D7\u00F7\u00AD")), QStringLiteral("\u00DF\u00B5\u00D7\u00F7*"));
    // Codes 128-159 as their Windows-1252 characters, with the accents dropped.
    EXPECT_EQ(UpperNoAccents(Bytes({ 0x80, 0x8A, 0x9A, 0x8E, 0x9E, 0x9F, 0x9C, 0x81 })),
        QStringLiteral("\u20ACSSZZY\u0152\u0081"));
    // Above 255 nothing changes.
    EXPECT_EQ(UpperNoAccents(QStringLiteral("\u0160\u0153")), QStringLiteral("\u0160\u0153"));
}

TEST(Escape, UrlToFileKeyAndXml)
{
    EXPECT_EQ(UrlToFileKey(QStringLiteral("HTTP://WWW.Example-Site.com/a/b.png?x='1'")),
        QStringLiteral("examplesitecomabpng?x=1"));
    EXPECT_EQ(UrlToFileKey(QStringLiteral("https://x.org")), QStringLiteral("httpsxorg"));
    // Each of the five XML-special characters becomes its named entity.
    EXPECT_EQ(XMLEscape(QStringLiteral("a<b>&\"'")), QStringLiteral("a&lt;b&gt;&amp;&quot;&apos;"));
}

TEST(Search, PositionsAndReplacement)
{
    // The search is case-sensitive and starts at the given 0-based index. A start past the end or
    // below zero, and an empty pattern, each give -1.
    EXPECT_EQ(PosFrom(QStringLiteral("abcabc"), QStringLiteral("bc"), 0), 1);
    EXPECT_EQ(PosFrom(QStringLiteral("abcabc"), QStringLiteral("bc"), 2), 4);
    EXPECT_EQ(PosFrom(QStringLiteral("abcabc"), QStringLiteral("bc"), 5), -1);
    EXPECT_EQ(PosFrom(QStringLiteral("abc"), QStringLiteral("b"), 99), -1);
    EXPECT_EQ(PosFrom(QStringLiteral("abc"), QStringLiteral("b"), -1), -1);
    EXPECT_EQ(PosFrom(QStringLiteral("abc"), QString(), 0), -1);
    EXPECT_EQ(PosFrom(QStringLiteral("aBc"), QStringLiteral("b"), 0), -1);

    // Both helpers split at the first separator, and without a separator both return the whole
    // text.
    EXPECT_EQ(TextBefore(QStringLiteral("k=v=w"), QStringLiteral("=")), QStringLiteral("k"));
    EXPECT_EQ(TextAfter(QStringLiteral("k=v=w"), QStringLiteral("=")), QStringLiteral("v=w"));
    EXPECT_EQ(TextBefore(QStringLiteral("kv"), QStringLiteral("=")), QStringLiteral("kv"));
    EXPECT_EQ(TextAfter(QStringLiteral("kv"), QStringLiteral("=")), QStringLiteral("kv"));

    // ReplaceFirstText and ReplaceAllText ignore letter case, while ReplaceAllCase matches it.
    // Inserted text is not searched again, so replacing "a" with "aa" in "aaa" ends with six a's
    // rather than looping. An empty pattern changes nothing.
    EXPECT_EQ(
        ReplaceFirstText(QStringLiteral("A-a-A"), QStringLiteral("a"), QStringLiteral("x")), QStringLiteral("x-a-A"));
    EXPECT_EQ(
        ReplaceAllText(QStringLiteral("A-a-A"), QStringLiteral("a"), QStringLiteral("x")), QStringLiteral("x-x-x"));
    EXPECT_EQ(
        ReplaceAllCase(QStringLiteral("A-a-A"), QStringLiteral("a"), QStringLiteral("x")), QStringLiteral("A-x-A"));
    EXPECT_EQ(
        ReplaceAllText(QStringLiteral("aaa"), QStringLiteral("a"), QStringLiteral("aa")), QStringLiteral("aaaaaa"));
    EXPECT_EQ(ReplaceAllText(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
    EXPECT_EQ(ReplaceAllCase(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));
    EXPECT_EQ(ReplaceFirstText(QStringLiteral("abc"), QString(), QStringLiteral("x")), QStringLiteral("abc"));

    // PopToken returns the text before the first separator and removes that text and the separator
    // from its argument. With no separator left, it returns the rest and empties the argument.
    QString text = QStringLiteral("a;b;");
    EXPECT_EQ(PopToken(text, QLatin1Char(';')), QStringLiteral("a"));
    EXPECT_EQ(text, QStringLiteral("b;"));
    EXPECT_EQ(PopToken(text, QLatin1Char(';')), QStringLiteral("b"));
    EXPECT_EQ(text, QString());
    text = QStringLiteral("last");
    EXPECT_EQ(PopToken(text, QLatin1Char(';')), QStringLiteral("last"));
    EXPECT_TRUE(text.isEmpty());

    EXPECT_EQ(IntMin(-3, 2), -3);
    EXPECT_EQ(IntMax(-3, 2), 2);
}
