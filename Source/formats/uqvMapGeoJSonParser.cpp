// The GeoJSON importer: frames of open objects, coordinates, properties and
// the records written per feature.
#include "uqvMapGeoJSonParser.h"

#include "qvtImport.h"

#include <algorithm>
#include <cstring>

namespace {

bool Same(QStringView a, QLatin1StringView b) { return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0; }

TGeoJSONObject TypeOf(QStringView value)
{
    static const struct {
        const char* Name;
        TGeoJSONObject Type;
    } types[] = { { "point", gjoPoint }, { "multipoint", gjoMultiPoint }, { "linestring", gjoLineString },
        { "multilinestring", gjoMultiLineString }, { "polygon", gjoPolygon }, { "multipolygon", gjoMultiPolygon },
        { "geometrycollection", gjoGeometryCollection }, { "feature", gjoFeature },
        { "featurecollection", gjoFeatureCollection } };
    for (const auto& t : types) {
        if (Same(value, QLatin1StringView(t.Name)))
            return t.Type;
    }
    return gjoNone;
}

// Depth of the arrays holding the positions of each geometry type.
int32_t PositionDepth(TGeoJSONObject type)
{
    switch (type) {
    case gjoPoint:
        return 1;
    case gjoMultiPoint:
    case gjoLineString:
        return 2;
    case gjoMultiLineString:
    case gjoPolygon:
        return 3;
    case gjoMultiPolygon:
        return 4;
    default:
        return 0;
    }
}

// prefix followed by the positions as "lat,lng" joined by ",", built in one
// allocation (a line of a large file holds hundreds of thousands of points).
template <class Position> QString JoinLatLng(QLatin1StringView prefix, const std::vector<const Position*>& points)
{
    qsizetype length = prefix.size() + qsizetype(points.size()) * 2;
    for (const Position* p : points)
        length += p->Lat.size() + p->Lng.size();
    if (!points.empty())
        --length;
    QString out(length, Qt::Uninitialized);
    QChar* d = out.data();
    for (const char c : prefix)
        *d++ = QLatin1Char(c);
    const auto copy = [&d](QStringView v) {
        for (const QChar c : v) // a number is a few characters: no memmove call
            *d++ = c;
    };
    for (size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            *d++ = QLatin1Char(',');
        copy(points[i]->Lat);
        *d++ = QLatin1Char(',');
        copy(points[i]->Lng);
    }
    return out;
}

} // namespace

void TQVMapGeoJsonParser::Reset()
{
    Fitems.clear();
    FFrames.clear();
    FPropertiesAt = -1;
    FCoordinatesAt = -1;
    FBboxAt = -1;
    FArrayDepth = 0;
    FCurrentPosition = -1;
    FPositions.clear();
    FMap.clear();
    FMarkers.clear();
    FPolylines.clear();
    FPolygones.clear();
    FRectangles.clear();
    FCircles.clear();
}

QString TQVMapGeoJsonParser::Convert(const QString& text)
{
    Reset();
    ParseJSON(text);
    // A text cut short: what was read of the open objects is written (the
    // views into text are still valid here).
    if (FCoordinatesAt >= 0 && !FFrames.empty()) {
        FFrames.back().HasCoordinates = true;
        FFrames.back().Positions = std::move(FPositions);
    }
    FPropertiesAt = FCoordinatesAt = FBboxAt = -1;
    while (!FFrames.empty())
        FinishFrame();
    Fitems.clear();
    FPositions.clear();
    return QVMapValue();
}

QString TQVMapGeoJsonParser::QVMapValue() const
{
    const struct {
        const char* Header;
        const QString& Part;
    } sections[] = { { "[map]", FMap }, { "[markers]", FMarkers }, { "[polylines]", FPolylines },
        { "[polygones]", FPolygones }, { "[rectangles]", FRectangles }, { "[circles]", FCircles } };
    // Appended into one buffer: a chain of "+" would copy the large
    // sections again at every step.
    qsizetype length = 0;
    for (const auto& s : sections)
        length += qsizetype(strlen(s.Header)) + s.Part.size() + QVLineBreak.size();
    QString result;
    result.reserve(length);
    for (const auto& s : sections) {
        if (!result.isEmpty())
            result += QVLineBreak;
        result += QLatin1String(s.Header);
        result += s.Part;
    }
    return result;
}

bool TQVMapGeoJsonParser::IsMemberOfTop() const
{
    return !FFrames.empty() && qsizetype(Fitems.size()) == FFrames.back().Depth && FPropertiesAt < 0
        && FCoordinatesAt < 0 && FBboxAt < 0;
}

void TQVMapGeoJsonParser::StartElement(QStringView name)
{
    const qsizetype index = qsizetype(Fitems.size());
    const bool memberOfTop = IsMemberOfTop();
    Fitems.push_back(name);
    if (FPropertiesAt >= 0) {
        // Every name inside the properties, however deep (arrays have none).
        if (!name.isNull()) {
            FFrames.back().Properties += name;
            FFrames.back().Properties += QLatin1Char('=');
        }
        return;
    }
    if (FCoordinatesAt >= 0) {
        if (name.isNull()) {
            ++FArrayDepth;
            if (FArrayDepth <= 4)
                ++FArraySerial[FArrayDepth];
            FCurrentPosition = -1;
        }
        return;
    }
    if (name.isNull() || !memberOfTop)
        return;
    TFrame& frame = FFrames.back();
    if (Same(name, QLatin1StringView("coordinates"))) {
        FCoordinatesAt = index;
        FArrayDepth = 0;
        FCurrentPosition = -1;
        FPositions.clear();
    } else if (Same(name, QLatin1StringView("properties"))) {
        FPropertiesAt = index;
        frame.HasProperties = true;
        frame.Properties.clear();
        frame.PropertyValues.clear();
    } else if (Same(name, QLatin1StringView("bbox"))) {
        FBboxAt = index;
        frame.Bbox.clear();
    }
}

void TQVMapGeoJsonParser::SetElementValue(QStringView value)
{
    if (FPropertiesAt >= 0) {
        if (qsizetype(Fitems.size()) == FPropertiesAt + 1)
            return; // "properties": null
        TFrame& frame = FFrames.back();
        frame.Properties += value;
        frame.Properties += QLatin1Char(';');
        frame.PropertyValues << value.toString();
        return;
    }
    if (FCoordinatesAt >= 0) {
        if (FArrayDepth < 1 || FArrayDepth > 4)
            return;
        if (FCurrentPosition < 0) {
            TPosition p;
            p.Depth = FArrayDepth;
            p.Part = FArraySerial[2];
            p.Ring = FArraySerial[3];
            FPositions.push_back(p);
            FCurrentPosition = qsizetype(FPositions.size()) - 1;
        }
        TPosition& p = FPositions[size_t(FCurrentPosition)];
        if (p.Count == 0)
            p.Lng = value;
        else if (p.Count == 1)
            p.Lat = value;
        ++p.Count;
        return;
    }
    if (FBboxAt >= 0) {
        if (qsizetype(Fitems.size()) == FBboxAt + 2 && Fitems.back().isNull() && IsNumberText(value))
            FFrames.back().Bbox << value.toString();
        return;
    }
    if (FFrames.empty())
        return;
    TFrame& frame = FFrames.back();
    if (qsizetype(Fitems.size()) == frame.Depth + 1 && Same(Fitems.back(), QLatin1StringView("type")))
        frame.Type = TypeOf(value);
}

void TQVMapGeoJsonParser::EndElement()
{
    if (Fitems.empty())
        return;
    const qsizetype index = qsizetype(Fitems.size()) - 1;
    const QStringView name = Fitems.back();
    Fitems.pop_back();
    if (FPropertiesAt >= 0) {
        if (index == FPropertiesAt)
            FPropertiesAt = -1;
        return;
    }
    if (FCoordinatesAt >= 0) {
        if (index == FCoordinatesAt) {
            TFrame& frame = FFrames.back();
            frame.HasCoordinates = true;
            frame.Positions = FPositions; // a copy: FPositions keeps its capacity for the next geometry
            FPositions.clear();
            FCoordinatesAt = -1;
            FArrayDepth = 0;
        } else if (name.isNull()) {
            --FArrayDepth;
            FCurrentPosition = -1;
        }
        return;
    }
    if (index == FBboxAt)
        FBboxAt = -1;
}

void TQVMapGeoJsonParser::StartObject()
{
    // Objects inside properties, coordinates or a box are values, not frames.
    if (FPropertiesAt >= 0 || FCoordinatesAt >= 0 || FBboxAt >= 0)
        return;
    TFrame frame;
    frame.Depth = qsizetype(Fitems.size());
    FFrames.push_back(std::move(frame));
}

void TQVMapGeoJsonParser::EndObject()
{
    if (FPropertiesAt >= 0 || FCoordinatesAt >= 0 || FBboxAt >= 0 || FFrames.empty())
        return;
    FinishFrame();
}

void TQVMapGeoJsonParser::FinishFrame()
{
    TFrame frame = std::move(FFrames.back());
    FFrames.pop_back();
    BuildShapes(frame);
    if (frame.Type == gjoFeatureCollection && !frame.Bbox.isEmpty())
        FMap += QVLineBreak + QStringLiteral("bbox=") + frame.Bbox.join(QLatin1Char(','));
    // A feature (or the outermost object) writes the shapes of its
    // geometries with its own properties; any other object hands them up.
    if (frame.Type == gjoFeature || frame.HasProperties || FFrames.empty()) {
        WriteFeature(frame);
        return;
    }
    TFrame& parent = FFrames.back();
    parent.PolygonTyped = parent.PolygonTyped || frame.PolygonTyped;
    for (TShape& s : frame.Shapes)
        parent.Shapes.push_back(std::move(s));
}

void TQVMapGeoJsonParser::BuildShapes(TFrame& frame)
{
    const TGeoJSONObject type = frame.Type;
    if (type == gjoPolygon || type == gjoMultiPolygon)
        frame.PolygonTyped = true;
    const int32_t depth = PositionDepth(type);
    if (!frame.HasCoordinates || depth == 0)
        return;
    const auto valid = [depth](const TPosition& p) {
        return p.Depth == depth && p.Count >= 2 && IsNumberText(p.Lng) && IsNumberText(p.Lat);
    };
    const std::vector<TPosition>& positions = frame.Positions;
    const size_t n = positions.size();

    if (type == gjoPoint || type == gjoMultiPoint) {
        for (const TPosition& p : positions) {
            if (!valid(p))
                continue;
            QString text = QStringLiteral("lng=");
            text.append(p.Lng);
            text.append(QStringLiteral(";lat="));
            text.append(p.Lat);
            text.append(QStringLiteral(";visible=true;"));
            frame.Shapes.push_back({ skMarker, text });
            if (type == gjoPoint)
                break;
        }
        return;
    }

    // Consecutive positions with the same key form one group.
    const auto groupEnd = [&](size_t from, size_t to, bool byRing) {
        size_t i = from;
        while (
            i < to && (byRing ? positions[i].Ring == positions[from].Ring : positions[i].Part == positions[from].Part))
            ++i;
        return i;
    };
    using TPoints = std::vector<const TPosition*>;
    const auto pointsOf = [&](size_t from, size_t to) {
        TPoints points;
        points.reserve(to - from);
        for (size_t i = from; i < to; ++i) {
            if (valid(positions[i]))
                points.push_back(&positions[i]);
        }
        return points;
    };
    const auto addLine = [&](const TPoints& points) {
        if (!points.empty())
            frame.Shapes.push_back({ skLine, JoinLatLng(QLatin1StringView("visible=true;latlng="), points) });
    };
    // A polygon from its rings: the first non-empty one is the outer ring;
    // each inner ring is spliced in through the first outer point.
    const auto addPolygon = [&](const std::vector<TPoints>& rings) {
        const TPoints* outer = nullptr;
        TPoints spliced;
        for (const TPoints& ring : rings) {
            if (ring.empty())
                continue;
            if (!outer) {
                outer = &ring;
                continue;
            }
            spliced.push_back(outer->front());
            spliced.insert(spliced.end(), ring.begin(), ring.end());
            spliced.push_back(ring.front());
            spliced.push_back(outer->front());
        }
        if (!outer)
            return;
        spliced.insert(spliced.end(), outer->begin(), outer->end());
        frame.Shapes.push_back({ skPolygon, JoinLatLng(QLatin1StringView("visible=true;latlng="), spliced) });
    };

    switch (type) {
    case gjoLineString:
        addLine(pointsOf(0, n));
        break;
    case gjoMultiLineString:
        for (size_t i = 0; i < n;) {
            const size_t end = groupEnd(i, n, false);
            addLine(pointsOf(i, end));
            i = end;
        }
        break;
    case gjoPolygon: {
        std::vector<TPoints> rings;
        for (size_t i = 0; i < n;) {
            const size_t end = groupEnd(i, n, false);
            rings.push_back(pointsOf(i, end));
            i = end;
        }
        addPolygon(rings);
        break;
    }
    case gjoMultiPolygon:
        for (size_t i = 0; i < n;) {
            const size_t partEnd = groupEnd(i, n, false);
            std::vector<TPoints> rings;
            for (size_t j = i; j < partEnd;) {
                const size_t end = groupEnd(j, partEnd, true);
                rings.push_back(pointsOf(j, end));
                j = end;
            }
            addPolygon(rings);
            i = partEnd;
        }
        break;
    default:
        break;
    }
}

void TQVMapGeoJsonParser::WriteFeature(const TFrame& frame)
{
    // A polygon feature whose properties hold the value "circle" (or "rect")
    // is a circle (rectangle): its record is made of the values after that
    // one; a value holding "=circle" ("=rect") makes every value the record.
    enum { kNone, kCircle, kRect } special = kNone;
    QString specialText;
    bool hasPolygon = frame.PolygonTyped;
    for (const TShape& s : frame.Shapes)
        hasPolygon = hasPolygon || s.Kind == skPolygon;
    if (hasPolygon) {
        const QStringList& values = frame.PropertyValues;
        for (qsizetype i = 0; i < values.size() && special == kNone; ++i) {
            if (values[i] == QLatin1String("circle") || values[i] == QLatin1String("rect")) {
                special = values[i] == QLatin1String("circle") ? kCircle : kRect;
                for (qsizetype j = i + 1; j < values.size(); ++j)
                    specialText += QVEscapeValue(values[j]);
            }
        }
        for (qsizetype i = 0; i < values.size() && special == kNone; ++i) {
            const bool circle = values[i].contains(QLatin1String("=circle"));
            if (circle || values[i].contains(QLatin1String("=rect"))) {
                special = circle ? kCircle : kRect;
                for (const QString& v : values)
                    specialText += QVEscapeValue(v);
            }
        }
    }
    const QString desc = QStringLiteral(";desc=") + QVEscapeValue(frame.Properties);
    for (const TShape& s : frame.Shapes) {
        QString* section = s.Kind == skMarker ? &FMarkers : s.Kind == skLine ? &FPolylines : &FPolygones;
        if (s.Kind == skPolygon && special != kNone)
            continue;
        section->append(QVLineBreak);
        section->append(s.Text);
        section->append(desc);
    }
    if (special == kCircle)
        FCircles += QVLineBreak + specialText;
    else if (special == kRect)
        FRectangles += QVLineBreak + specialText;
}

QString GeoJSONStrToQVMap(const QString& text, const std::atomic<bool>* abort)
{
    TQVMapGeoJsonParser parser;
    parser.setAbortFlag(abort);
    QString result = parser.Convert(text);
    if (abort && abort->load())
        result.clear();
    return result;
}
