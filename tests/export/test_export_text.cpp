// The escaping the writers rely on: JSON string literals, JSON numbers and
// the characters kept out of XML.
#include "ExportFixture.h"

#include <cmath>
#include <limits>

using namespace exporttest;

namespace {

TEST(ExportText, JsonQuoteEscapesWhatEndsOrBreaksAString)
{
    const struct {
        QString Text;
        const char* Quoted;
    } cases[] = {
        { QStringLiteral("plain"), "\"plain\"" },
        { QStringLiteral("a\"b\\c"), "\"a\\\"b\\\\c\"" },
        { QStringLiteral("\b\f\n\r\t"), "\"\\b\\f\\n\\r\\t\"" },
        { QStringLiteral("\x01\x1f/"), "\"\\u0001\\u001f/\"" },
        { QString(QChar(0xDC00)) + QStringLiteral("x"), "\"\\udc00x\"" },
        { QString::fromUtf8("é😀"), "\"é😀\"" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(JSONQuote(c.Text), QString::fromUtf8(c.Quoted)) << qPrintable(c.Text);
}

TEST(ExportText, XmlKeepsOnlyCharactersItCanHold)
{
    // The literal is split after \x00 so that b is not read as a further hex digit of that escape.
    const QString text = QStringLiteral("a\x00"
                                        "b\x08\t\r\n")
        + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("c") + QString::fromUtf8("😀") + QChar(0xDC00);
    // NUL, backspace, U+FFFE, the high surrogate not followed by a low one and the trailing lone
    // low surrogate are dropped. Tab, CR, LF and the emoji's surrogate pair stay.
    EXPECT_EQ(XMLValidChars(text), QStringLiteral("ab\t\r\nc") + QString::fromUtf8("😀"));
    // A ]]> inside the text is split across two CDATA sections so that neither closes early, and
    // the control character \x02 is dropped.
    EXPECT_EQ(ToCDATA(QStringLiteral("x]]>y\x02")), QStringLiteral("<![CDATA[x]]]]><![CDATA[>y]]>"));
}

class ExportNumbers : public ExportTest { };

// A position that is not a number still leaves valid JSON behind.
TEST_F(ExportNumbers, NonFiniteCoordinatesAreWrittenAsNull)
{
    // The point is written longitude first, so its NaN latitude becomes the null at index 1 while
    // 2.0 stays at index 0. The line with an infinite longitude still counts as a feature.
    AddMarker(std::nan(""), 2.0);
    AddLine({ 48.0, std::numeric_limits<double>::infinity(), 48.5, 2.5 });
    QJsonDocument document;
    ASSERT_EQ(JsonError(Set->ToGeoJSon(), &document), QString()) << qPrintable(Set->ToGeoJSon());
    const QJsonArray features = document.object().value(QStringLiteral("features")).toArray();
    ASSERT_EQ(features.size(), 2);
    const QJsonArray point = features[0]
                                 .toObject()
                                 .value(QStringLiteral("geometry"))
                                 .toObject()
                                 .value(QStringLiteral("coordinates"))
                                 .toArray();
    EXPECT_TRUE(point[1].isNull());
    EXPECT_EQ(point[0].toDouble(), 2.0);
}

} // namespace
