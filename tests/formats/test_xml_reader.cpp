// The XML tokenizer: input -> callback traces.
#include "qvtXml.h"

#include "FormatsTestSupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <QFile>

namespace {

// Records every callback as "T:<text>" or "<name>[attr lines joined by |]".
class TraceXML : public TqvtXML {
public:
    QStringList Trace;

protected:
    void DoText() override { Trace << QStringLiteral("T:") + NodeText(); }
    void DoTag() override
    {
        QString line = NodeTag();
        const TStringList& params = NodeParams();
        if (params.Count() > 0) {
            QStringList attrs;
            for (int32_t i = 0; i < params.Count(); ++i)
                attrs << params[i];
            line += QLatin1Char('[') + attrs.join(QLatin1Char('|')) + QLatin1Char(']');
        }
        if (NodeEmpty())
            line += QLatin1Char('/');
        Trace << line;
    }
};

QString TraceOf(const QString& xml)
{
    TraceXML reader;
    reader.setXml(xml);
    return reader.Trace.join(QStringLiteral(" ; "));
}

} // namespace

TEST(XmlReader, TraceTable)
{
    struct Case {
        const char* In;
        const char* Out;
    };
    const Case cases[] = {
        { "<a>x</a>", "a ; T:x ; /a" },
        // Quoted values are read whole, blanks included; "/>" gives no end tag.
        { "<a href='x y'/>", "a[href=x y]/" },
        { "<a title=\"a b\" id=7>", "a[title=a b|id=7]" },
        // An unquoted value still ends at a blank.
        { "<a k=v w x=1>", "a[k=v|w x=1]" },
        { "<a k = \"v\">", "a[k=v]" },
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r/>", "xml[version=1.0|encoding=UTF-8] ; r/" },
        // Comments are text beginning with "!--" and ending with the hyphens.
        { "<!-- note --><b>", "T:!-- note -- ; b" },
        { "x<!-- c -->y<b>", "T:x ; T:!-- c --y ; b" },
        // CDATA keeps markup unchanged (entities still decoded by NodeText).
        { "<d><![CDATA[<b>bold</b> & more]]></d>", "d ; T:<b>bold</b> & more ; /d" },
        { "<d><![cdata[a[b[0]]c]]></d>", "d ; T:a[b[0]]c ; /d" },
        { "<t>a &amp; b &lt;c&gt;</t>", "t ; T:a & b <c> ; /t" },
        // Blank text is never delivered; text outside elements is.
        { "<a>  \r\n\t </a>", "a ; /a" },
        { "lead<a>trail", "T:lead ; a ; T:trail" },
        // A line break inside the tag before the attributes.
        { "<trkpt\n  lat=\"1\"\n  lon=\"2\">", "trkpt[lat=1|lon=2]" },
        { "<a\nb>", "ab" },
        // Unclosed tag, comment and CDATA end with the buffer.
        { "<a x=1", "" },
        { "<r><!-- open", "r ; T:!-- open" },
        { "<r><![CDATA[open", "r ; T:open" },
        // A name without "=" adds nothing.
        { "<a checked>", "a" },
        { "<a k='unterminated>", "a[k=unterminated]" },
        { "", "" },
        { "<<<>>>", "<< ; T:>>" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TraceOf(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

TEST(XmlReader, StreamJoinsTagsAndTextsAcrossLines)
{
    TraceXML reader;
    TMemoryStream stream(QByteArray("<r><wpt lat=\"1\"\r\n lon=\"2\"><name>Col\r\ndu Mont</name>\n</wpt><a\nb>"));
    reader.LoadFromStream(stream);
    EXPECT_EQ(reader.Trace.join(QStringLiteral(" ; ")),
        QStringLiteral("r ; wpt[lat=1|lon=2] ; name ; T:Coldu Mont ; /name ; /wpt ; ab"));
}

TEST(XmlReader, EveryEntryPointResetsTheState)
{
    TraceXML reader;
    reader.setXml(QStringLiteral("<a x='1' ")); // truncated in the middle of a tag
    reader.setXml(QStringLiteral("<b>t</b>"));
    EXPECT_EQ(reader.Trace.join(QStringLiteral(" ; ")), QStringLiteral("b ; T:t ; /b"));
}

TEST(XmlReader, UseParamOffLeavesAttributesUnsplit)
{
    TraceXML reader;
    reader.setUseParam(false);
    reader.setXml(QStringLiteral("<a x='1'>"));
    EXPECT_EQ(reader.Trace.join(QStringLiteral(" ; ")), QStringLiteral("a"));
}

// The "?" of a processing instruction and the final "/" of an empty-element
// tag are cleaned away only for split attributes; without them the reader
// sees the tag as written.
TEST(XmlReader, NameAndAttributeTextAreCleanedOnlyWithUseParam)
{
    class RawXML : public TqvtXML {
    public:
        QStringList Trace;

    protected:
        void DoTag() override
        {
            Trace << NodeTag() + QLatin1Char('|') + NodeParamText()
                    + (NodeEmpty() ? QStringLiteral("|empty") : QString());
        }
    };
    struct Case {
        bool UseParam;
        const char* Out;
    };
    const Case cases[] = {
        { true, "xml|version=\"1.0\" ; a|x='1'|empty ; b|y=2|empty ; c|z=3 ; /c|" },
        { false, "?xml|version=\"1.0\"? ; a|x='1'/|empty ; b|y=2 /|empty ; c|z=3 ; /c|" },
    };
    for (const Case& c : cases) {
        RawXML reader;
        reader.setUseParam(c.UseParam);
        reader.setXml(QStringLiteral("<?xml version=\"1.0\"?><a x='1'/><b y=2 /><c z=3></c>"));
        EXPECT_EQ(reader.Trace.join(QStringLiteral(" ; ")), QString::fromLatin1(c.Out)) << c.UseParam;
    }
}

TEST(XmlReader, MissingFileDoesNothing)
{
    TraceXML reader;
    reader.LoadFromFile(QStringLiteral("/nonexistent/file.xml"));
    EXPECT_TRUE(reader.Trace.isEmpty());
}

TEST(XmlReader, AbortFlagEndsTheWalk)
{
    std::atomic<bool> abort { true };
    TraceXML reader;
    reader.setAbortFlag(&abort);
    reader.setXml(QStringLiteral("<a><b><c>"));
    EXPECT_TRUE(reader.Trace.isEmpty());
}

namespace {

// Wants the texts that follow a "keep" tag only, and records what it gets.
class XmlReaderPicky : public TraceXML {
protected:
    void DoTag() override
    {
        TraceXML::DoTag();
        FKeep = NodeTag() == QLatin1String("keep");
    }
    bool WantsText() const override { return FKeep; }

private:
    bool FKeep = false;
};

} // namespace

TEST(XmlReader, UnwantedTextsAreSkipped)
{
    struct Case {
        const char* In;
        const char* Out;
    };
    const Case cases[] = {
        { "<a>skipped</a><keep>  read  </keep>", "a ; /a ; keep ; T:read ; /keep" },
        // Comments and CDATA sections are gathered even where the text is
        // not wanted; around them, only a wanted text is kept.
        { "<a>x<!-- c -->y</a>", "a ; T:!-- c -- ; /a" },
        { "<a>x<![CDATA[<c>]]>y</a>", "a ; T:<c> ; /a" },
        { "<keep>x<!-- c -->y</keep>", "keep ; T:x ; T:!-- c --y ; /keep" },
        // A text that runs to the end of the buffer.
        { "<keep>tail", "keep ; T:tail" },
        { "<a>tail", "a" },
    };
    for (const Case& c : cases) {
        XmlReaderPicky reader;
        reader.setXml(QString::fromUtf8(c.In));
        EXPECT_EQ(reader.Trace.join(QStringLiteral(" ; ")), QString::fromUtf8(c.Out)) << c.In;
    }
}

// The attribute read as a view gives what the copying read gives, for every
// form of attribute text, with the attributes split and without.
TEST(XmlReader, ParamViewReadsAsParamValue)
{
    class ViewXML : public TqvtXML {
    public:
        QStringList Names;
        int Compared = 0;

    protected:
        void DoTag() override
        {
            for (const QString& name : Names) {
                QString holder;
                const QStringView view = ParamView(name, holder);
                const QString value = ParamValue(name);
                EXPECT_EQ(view.toString(), value) << name.toStdString() << " in " << NodeParamText().toStdString();
                EXPECT_EQ(view.isNull(), value.isNull()) << name.toStdString();
                ++Compared;
            }
        }
    };
    const char* documents[] = {
        "<trkpt lat=\"45.1\" lon='6.2'/>",
        "<trkpt LAT = \"45.1\"  lon=6.2 lat='9'>",
        "<wpt lat=\"\" lon=>",
        "<wpt lon=\"6.2 lat=\"45\">",
        "<wpt latitude=1 lat=2 lon=\"a &amp; b\"/>",
        "<wpt>",
    };
    for (const bool split : { true, false }) {
        for (const char* document : documents) {
            ViewXML reader;
            reader.Names = { QStringLiteral("lat"), QStringLiteral("lon"), QStringLiteral("ele") };
            reader.setUseParam(split);
            reader.setXml(QString::fromLatin1(document));
            EXPECT_GT(reader.Compared, 0) << document;
        }
    }
}
