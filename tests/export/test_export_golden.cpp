// One small shape of each kind written in each format, compared with the
// whole expected text.
#include "ExportFixture.h"

using namespace exporttest;

namespace {

// Picks which of the shape's three writers Write calls.
enum class TFormat { Gpx, Kml, GeoJSon };

} // namespace

// Each factory adds one shape to Group with fixed values and returns it; the expected texts depend
// on exactly these values.
class ExportGolden : public ExportTest {
public:
    TQVShape* Poi()
    {
        // Point (48.5, 2.25) lies inside the 47.5–48.5 by 1.25–2.75 view.
        TQVShapePOI* poi = AddPoi(48.5, 2.25);
        poi->setName(QStringLiteral("Tower"));
        poi->setHint(QStringLiteral("Top"));
        poi->setDescription(QStringLiteral("Old"));
        // The expected texts show the altitude only in KML, as the third coordinate 120.5; GPX and
        // GeoJSON leave it out.
        poi->setAltitude(120.5);
        // GeoJSON writes this property as the number 57, not as the string "57".
        poi->setProperty(QStringLiteral("height"), QStringLiteral("57"));
        return poi;
    }
    TQVShape* Marker()
    {
        // KML writes the golden marker with id 1.
        AddMarker(47.9, 2.0); // the golden marker is the second of its list
        TQVShapeMarker* marker = AddMarker(48.5, 2.25);
        marker->setWaitAnimation(false);
        marker->setfilename(QStringLiteral("pin.png"));
        // GPX keeps the markup raw in CDATA, while the KML name holds "Gare & quai" with the tags
        // dropped, the entity decoded and "\r\n" after it.
        marker->setHint(QStringLiteral("<b>Gare</b> &amp; quai"));
        return marker;
    }
    TQVShape* Line()
    {
        TQVShapeLine* line = AddLine({ 48.0, 2.0, 48.5, 2.5 });
        line->setName(QStringLiteral("Road"));
        line->setColor(0xFF112233);
        line->setOpacity(50);
        line->setWeight(3);
        // Gives the second vertex altitude 35, seen only in the KML coordinates "2.5,48.5,35"; the
        // first vertex keeps 0.
        line->setPoint(1, 48.5, 2.5, 35);
        return line;
    }
    TQVShape* Polygon()
    {
        // Three vertices; GPX and GeoJSON close the ring by repeating (48, 2), and the KML ring
        // ends with "2,48" with no altitude.
        TQVShapePolygone* polygon = AddPolygon({ 48.0, 2.0, 48.5, 2.5, 48.0, 2.5 });
        polygon->setDescription(QStringLiteral("Field"));
        // GeoJSON writes the colours as signed 32-bit numbers: 0xFF0000FF is -16776961, 0xFF00FF00
        // is -16711936, and the line's 0xFF112233 is -15654349.
        polygon->setColor(0xFF0000FF);
        polygon->setFillColor(0xFF00FF00);
        // Opacity is never set, so GeoJSON writes its value 100.
        polygon->setWeight(2);
        return polygon;
    }
    // Longitude -1.5 is west of the view's 1.25, yet all three formats still write the point.
    TQVShape* InfoWindow() { return AddInfoWindow(48.25, -1.5, QStringLiteral("<b>x</b>")); }
};

namespace {

// Returns the text of one format; the final empty return is reached only for a value outside the
// enum.
QString Write(TQVShape* shape, TFormat format)
{
    switch (format) {
    case TFormat::Gpx:
        return shape->ToGpx();
    case TFormat::Kml:
        return shape->ToKml();
    case TFormat::GeoJSon:
        return shape->ToGeoJSon();
    }
    return {};
}

struct TGoldenCase {
    const char* Name;
    // A pointer to one of ExportGolden's factories, called on the running fixture.
    TQVShape* (ExportGolden::*Make)();
    TFormat Format;
    const char* Expected;
};

TEST_F(ExportGolden, EachKindInEachFormat)
{
    const TGoldenCase cases[] = {
        { "poi gpx", &ExportGolden::Poi, TFormat::Gpx,
            "<wpt lat=\"48.5\" lon=\"2.25\"><name><![CDATA[Tower]]></name><desc><![CDATA[Top]]></desc></wpt>" },
        { "poi kml", &ExportGolden::Poi, TFormat::Kml,
            "<Placemark><name><![CDATA[Tower]]></name><description><![CDATA[Old]]></"
            "description><Point><coordinates>2.25,48.5,120.5</coordinates></Point><styleUrl>#</"
            "styleUrl><ExtendedData><Data name=\"type\"><value>shape</value></Data><Data "
            "name=\"id\"><value>0</value></Data></ExtendedData></Placemark>" },
        { "poi geojson", &ExportGolden::Poi, TFormat::GeoJSon,
            "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[2.25,48.5]},\"properties\":{"
            "\"hint\":\"Top\",\"qvshape\":\"TQVShapePOI.poiEllipse\",\"height\":57}}" },
        { "marker gpx", &ExportGolden::Marker, TFormat::Gpx,
            "<wpt lat=\"48.5\" lon=\"2.25\"><desc><![CDATA[<b>Gare</b> &amp; quai]]></desc></wpt>" },
        { "marker kml", &ExportGolden::Marker, TFormat::Kml,
            "<Placemark><name><![CDATA[Gare & "
            "quai\r\n]]></name><Point><coordinates>2.25,48.5,0</coordinates></Point><ExtendedData><Data "
            "name=\"type\"><value>marker</value></Data><Data "
            "name=\"id\"><value>1</value></Data></ExtendedData></Placemark>" },
        { "marker geojson", &ExportGolden::Marker, TFormat::GeoJSon,
            "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[2.25,48.5]},\"properties\":{"
            "\"icon\":\"pin.png\",\"qvshape\":\"TQVShapeMarker\"}}" },
        { "line gpx", &ExportGolden::Line, TFormat::Gpx,
            "<trk><name><![CDATA[Road]]></name><trkseg><trkpt lat=\"48\" lon=\"2\"></trkpt><trkpt lat=\"48.5\" "
            "lon=\"2.5\"></trkpt></trkseg></trk>" },
        { "line kml", &ExportGolden::Line, TFormat::Kml,
            "<Placemark><name><![CDATA[Road]]></name><styleUrl>#803322113</styleUrl><LineString><extrude>1</"
            "extrude><tessellate>1</tessellate><altitudeMode>clampToGround</altitudeMode><coordinates>2,48,0 "
            "2.5,48.5,35 </coordinates></LineString><ExtendedData><Data "
            "name=\"type\"><value>polyline</value></Data><Data "
            "name=\"id\"><value>0</value></Data></ExtendedData></Placemark>" },
        { "line geojson", &ExportGolden::Line, TFormat::GeoJSon,
            "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[2,48],[2.5,48.5]]},"
            "\"properties\":{\"color\":-15654349,\"opacity\":50,\"weight\":3,\"qvshape\":\"TQVShapeLine\"}}" },
        { "polygon gpx", &ExportGolden::Polygon, TFormat::Gpx,
            "<trk><trkseg><trkpt lat=\"48\" lon=\"2\"></trkpt><trkpt lat=\"48.5\" lon=\"2.5\"></trkpt><trkpt "
            "lat=\"48\" lon=\"2.5\"></trkpt><trkpt lat=\"48\" lon=\"2\"></trkpt></trkseg></trk>" },
        { "polygon kml", &ExportGolden::Polygon, TFormat::Kml,
            "<Placemark><description><![CDATA[Field]]></description><styleUrl>#FFFF0000FF00FF002</"
            "styleUrl><Polygon><outerBoundaryIs><LinearRing><extrude>1</extrude><tessellate>1</"
            "tessellate><altitudeMode>clampToGround</altitudeMode><coordinates>2,48,0 2.5,48.5,0 2.5,48,0 2,48 "
            "</coordinates></LinearRing></outerBoundaryIs></Polygon><ExtendedData><Data "
            "name=\"type\"><value>polygone</value></Data><Data "
            "name=\"id\"><value>0</value></Data></ExtendedData></Placemark>" },
        { "polygon geojson", &ExportGolden::Polygon, TFormat::GeoJSon,
            "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Polygon\",\"coordinates\":[[[2,48],[2.5,48.5],[2.5,48],[2,"
            "48]]]},\"properties\":{\"color\":-16776961,\"opacity\":100,\"weight\":2,\"fillcolor\":-16711936,"
            "\"qvshape\":\"TQVShapePolygone\"}}" },
        { "info window gpx", &ExportGolden::InfoWindow, TFormat::Gpx, "<wpt lat=\"48.25\" lon=\"-1.5\"></wpt>" },
        { "info window kml", &ExportGolden::InfoWindow, TFormat::Kml,
            "<Placemark><name><![CDATA[]]></name><description><![CDATA[]]></"
            "description><Point><coordinates>-1.5,48.25,0</coordinates></Point><styleUrl>#</"
            "styleUrl><ExtendedData><Data name=\"type\"><value>shape</value></Data><Data "
            "name=\"id\"><value>0</value></Data></ExtendedData></Placemark>" },
        { "info window geojson", &ExportGolden::InfoWindow, TFormat::GeoJSon,
            "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[-1.5,48.25]},\"properties\":{"
            "\"hint\":\"\",\"qvshape\":\"TQVShapeInfoWindow\"}}" },
    };
    for (const TGoldenCase& c : cases) {
        // Each case starts from an empty group, which the ids 0 in the expected KML rely on.
        Group->Clear();
        TQVShape* shape = (this->*c.Make)();
        const QString text = Write(shape, c.Format);
        // The case name is printed on failure, and later cases still run.
        EXPECT_EQ(text, QString::fromUtf8(c.Expected)) << c.Name;
    }
}

} // namespace
