// The parameter parser of one record line and the escaping of text values.
#include "uqvMapFile.h"

#include <gtest/gtest.h>

namespace {

// Each value must survive the escape-then-unescape round trip. Its escaped form must hold no ';',
// '=', '\r' or '\n', so it fits inside one record line. For "#59#" and "#35#59#10#" to come back
// unchanged, the escape must also encode '#' itself.
TEST(MapFileEscape, HostileValuesSurviveAndOnlyFiveCharactersAreEscaped)
{
    // The inputs cover the separators, line breaks, text that already looks like escape codes, a
    // section header, base64 with ';' and '=', accented and CJK text, and an emoji stored as a
    // surrogate pair.
    const QString values[] = {
        QStringLiteral(";"),
        QStringLiteral("="),
        QStringLiteral("a\rb\nc\r\n"),
        QStringLiteral("#"),
        QStringLiteral("#59#"),
        QStringLiteral("#35#59#10#"),
        QStringLiteral("\n13#"),
        QStringLiteral("[markers]"),
        QStringLiteral("data:image/png;base64,iVBOR=="),
        QStringLiteral("Žluťoučký kůň 東京 😀"),
        QStringLiteral("#1#2##"),
    };
    for (const QString& value : values) {
        const QString escaped = MapFileEscape(value);
        EXPECT_FALSE(escaped.contains(QLatin1Char(';')));
        EXPECT_FALSE(escaped.contains(QLatin1Char('=')));
        EXPECT_FALSE(escaped.contains(QLatin1Char('\r')));
        EXPECT_FALSE(escaped.contains(QLatin1Char('\n')));
        // Streaming the input after the check names which value failed.
        EXPECT_EQ(MapFileUnescape(escaped), value) << value.toStdString();
    }
    EXPECT_EQ(MapFileEscape(QStringLiteral("a;b=c")), QStringLiteral("a#59#b#61#c"));
    // Each character is encoded on its own, so "\r\n" becomes two codes back to back:
    // "x#13##10#y".
    EXPECT_EQ(MapFileEscape(QStringLiteral("x\r\ny")), QStringLiteral("x#13##10#y"));
    EXPECT_EQ(MapFileEscape(QStringLiteral("plain")), QStringLiteral("plain"));
    // Texts of other writers, which leave '#' as it is, read as before.
    EXPECT_EQ(MapFileUnescape(QStringLiteral("Track #1;#59#")), QStringLiteral("Track #1;;"));
    // A '#'-code the unescape does not know stays literal, as "#99#" does in the table below.
    EXPECT_EQ(MapFileUnescape(QStringLiteral("#12#")), QStringLiteral("#12#"));
}

TEST(TQVParamParser, FindsWholeKeysOnlyAndTheFirstOfARepeatedKey)
{
    // Lookups run against one line separated by ';'. "lat" appears twice, and "clat" ends with
    // "lat".
    TQVParamParser p(QStringLiteral("clat=1;lat=2;lat=3;name=a#59#b;empty=;last=9"), QLatin1Char(';'));
    // The first "lat" pair wins over the second. "lat" does not match inside "clat", which holds
    // 1.
    EXPECT_EQ(p.getParam(QStringLiteral("lat")), QStringLiteral("2"));
    EXPECT_EQ(p.getParam(QStringLiteral("clat")), QStringLiteral("1"));
    EXPECT_EQ(p.getParam(QStringLiteral("at")), QString());
    EXPECT_EQ(p.getParam(QStringLiteral("Lat")), QString()); // keys are case-sensitive
    EXPECT_EQ(p.getParam(QStringLiteral("last")), QStringLiteral("9")); // no final ';' needed
    // An empty value and a missing key both give a null QString, so getParam alone cannot tell
    // them apart.
    EXPECT_EQ(p.getParam(QStringLiteral("empty")), QString());
    EXPECT_EQ(p.getParam(QStringLiteral("name")), QStringLiteral("a#59#b"));
    // getParam gives the raw value "a#59#b", while ToStr decodes the escape and gives "a;b".
    EXPECT_EQ(p.ToStr(QStringLiteral("name")), QStringLiteral("a;b"));
    // After the "name" lookup, Start() is just past its '=' and Index() is on the ';' that ends
    // its value.
    EXPECT_EQ(p.Text().at(p.Start() - 1), QLatin1Char('='));
    EXPECT_EQ(p.Text().at(p.Index()), QLatin1Char(';'));
    // Many keys, each repeated after all the others: the first value wins.
    QString many;
    // Builds 120 pairs: k0..k59 with value 0, then k0..k59 again with value 1.
    for (int round = 0; round < 2; ++round)
        for (int k = 0; k < 60; ++k)
            many += QStringLiteral("k%1=%2;").arg(k).arg(round);
    TQVParamParser m(many, QLatin1Char(';'));
    // Checks k59, k52, ... down to k3. Each must give the round-0 value.
    for (int k = 59; k >= 0; k -= 7)
        EXPECT_EQ(m.getParam(QStringLiteral("k%1").arg(k)), QStringLiteral("0")) << k;
    // Text values: escapes decoded in one pass, anything else kept.
    const struct {
        const char* value;
        const char* text;
    } escaped[] = { { "#35#", "#" }, { "a#59##61#b", "a;=b" }, { "#5", "#5" }, { "a#", "a#" }, { "##59##", "#;#" },
        { "#13##10#x", "\r\nx" }, { "#99#", "#99#" }, { "no code", "no code" } };
    // ToStr and MapFileUnescape must decode every row the same way. For example, "##59##" keeps
    // the lone '#' on each side of the decoded ';', giving "#;#".
    for (const auto& row : escaped) {
        // The same parser m is reused, and setText gives it a fresh one-pair line each row.
        m.setText(QStringLiteral("v=") + QString::fromLatin1(row.value));
        EXPECT_EQ(m.ToStr(QStringLiteral("v")), QString::fromLatin1(row.text)) << row.value;
        EXPECT_EQ(MapFileUnescape(QString::fromLatin1(row.value)), QString::fromLatin1(row.text)) << row.value;
    }
    // A new text replaces the old one and its index.
    p.setText(QStringLiteral("lat=5\r\nlng=6"));
    EXPECT_EQ(p.getParam(QStringLiteral("lat")), QStringLiteral("5"));
    EXPECT_EQ(p.getParam(QStringLiteral("lng")), QStringLiteral("6"));
    // Text() shows the stored form. The line is framed by the separator at both ends, and its CRLF
    // is turned into a separator: "lat=5\r\nlng=6" becomes ";lat=5;lng=6;".
    EXPECT_EQ(p.Text(), QStringLiteral(";lat=5;lng=6;"));
    // A new separator frames the text anew.
    p.setSeparator(QLatin1Char(','));
    // Set after setSeparator, the text is framed with ',' instead of ';'.
    p.setText(QStringLiteral("a=1,b=2"));
    EXPECT_EQ(p.getParam(QStringLiteral("b")), QStringLiteral("2"));
    p.setParam(QStringLiteral("b"), QStringLiteral("3"));
    EXPECT_EQ(p.getParam(QStringLiteral("b")), QStringLiteral("2"));
}

// Keys read in a given order from a fresh parser, and from one whose index
// was built first by the search for an absent key: the same values and
// places every time.
TEST(TQVParamParser, KeysReadInTheirOrderGiveWhatTheIndexGives)
{
    const struct {
        const char* line;
        const char* keys; // read in this order, separated by ','
    } cases[] = {
        { "name=a;lat=1;lng=2;title=t", "name,lat,lng,title" },
        { "a=1;a=2;b=3", "a,a,b,a" },
        { "a=1;b=2;a=3;c=4", "a,b,a,c,b" },
        { "x=1;a=2;a=3", "x,a,a" },
        { "a=1;;b=2;c=3", "a,b,c" },
        { "a=1;junk;b=2", "a,b" },
        { "a=b=c;b=d", "a,b" },
        { "a=1;b=2", "b,a,b" },
        { "a=1;b=2;c=3", "a,c,b,c" },
        { "lat=5\r\nlng=6", "lat,lng" },
        { "k=;k=1;m=2", "k,k,m" },
        { "a=1;b=2;", "a,b,c" },
        { "a=1", "a,a" },
        { "", "a" },
        { "=1;a=2", ",a" },
    };
    for (const auto& c : cases) {
        const QString line = QString::fromLatin1(c.line);
        // inOrder sees the keys only as the case lists them. indexed scans the whole line first
        // through the absent-key search two lines down.
        TQVParamParser inOrder(line);
        TQVParamParser indexed(line);
        EXPECT_EQ(indexed.getParam(QStringLiteral("absent")), QString());
        // Splitting ",a" on ',' gives an empty key first, then "a".
        for (const QString& key : QString::fromLatin1(c.keys).split(QLatin1Char(','))) {
            EXPECT_EQ(inOrder.getParam(key), indexed.getParam(key)) << c.line << " " << key.toStdString();
            // Start() and Index() must match too, not just the value, so both parsers leave the
            // same position after each lookup.
            EXPECT_EQ(inOrder.Start(), indexed.Start()) << c.line << " " << key.toStdString();
            EXPECT_EQ(inOrder.Index(), indexed.Index()) << c.line << " " << key.toStdString();
        }
    }
    // A key holding '=' or the separator never matches the next pair.
    TQVParamParser p(QStringLiteral("a=b=c;d=1"));
    // The key "a=b" is matched as literal text before an '=', so in "a=b=c" it finds the value
    // "c".
    EXPECT_EQ(p.getParam(QStringLiteral("a=b")), QStringLiteral("c"));
    p.setText(QStringLiteral("a=1;b=2"));
    EXPECT_EQ(p.getParam(QStringLiteral("a=1;b")), QStringLiteral("2"));
    // After the odd lookup above, a plain "a" still finds its own value.
    EXPECT_EQ(p.getParam(QStringLiteral("a")), QStringLiteral("1"));
}

TEST(TQVParamParser, NumbersAndBooleansFallBackAsDocumented)
{
    TQVParamParser p(QStringLiteral("a=1.5;b=1,5;c=word;d=;e=-12;f=$10;g=TRUE;h=no;i=99999999999;j=1e999;k= 7 "));
    struct Case {
        const char* key;
        double value;
    } doubles[] = { { "a", 1.5 }, { "b", 1.5 }, { "c", -1 }, { "d", 42 }, { "missing", 42 }, { "e", -12 }, { "j", -1 },
        { "k", 7 } };
    for (const Case& c : doubles)
        EXPECT_EQ(p.ToDouble(QLatin1String(c.key), 42), c.value) << c.key;
    EXPECT_EQ(p.ToInt(QStringLiteral("e"), 3), -12);
    // A '$' prefix reads as hex: "$10" is 16.
    EXPECT_EQ(p.ToInt(QStringLiteral("f"), 3), 16);
    // A fractional "1.5" and an out-of-range 99999999999 both fall back to 3.
    EXPECT_EQ(p.ToInt(QStringLiteral("a"), 3), 3);
    EXPECT_EQ(p.ToInt(QStringLiteral("i"), 3), 3);
    EXPECT_EQ(p.ToInt(QStringLiteral("missing"), 3), 3);
    EXPECT_TRUE(p.ToBool(QStringLiteral("g"), false));
    EXPECT_FALSE(p.ToBool(QStringLiteral("h"), true));
    // An empty value gives the default for booleans as well.
    EXPECT_TRUE(p.ToBool(QStringLiteral("d"), true));
    EXPECT_FALSE(p.ToBool(QStringLiteral("missing"), false));
}

TEST(TQVParamParser, ColoursInEveryForm)
{
    // With the default 0x12345678, alpha is 0x12, red 0x34, green 0x56 and blue 0x78.
    const TAlphaColor def = 0x12345678;
    struct Case {
        const char* text;
        TAlphaColor expected;
    } cases[] = {
        { "#FF0000", 0xFFFF0000 },
        { "#00ff7f", 0xFF00FF7F },
        { "#FFF", def }, // a "#" text of another length
        { "#FF00000", def },
        { "#", def },
        { "#FFZZ00", 0x12FF5678 }, // stops at the bad pair
        { "#ZZ0000", def },
        { "-16777216", 0xFF000000 },
        { "255", 0x000000FF },
        { "4294901760", 0xFFFF0000 }, // unsigned ARGB
        { "99999999999", def },
        { "red", def },
        { "", def },
    };
    for (const Case& c : cases) {
        TQVParamParser p(QStringLiteral("color=") + QLatin1String(c.text) + QStringLiteral(";"));
        EXPECT_EQ(p.ToColor(QStringLiteral("color"), def), c.expected) << c.text;
    }
}

// A reader that does not yet hold the shape whose colour is the default
// reads the colour first and gives it its default later: the same colour
// for every default, every form, from a text and from bytes.
TEST(TQVParamParser, ColourReadBeforeItsDefaultIsKnown)
{
    // One text holds a two-byte UTF-8 letter among its hex digits. nullptr stands for a record
    // with no color key at all.
    const char* texts[] = { "#FF0000", "#00ff7f", "#FFF", "#", "#FFZZ00", "#12GG56", "#0000GG", "#ZZ0000",
        "#FF\xC3\x84"
        "000",
        "-16777216", "255", "+5", " 12", "$FF", "4294901760", "99999999999", "red", "", nullptr };
    const TAlphaColor defaults[] = { 0, ~TAlphaColor(0), 0x12345678, 0xFF00FF00, 0x00FF00FF };
    for (const char* text : texts) {
        const QByteArray record = text ? QByteArray("a=1;color=") + QByteArray(text) + ";b=2;" : "a=1;b=2;";
        for (const bool bytes : { false, true }) {
            // A single parser is reused across every default and both input forms.
            TQVParamParser p;
            for (const TAlphaColor def : defaults) {
                if (bytes)
                    p.setUtf8(record);
                else
                    p.setText(QString::fromUtf8(record));
                // The eager read with the default known gives the reference colour.
                const TAlphaColor expected = p.ToColor("color"_key, def);
                // Setting the same record again returns the parser to the state the eager read
                // started from.
                if (bytes)
                    p.setUtf8(record);
                else
                    p.setText(QString::fromUtf8(record));
                // The deferred read, with its default applied afterwards, must give the same
                // colour.
                EXPECT_EQ(p.ToColorRead("color"_key).With(def), expected)
                    << record.constData() << (bytes ? " (bytes)" : " (text)") << " default " << def;
            }
        }
    }
}

TEST(TQVParamParser, OddLinesGiveDefaultsWithoutReadingPastTheText)
{
    const char* lines[] = { "", ";", "=", ";;;==;", "lat", "lat=", "=lat=3", "lat=1;lat", "\r\n\r\n", "a=b=c;lat=4" };
    for (const char* line : lines) {
        TQVParamParser p(QString::fromLatin1(line));
        const double lat = p.ToDouble(QStringLiteral("lat"), 7);
        // A valid result is the default 7, the 1 from "lat=1;lat", or the 4 from "a=b=c;lat=4";
        // "=lat=3" must not give 3.
        EXPECT_TRUE(lat == 7 || lat == 1 || lat == 4) << line;
        EXPECT_EQ(p.ToStr(QStringLiteral("zz")), QString());
    }
    TQVParamParser p(QStringLiteral("a=b=c"));
    // A value runs to the separator and keeps any further '='.
    EXPECT_EQ(p.getParam(QStringLiteral("a")), QStringLiteral("b=c"));
}

} // namespace
