// The JSON reader: input -> callback traces, failures and the depth limit.
#include "qvtJSON.h"

#include "FormatsTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// "S:name" for StartElement ("S:" for an array), "V:value", "E", "{" and "}".
class TraceJSON : public TSAJ {
public:
    QStringList Trace;

protected:
    void StartElement(QStringView name) override { Trace << QStringLiteral("S:") + name.toString(); }
    void SetElementValue(QStringView value) override { Trace << QStringLiteral("V:") + value.toString(); }
    void EndElement() override { Trace << QStringLiteral("E"); }
    void StartObject() override { Trace << QStringLiteral("{"); }
    void EndObject() override { Trace << QStringLiteral("}"); }
};

struct Result {
    bool Ok;
    QString Trace;
};

Result Parse(const QString& text)
{
    TraceJSON reader;
    const bool ok = reader.ParseJSON(text);
    return { ok, reader.Trace.join(QLatin1Char(' ')) };
}

} // namespace

TEST(JsonReader, TraceTable)
{
    struct Case {
        const char* In;
        bool Ok;
        const char* Out;
    };
    const Case cases[] = {
        { R"({"a":1})", true, "{ S:a V:1 E }" },
        { R"({})", true, "{ }" },
        { "  {\n}  ", true, "{ }" },
        // A top-level array or value gives no callback at all.
        { "[1,2]", false, "" },
        { "\"x\"", false, "" },
        { "", false, "" },
        // Literals in lower case; members after them are still read.
        { R"({"t":TRUE,"f":False,"n":null,"x":2})", true, "{ S:t V:true E S:f V:false E S:n V:null E S:x V:2 E }" },
        { R"({"a":[true,NULL,false]})", true, "{ S:a S: V:true V:null V:false E E }" },
        // Missing commas are accepted.
        { R"({"a":1 "b":2})", true, "{ S:a V:1 E S:b V:2 E }" },
        { R"({"a":[1 2 3]})", true, "{ S:a S: V:1 V:2 V:3 E E }" },
        // A "#" comment runs to the line feed.
        { "{\"a\":1,\n# note: {\"bad\n\"b\":2}", true, "{ S:a V:1 E S:b V:2 E }" },
        // Strings are passed raw: escapes stay, quotes go.
        { R"({"s":"say \"hi\"\u00e9"})", true, R"({ S:s V:say \"hi\"\u00e9 E })" },
        // Numbers are passed as written; a bad one passes an empty text and fails.
        { R"({"n":1.5e3,"m":-2,"p":+3})", true, "{ S:n V:1.5e3 E S:m V:-2 E S:p V:+3 E }" },
        { R"({"n":1.})", false, "{ S:n V:" },
        { R"({"n":.5})", false, "{ S:n" },
        { R"({"n":1e})", false, "{ S:n V:" },
        // Syntax errors end the parse; earlier callbacks stay.
        { R"({"a":1,"b")", false, "{ S:a V:1 E S:b" },
        { R"({"a":1,"b":[1,2)", false, "{ S:a V:1 E S:b S: V:1 V:2" },
        { R"({"a":tru})", false, "{ S:a" },
        { R"({"a":"open)", false, "{ S:a" },
        { R"({"a":"\u12)", false, "{ S:a" },
        { R"({"a":1,,"b":2})", false, "{ S:a V:1 E" },
        { R"({"a":@})", false, "{ S:a" },
        { R"({"a":{"b":{}}})", true, "{ S:a { S:b { } E } E }" },
    };
    for (const Case& c : cases) {
        const Result r = Parse(QString::fromUtf8(c.In));
        EXPECT_EQ(r.Ok, c.Ok) << c.In;
        EXPECT_EQ(r.Trace, QString::fromUtf8(c.Out)) << c.In;
    }
}

TEST(JsonReader, NumberTokensAreToldFromStringsAndLiterals)
{
    // "N:" for a value passed as a number token, "T:" for any other.
    class KindJSON : public TSAJ {
    public:
        QStringList Trace;

    protected:
        void SetElementValue(QStringView value) override
        {
            Trace << (ValueIsNumber() ? QStringLiteral("N:") : QStringLiteral("T:")) + value.toString();
        }
    };
    KindJSON reader;
    EXPECT_FALSE(reader.ParseJSON(QStringLiteral(R"({"a":[1,"2",-3.5e2,true,"x",null,+4],"b":1.})")));
    EXPECT_EQ(reader.Trace.join(QLatin1Char(' ')), QStringLiteral("N:1 T:2 N:-3.5e2 T:true T:x T:null N:+4 T:"));
}

TEST(JsonReader, DeepNestingFailsCleanly)
{
    // 100,000 nested brackets inside an object: the parse stops at the depth
    // limit like a syntax error, with no stack overflow.
    const QString deep = QStringLiteral("{\"a\":") + QString(100000, QLatin1Char('['))
        + QString(100000, QLatin1Char(']')) + QLatin1Char('}');
    TraceJSON reader;
    EXPECT_FALSE(reader.ParseJSON(deep));
    // One object, one member, then MaxDepth - 1 arrays before the limit.
    EXPECT_EQ(reader.Trace.size(), 2 + TSAJ::MaxDepth - 1);

    QString objects;
    for (int i = 0; i < 100000; ++i)
        objects += QStringLiteral("{\"a\":");
    EXPECT_FALSE(TraceJSON().ParseJSON(objects));
}

TEST(JsonReader, NestingUpToTheLimitIsRead)
{
    const int arrays = TSAJ::MaxDepth - 1; // the outer object counts as one level
    const QString text = QStringLiteral("{\"a\":") + QString(arrays, QLatin1Char('['))
        + QString(arrays, QLatin1Char(']')) + QLatin1Char('}');
    EXPECT_TRUE(TraceJSON().ParseJSON(text));
    const QString over = QStringLiteral("{\"a\":") + QString(arrays + 1, QLatin1Char('['))
        + QString(arrays + 1, QLatin1Char(']')) + QLatin1Char('}');
    EXPECT_FALSE(TraceJSON().ParseJSON(over));
}

TEST(JsonReader, AbortFlagEndsTheParse)
{
    std::atomic<bool> abort { true };
    TraceJSON reader;
    reader.setAbortFlag(&abort);
    EXPECT_FALSE(reader.ParseJSON(QStringLiteral(R"({"a":1})")));
    EXPECT_TRUE(reader.Trace.isEmpty());
}
