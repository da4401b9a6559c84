// Route paths and their points, and the reader of address parts.
#include "uqvgeoLocalise.h"

#include <QRegularExpression>

// Appends a point that the list owns and returns its index, the size after the push minus one: the
// third point added gets 2. The distance comes before the text here, while the point's constructor
// takes the text first.
int32_t TQVRoutePath::add(double lat, double lng, double alt, int32_t distance, const QString& txt)
{
    FList.push_back(std::make_unique<TQVRoutePathPoint>(lat, lng, alt, txt, distance));
    return int32_t(FList.size()) - 1;
}

TQVRoutePathPoint* TQVRoutePath::getPoint(int32_t index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return FList[size_t(index)].get();
}

// Compares positions with exact equality, so only a point stored with the very same doubles
// matches; the lowest index wins when several do.
int32_t TQVRoutePath::IndexOfLatLng(double dLatitude, double dLongitude) const
{
    for (int32_t i = 0; i < count(); ++i)
        if (FList[size_t(i)]->Latitude() == dLatitude && FList[size_t(i)]->Longitude() == dLongitude)
            return i;
    return -1;
}

QString TQVRoutePathPoint::Text() const
{
    // The narratives' blocks: "</div><div style=...font-size:0.9em...>" and
    // the opening block alone both start a new line, as "</div>" does.
    static const QRegularExpression closeOpen(
        QStringLiteral("</div>\\s*<div\\s+style\\s*=\\s*[\"']font-size:0\\.9em[\"']\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression open(QStringLiteral("<div\\s+style\\s*=\\s*[\"']font-size:0\\.9em[\"']\\s*>"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(QStringLiteral("</div>"), QRegularExpression::CaseInsensitiveOption);
    // The combined pattern must run before the separate ones: replacing "</div>" first would leave
    // the opening block to vanish and give nothing for the pair. For example, "A</div><div
    // style='font-size:0.9em'>B</div>" becomes "A\r\nB\r\n", and trimming gives "A\r\nB".
    QString text = FInstructions;
    text.replace(closeOpen, QStringLiteral("\r\n"));
    text.replace(open, QString());
    text.replace(close, QStringLiteral("\r\n"));
    return HTMLToText(text.trimmed()).trimmed();
}

QString TQVRoutePathPoint::ToGpx() const
{
    QString gpx = QStringLiteral("<wpt lat=\"") + FloatToStrDot(FLatitude) + QStringLiteral("\" lon=\"")
        + FloatToStrDot(FLongitude) + QStringLiteral("\">");
    // The name carries the plain text and is written only when it is not empty; the description
    // keeps the raw instructions.
    const QString text = Text();
    if (!text.isEmpty())
        gpx += QStringLiteral("<name>") + ToCDATA(text) + QStringLiteral("</name>");
    if (!FInstructions.isEmpty())
        gpx += QStringLiteral("<desc>") + ToCDATA(FInstructions) + QStringLiteral("</desc>");
    return gpx + QStringLiteral("</wpt>");
}

QString TQVRoutePathPoint::ToKml() const
{
    // KML coordinates are longitude first, and the altitude is always written as 0 whatever
    // FAltitude holds; the name is written even when the text is empty.
    return QStringLiteral("<Placemark><name>") + ToCDATA(Text()) + QStringLiteral("</name>")
        + KMLDescription(FInstructions) + QStringLiteral("<Point><coordinates>") + FloatToStrDot(FLongitude)
        + QLatin1Char(',') + FloatToStrDot(FLatitude) + QStringLiteral(",0</coordinates></Point></Placemark>");
}

void TaddresspartsXML::DoTag()
{
    const QString& tag = NodeTag();
    // The end tag clears FOk before anything else, and the start tag sets it only after the check
    // below, so neither addressparts tag is written. "<addressparts><road>X</road></addressparts>"
    // gives "road=X\r\n".
    if (tag == QLatin1String("/addressparts")) {
        FOk = false;
        return;
    }
    if (FOk && !tag.startsWith(QLatin1Char('/')))
        FData += tag + QLatin1Char('=');
    if (tag == QLatin1String("addressparts"))
        FOk = true;
}

void TaddresspartsXML::DoText()
{
    if (FOk)
        FData += NodeText() + QStringLiteral("\r\n");
}
