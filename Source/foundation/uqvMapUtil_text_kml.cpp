// KML snippets written by the exporters. Texts are built by concatenation,
// without blanks or line breaks between elements.
#include "uqvMapUtil_text.h"

QString ToCDATA(const QString& text)
{
    // "]]>" would end the section early and let the rest of the text be read
    // as markup: it is split over two sections, which readers join again.
    // Characters no XML document may hold (most controls) are left out.
    QString body = XMLValidChars(text);
    body.replace(QLatin1String("]]>"), QLatin1String("]]]]><![CDATA[>"));
    return QLatin1String("<![CDATA[") + body + QLatin1String("]]>");
}

QString KMLDescription(const QString& text)
{
    return QLatin1String("<description>") + ToCDATA(text) + QLatin1String("</description>");
}

QString KMLName(const QString& text) { return QLatin1String("<name>") + text + QLatin1String("</name>"); }

QString KMLExtendedData(const QString& text)
{
    if (text.isEmpty())
        return QString();
    QString rest = text;
    QString result = QStringLiteral("<ExtendedData>");
    while (!rest.isEmpty()) {
        const QString item = PopToken(rest, QLatin1Char(';'));
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? item : item.left(eq);
        const QString value = eq < 0 ? QString() : item.mid(eq + 1);
        // Names and values come from shape properties and imported files: a
        // quote, "<" or "&" in them would break the document, so both are
        // escaped for XML.
        result += QLatin1String("<Data name=\"") + XMLEscape(name) + QLatin1String("\"><value>") + XMLEscape(value)
            + QLatin1String("</value></Data>");
    }
    result += QLatin1String("</ExtendedData>");
    return result;
}

QString KMLDocument(const QString& text)
{
    return QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                         "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\">"
                         "<Document>")
        + text + QLatin1String("</Document></kml>");
}
