// The generated GPX, KML and GeoJSON documents of the format benchmarks
// (bench_formats, bench_formats_road): about 20 MiB each, made once per
// process from fixed seeds, so every binary reads the same bytes.
#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace BenchDocs {

// The generators append whole units until the QString holds at least this many characters
// (20971520). Every generated character is ASCII, so the UTF-8 bytes equal that count, and each
// document ends a little above it by the last unit plus its closing tags.
inline constexpr qsizetype TargetSize = 20 * 1024 * 1024;

// Returns base plus a uniform draw in [0, 1) with six decimals; for example, base 45 with a draw
// of 0.1234567 gives "45.123457". Each call advances the shared generator, so every later value
// depends on how many draws came before.
inline QString Coord(QRandomGenerator& random, double base)
{
    return QString::number(base + random.bounded(1.0), 'f', 6);
}

// A GPX file as a handheld writes it: waypoints, then tracks of segments of
// points with elevation and time.
inline const QByteArray& GpxBytes()
{
    // The static is built on the first call only, and later calls return the same bytes. Seed 1
    // fixes the sequence of draws.
    static const QByteArray bytes = [] {
        QRandomGenerator random(1);
        QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\" "
                                   "xmlns=\"http://www.topografix.com/GPX/1/1\">\n");
        // Each of the 200 waypoints takes two coordinates, then an elevation below 4000.
        for (int i = 0; i < 200; ++i)
            s += QStringLiteral("  <wpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><name>Point %4</name></wpt>\n")
                     .arg(Coord(random, 45), Coord(random, 6))
                     .arg(random.bounded(4000))
                     .arg(i);
        int track = 0;
        // The size is checked only between tracks, so a track of 4 segments of 500 points is never
        // cut short. The document overshoots by at most one track.
        while (s.size() < TargetSize) {
            s += QStringLiteral("  <trk><name>Track %1</name>\n").arg(track++);
            for (int seg = 0; seg < 4; ++seg) {
                s += QStringLiteral("    <trkseg>\n");
                // The elevation is 1000 plus a draw below 3000, with one decimal. The time fields
                // are p / 60 % 60 and p % 60, zero-padded to two digits, so p = 125 gives 02 and
                // 05. Because p stays below 500, the first field runs from 00 to 08.
                for (int p = 0; p < 500; ++p)
                    s += QStringLiteral("      <trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele>"
                                        "<time>2023-07-14T06:%4:%5Z</time></trkpt>\n")
                             .arg(Coord(random, 45), Coord(random, 6))
                             .arg(1000 + random.bounded(3000.0), 0, 'f', 1)
                             .arg(p / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(p % 60, 2, 10, QLatin1Char('0'));
                s += QStringLiteral("    </trkseg>\n");
            }
            s += QStringLiteral("  </trk>\n");
        }
        s += QStringLiteral("</gpx>\n");
        // The text is converted to UTF-8 once, and the intermediate QString is dropped when the
        // lambda returns.
        return s.toUtf8();
    }();
    return bytes;
}

// A KML as a desktop globe writes it: shared styles and style maps, folders
// of placemarks with CDATA descriptions, lines and polygons with altitudes.
inline const QByteArray& KmlBytes()
{
    // Seed 2 keeps this document's draws separate from the other two.
    static const QByteArray bytes = [] {
        QRandomGenerator random(2);
        QString s = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<kml "
                                   "xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>bench</name>\n");
        // .arg(i) fills every %1 (the style, the map and the icon ids), then %2 takes a colour
        // below 0x1000000 as six zero-padded hex digits, and %3 takes a width from 1 to 5. The ids
        // s0 to s19 and m0 to m19 cover every styleUrl the placemarks use.
        for (int i = 0; i < 20; ++i)
            s += QStringLiteral("<Style id=\"s%1\"><IconStyle><scale>1.1</scale><Icon><href>icons/%1.png</href></Icon>"
                                "</IconStyle><LineStyle><color>ff%2</color><width>%3</width></LineStyle>"
                                "<PolyStyle><color>7f%2</color></PolyStyle></Style>\n"
                                "<StyleMap id=\"m%1\"><Pair><key>normal</key><styleUrl>#s%1</styleUrl></Pair>"
                                "<Pair><key>highlight</key><styleUrl>#s%1</styleUrl></Pair></StyleMap>\n")
                     .arg(i)
                     .arg(random.bounded(0x1000000), 6, 16, QLatin1Char('0'))
                     .arg(1 + i % 5);
        int n = 0;
        // n counts placemarks across folders, so the folders are named 0, 10, 20 and so on. The
        // size is checked only after a whole folder of 10 placemarks.
        while (s.size() < TargetSize) {
            s += QStringLiteral("<Folder><name>Folder %1</name>\n").arg(n);
            for (int k = 0; k < 10; ++k, ++n) {
                s += QStringLiteral("<Placemark><name>Place %1</name><description><![CDATA[<b>Item</b> %1<br/>"
                                    "notes]]></description><styleUrl>#m%2</styleUrl>\n")
                         .arg(n)
                         .arg(n % 20);
                // k % 3 cycles through point, line and polygon. In each folder, k = 0, 3, 6 and 9
                // give four points, 1, 4 and 7 give three lines, and 2, 5 and 8 give three
                // polygons.
                if (k % 3 == 0) {
                    // KML puts longitude before latitude, so the base-6 coordinate comes first.
                    s += QStringLiteral("<Point><coordinates>%1,%2,0</coordinates></Point>")
                             .arg(Coord(random, 6), Coord(random, 45));
                } else if (k % 3 == 1) {
                    s += QStringLiteral("<LineString><tessellate>1</tessellate><coordinates>\n");
                    // Each line has 300 space-separated positions, all at altitude 120.
                    for (int p = 0; p < 300; ++p)
                        s += Coord(random, 6) + QLatin1Char(',') + Coord(random, 45) + QStringLiteral(",120 ");
                    s += QStringLiteral("\n</coordinates></LineString>");
                } else {
                    // The outer ring has 200 positions and the inner ring has 50.
                    s += QStringLiteral("<Polygon><outerBoundaryIs><LinearRing><coordinates>");
                    for (int p = 0; p < 200; ++p)
                        s += Coord(random, 6) + QLatin1Char(',') + Coord(random, 45) + QStringLiteral(",0 ");
                    s += QStringLiteral("</coordinates></LinearRing></outerBoundaryIs><innerBoundaryIs><LinearRing>"
                                        "<coordinates>");
                    for (int p = 0; p < 50; ++p)
                        s += Coord(random, 6) + QLatin1Char(',') + Coord(random, 45) + QStringLiteral(",0 ");
                    s += QStringLiteral("</coordinates></LinearRing></innerBoundaryIs></Polygon>");
                }
                s += QStringLiteral("</Placemark>\n");
            }
            s += QStringLiteral("</Folder>\n");
        }
        s += QStringLiteral("</Document></kml>\n");
        return s.toUtf8();
    }();
    return bytes;
}

// An RFC 7946 collection with points, lines, polygons with holes and
// multi-geometries, each feature with a few properties.
inline const QByteArray& GeoJsonBytes()
{
    // Seed 3 gives this document its own fixed sequence.
    static const QByteArray bytes = [] {
        QRandomGenerator random(3);
        // Writes one position as [longitude, latitude], the order RFC 7946 requires.
        const auto position = [&random] {
            return QLatin1Char('[') + Coord(random, 6) + QLatin1Char(',') + Coord(random, 45) + QLatin1Char(']');
        };
        // Builds a JSON array of count positions joined by commas, with no trailing comma.
        const auto ring = [&](int count) {
            QStringList points;
            for (int p = 0; p < count; ++p)
                points << position();
            return QLatin1Char('[') + points.join(QLatin1Char(',')) + QLatin1Char(']');
        };
        QString s = QStringLiteral("{\"type\":\"FeatureCollection\",\"bbox\":[6,45,7,46],\"features\":[\n");
        int n = 0;
        while (s.size() < TargetSize) {
            // The separator comes before every feature but the first, so the array never ends in a
            // comma.
            if (n > 0)
                s += QStringLiteral(",\n");
            QString geometry;
            // n % 4 cycles through a point, a line of 300 positions, a polygon with a 200-position
            // outer ring and a 50-position hole, and two lines of 100 positions.
            switch (n % 4) {
            case 0:
                geometry = QStringLiteral("{\"type\":\"Point\",\"coordinates\":") + position() + QLatin1Char('}');
                break;
            case 1:
                geometry = QStringLiteral("{\"type\":\"LineString\",\"coordinates\":") + ring(300) + QLatin1Char('}');
                break;
            case 2:
                geometry = QStringLiteral("{\"type\":\"Polygon\",\"coordinates\":[") + ring(200) + QLatin1Char(',')
                    + ring(50) + QStringLiteral("]}");
                break;
            default:
                geometry = QStringLiteral("{\"type\":\"MultiLineString\",\"coordinates\":[") + ring(100)
                    + QLatin1Char(',') + ring(100) + QStringLiteral("]}");
                break;
            }
            // .arg(n) fills both %1, the length is a draw below 10000 with two decimals, and the
            // geometry comes last, so no later .arg scans its text.
            s += QStringLiteral("{\"type\":\"Feature\",\"id\":%1,\"properties\":{\"name\":\"Feature %1\","
                                "\"kind\":\"trail\",\"length\":%2,\"open\":true},\"geometry\":%3}")
                     .arg(n)
                     .arg(random.bounded(10000.0), 0, 'f', 2)
                     .arg(geometry);
            ++n;
        }
        // Closes the features array and the collection object.
        s += QStringLiteral("\n]}\n");
        return s.toUtf8();
    }();
    return bytes;
}

} // namespace BenchDocs
