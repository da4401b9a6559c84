// The GeoJSON importer: frames of open objects, coordinates, properties and
// the records written per feature.
#include "uqvMapGeoJSonParser.h"

#include "qvLog.h"
#include "qvtImport.h"

#include <algorithm>
#include <cstring>

namespace {

// Compares case-insensitively, so "Point" and "POINT" both match "point". The length test rejects
// most names before any characters are compared.
bool Same(QStringView a, QLatin1StringView b) { return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0; }

// Finds the kind by a linear search of the nine names. An unknown type gives gjoNone;
// PositionDepth maps that to 0, so such a frame builds no shapes of its own.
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
    // FArrayDepth counts the arrays in the same way. In a Point, the coordinates array itself
    // holds the position (depth 1). In a LineString, [[1,2],[3,4]] puts each position one array
    // deeper (depth 2). BuildShapes skips any position whose Depth differs.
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

// Writes v at d and returns the position just past it. The caller must have taken that room from
// TSection::Room beforehand.
QChar* Put(QChar* d, QStringView v)
{
    for (const QChar c : v) // a number is a few characters: no memmove call
        *d++ = c;
    return d;
}

// Each Latin-1 byte is widened to one QChar, so a literal takes exactly its byte count in room.
QChar* Put(QChar* d, QLatin1StringView v)
{
    for (const char c : v)
        *d++ = QLatin1Char(c);
    return d;
}

// The values from index from on, each escaped, joined without separator.
QString EscapedFrom(const std::vector<QStringView>& values, qsizetype from)
{
    // Starts from index from; a from at or past the end gives an empty string.
    QString s;
    for (size_t i = size_t(from); i < values.size(); ++i)
        s += QVEscapeValue(values[i].toString());
    return s;
}

} // namespace

// FFrames itself is kept: FFrameCount 0 marks all frames closed, and later objects reuse them with
// their buffers.
void TQVMapGeoJsonParser::Reset()
{
    Fitems.clear();
    FFrameCount = 0;
    FPropertiesAt = -1;
    FCoordinatesAt = -1;
    FBboxAt = -1;
    FArrayDepth = 0;
    FPositionOpen = false;
    FNewPart = FNewRing = false;
    FCoordinatesBegin = 0;
    FPositions.clear();
    FShapePoints.clear();
    for (TSection* section : { &FMap, &FMarkers, &FPolylines, &FPolygones, &FRectangles, &FCircles })
        section->Clear();
}

// Parsing calls the overrides below. Closing objects hand shapes upward or write them into the six
// sections. Whatever is still open is finished here, and the sections are then joined.
QString TQVMapGeoJsonParser::Convert(const QString& text)
{
    Reset();
    // A syntax error ends the parse: what was read before it is kept.
    if (!ParseJSON(text) && !Aborted())
        qCWarning(lcFormats)
            << "GeoJSON import: the text is not a whole JSON object; what came before the error is kept";
    // A text cut short: what was read of the open objects is written (the
    // views into text are still valid here).
    if (FCoordinatesAt >= 0 && FFrameCount > 0) {
        // The text ended inside "coordinates": the innermost frame takes the positions read so
        // far, as EndElement would have given it.
        TFrame& frame = Top();
        frame.HasCoordinates = true;
        frame.PosBegin = FCoordinatesBegin;
        frame.PosEnd = FPositions.size();
    }
    // Leaves no properties, coordinates or box marked open once the remaining frames are finished.
    FPropertiesAt = FCoordinatesAt = FBboxAt = -1;
    // Innermost first, so each frame hands its shapes up before its parent is finished. The
    // outermost frame always writes them.
    while (FFrameCount > 0)
        FinishFrame();
    // Fitems, FPositions and the property views point into text, which the caller owns.
    Fitems.clear();
    FPositions.clear();
    FShapePoints.clear();
    // Frames hold views into text: none outlives the conversion.
    FFrames.clear();
    return QVMapValue();
}

void TQVMapGeoJsonParser::TSection::Clear()
{
    Chunks.clear();
    Size = 0;
}

// Example: with no chunk yet, last is 0 and the clamp gives 4096, so n = 10 reserves 4096. When
// that chunk is full, the next reserves 8192. An n above the clamp reserves exactly n.
QChar* TQVMapGeoJsonParser::TSection::Room(qsizetype n)
{
    if (Chunks.empty() || Chunks.back().capacity() - Chunks.back().size() < n) {
        // Chunks double from 4 K up to 1 M characters: small documents stay
        // small, large ones need few chunks.
        const qsizetype last = Chunks.empty() ? 0 : Chunks.back().capacity();
        Chunks.emplace_back().reserve(std::max(n, std::clamp<qsizetype>(last * 2, 4096, 1 << 20)));
    }
    // Size already counts the n characters. The caller must write all of them, or the chunk keeps
    // uninitialised characters.
    QString& chunk = Chunks.back();
    const qsizetype at = chunk.size();
    chunk.resize(at + n); // within the reserved room: nothing moves
    Size += n;
    return chunk.data() + at;
}

void TQVMapGeoJsonParser::TSection::Append(QStringView text)
{
    // An empty text takes no room, so it never opens a new chunk.
    if (!text.isEmpty())
        Put(Room(text.size()), text);
}

QString TQVMapGeoJsonParser::QVMapValue() const
{
    const struct {
        const char* Header;
        const TSection& Part;
    } sections[] = { { "[map]", FMap }, { "[markers]", FMarkers }, { "[polylines]", FPolylines },
        { "[polygones]", FPolygones }, { "[rectangles]", FRectangles }, { "[circles]", FCircles } };
    // Joined into one buffer sized up front.
    qsizetype length = 0;
    // Sums the headers, the section texts and one break per section, so the appends below do not
    // reallocate.
    for (const auto& s : sections)
        length += qsizetype(strlen(s.Header)) + s.Part.Size + QVLineBreak.size();
    QString result;
    result.reserve(length);
    // Sections always come in this order. A break goes before every header except the first, and a
    // section's chunks follow its header unseparated.
    for (const auto& s : sections) {
        if (!result.isEmpty())
            result += QVLineBreak;
        result += QLatin1String(s.Header);
        for (const QString& chunk : s.Part.Chunks)
            result += chunk;
    }
    return result;
}

bool TQVMapGeoJsonParser::IsMemberOfTop() const
{
    // True when the next name is a direct member of the innermost open object: the number of open
    // names equals that frame's Depth, and no properties, coordinates or box is open. Example: in
    // the root object (Depth 0), "type" at index 0 is a member.
    return FFrameCount > 0 && qsizetype(Fitems.size()) == FFrames[FFrameCount - 1].Depth && FPropertiesAt < 0
        && FCoordinatesAt < 0 && FBboxAt < 0;
}

void TQVMapGeoJsonParser::StartElement(QStringView name)
{
    const qsizetype index = qsizetype(Fitems.size());
    // Tested before the push, while Fitems still has the object's own depth.
    const bool memberOfTop = IsMemberOfTop();
    Fitems.push_back(name);
    // Nested names chain: {"a":{"b":1}} gives "a=b=1;", since each name adds "name=" and each
    // value adds "value;".
    if (FPropertiesAt >= 0) {
        // Every name inside the properties, however deep (arrays have none).
        if (!name.isNull()) {
            Top().Properties += name;
            Top().Properties += QLatin1Char('=');
        }
        return;
    }
    if (FCoordinatesAt >= 0) {
        // Every array opened inside the coordinates raises the depth. Opening at depth 2 flags a
        // new part and at depth 3 a new ring, for the next position read. A MultiPolygon's
        // polygons open at depth 2 and its rings at 3.
        if (name.isNull()) {
            ++FArrayDepth;
            if (FArrayDepth == 2)
                FNewPart = true;
            else if (FArrayDepth == 3)
                FNewRing = true;
            // A new array always starts a new position. Its first value opens that position in
            // SetElementValue.
            FPositionOpen = false;
        }
        return;
    }
    if (name.isNull() || !memberOfTop)
        return;
    TFrame& frame = Top();
    // Only a direct member of the innermost object starts coordinates, properties or a box. The
    // same names deeper inside them are plain data.
    if (Same(name, QLatin1StringView("coordinates"))) {
        FCoordinatesAt = index;
        FArrayDepth = 0;
        FPositionOpen = false;
        // The frame's positions run from here to FPositions.size() when the name closes.
        FCoordinatesBegin = FPositions.size();
    } else if (Same(name, QLatin1StringView("properties"))) {
        FPropertiesAt = index;
        frame.HasProperties = true;
        frame.Properties.resize(0); // keeps its room
        frame.PropertyValues.clear();
    } else if (Same(name, QLatin1StringView("bbox"))) {
        FBboxAt = index;
        // A second "bbox" in the same object replaces the first.
        frame.Bbox.clear();
    }
}

void TQVMapGeoJsonParser::SetElementValue(QStringView value)
{
    if (FCoordinatesAt >= 0) {
        // Values outside arrays 1 to 4 deep are ignored, such as a bare "coordinates": 5 (depth
        // 0).
        if (FArrayDepth < 1 || FArrayDepth > 4)
            return;
        // The pending part and ring flags go to this position only and are then cleared. Groups
        // therefore begin exactly at the first position after an opened array.
        if (!FPositionOpen) {
            TPosition& p = FPositions.emplace_back();
            p.Depth = uint8_t(FArrayDepth);
            p.NewPart = FNewPart;
            p.NewRing = FNewRing;
            FNewPart = FNewRing = false;
            FPositionOpen = true;
        }
        TPosition& p = FPositions.back();
        // Only the first two values are kept; a third (an altitude) matches neither branch. The
        // position counts as numeric only if both values are numbers, either as parsed or as text.
        if (p.Count == 0) {
            p.Lng = value;
            p.Numbers = ValueIsNumber() || IsNumberText(value);
            p.Count = 1;
        } else if (p.Count == 1) {
            p.Lat = value;
            p.Numbers = p.Numbers && (ValueIsNumber() || IsNumberText(value));
            p.Count = 2;
        }
        return;
    }
    if (FPropertiesAt >= 0) {
        if (qsizetype(Fitems.size()) == FPropertiesAt + 1)
            return; // "properties": null
        TFrame& frame = Top();
        frame.Properties += value;
        frame.Properties += QLatin1Char(';');
        frame.PropertyValues.push_back(value);
        return;
    }
    // Only numbers directly inside the box's own array are kept: two names deep from "bbox", the
    // last being the array.
    if (FBboxAt >= 0) {
        if (qsizetype(Fitems.size()) == FBboxAt + 2 && Fitems.back().isNull()
            && (ValueIsNumber() || IsNumberText(value)))
            Top().Bbox.push_back(value);
        return;
    }
    if (FFrameCount == 0)
        return;
    TFrame& frame = Top();
    // Only a "type" member directly in the innermost object sets its kind. A "type" inside
    // properties never reaches this point.
    if (qsizetype(Fitems.size()) == frame.Depth + 1 && Same(Fitems.back(), QLatin1StringView("type")))
        frame.Type = TypeOf(value);
}

void TQVMapGeoJsonParser::EndElement()
{
    if (Fitems.empty())
        return;
    const qsizetype index = qsizetype(Fitems.size()) - 1;
    // The view stays valid after the pop because it points into the parsed text.
    const QStringView name = Fitems.back();
    Fitems.pop_back();
    if (FPropertiesAt >= 0) {
        if (index == FPropertiesAt)
            FPropertiesAt = -1;
        return;
    }
    if (FCoordinatesAt >= 0) {
        // Closing "coordinates" records its range on the innermost frame. Closing an inner array
        // ends its position, so the next value opens another.
        if (index == FCoordinatesAt) {
            TFrame& frame = Top();
            frame.HasCoordinates = true;
            frame.PosBegin = FCoordinatesBegin;
            frame.PosEnd = FPositions.size();
            FCoordinatesAt = -1;
            FArrayDepth = 0;
        } else if (name.isNull()) {
            --FArrayDepth;
            FPositionOpen = false;
        }
        return;
    }
    // Names and arrays outside properties and coordinates only need to close a box.
    if (index == FBboxAt)
        FBboxAt = -1;
}

void TQVMapGeoJsonParser::StartObject()
{
    // Objects inside properties, coordinates or a box are values, not frames.
    if (FPropertiesAt >= 0 || FCoordinatesAt >= 0 || FBboxAt >= 0)
        return;
    // A frame is added only when every existing one is open. Otherwise, the closed frame at this
    // depth is reused.
    if (FFrameCount == FFrames.size())
        FFrames.emplace_back();
    TFrame& frame = FFrames[FFrameCount++];
    frame.Depth = qsizetype(Fitems.size());
    frame.Type = gjoNone;
    frame.HasCoordinates = false;
    frame.PosBegin = frame.PosEnd = 0;
    // Marks how far FPositions and FShapePoints reached before this object, so a feature can drop
    // what was read inside it.
    frame.PositionMark = FPositions.size();
    frame.PointMark = FShapePoints.size();
    frame.Bbox.clear();
    frame.HasProperties = false;
    frame.Properties.resize(0);
    frame.PropertyValues.clear();
    frame.PolygonTyped = false;
    frame.Shapes.clear();
}

void TQVMapGeoJsonParser::EndObject()
{
    // Braces inside properties, coordinates or a box made no frame, so they close none.
    if (FPropertiesAt >= 0 || FCoordinatesAt >= 0 || FBboxAt >= 0 || FFrameCount == 0)
        return;
    FinishFrame();
}

void TQVMapGeoJsonParser::FinishFrame()
{
    TFrame& frame = Top();
    BuildShapes(frame);
    // Only a feature collection's box is written, to "[map]". For example, [1,2,3,4] adds a break
    // and then "bbox=1,2,3,4".
    if (frame.Type == gjoFeatureCollection && !frame.Bbox.empty()) {
        QString box = QVLineBreak + QStringLiteral("bbox=");
        for (size_t i = 0; i < frame.Bbox.size(); ++i) {
            if (i > 0)
                box += QLatin1Char(',');
            box += frame.Bbox[i];
        }
        FMap.Append(box);
    }
    // A feature (or the outermost object) writes the shapes of its
    // geometries with its own properties; any other object hands them up.
    if (frame.Type == gjoFeature || frame.HasProperties || FFrameCount == 1) {
        WriteFeature(frame);
        // Everything read since this object began is written or unused.
        FPositions.resize(frame.PositionMark);
        FShapePoints.resize(frame.PointMark);
        --FFrameCount;
        return;
    }
    // FFrameCount is at least 2 here, so the parent exists.
    TFrame& parent = FFrames[FFrameCount - 2];
    // The polygon mark travels up with the shapes, so a feature sees polygons from any nested
    // geometry.
    parent.PolygonTyped = parent.PolygonTyped || frame.PolygonTyped;
    parent.Shapes.insert(parent.Shapes.end(), frame.Shapes.begin(), frame.Shapes.end());
    --FFrameCount;
}

void TQVMapGeoJsonParser::BuildShapes(TFrame& frame)
{
    const TGeoJSONObject type = frame.Type;
    // Set before the coordinates are checked, so a polygon without positions still counts for
    // circles and rectangles.
    if (type == gjoPolygon || type == gjoMultiPolygon)
        frame.PolygonTyped = true;
    const int32_t depth = PositionDepth(type);
    if (!frame.HasCoordinates || depth == 0)
        return;
    // Nothing is added to FPositions while shapes are built, so this pointer stays valid. Only
    // FShapePoints grows.
    const TPosition* positions = FPositions.data();
    const auto valid = [depth, positions](size_t i) {
        const TPosition& p = positions[i];
        return p.Depth == depth && p.Count >= 2 && p.Numbers;
    };
    const size_t from = frame.PosBegin, to = frame.PosEnd;

    // A Point makes at most one marker, from its first valid position. A MultiPoint makes one
    // marker for each valid position.
    if (type == gjoPoint || type == gjoMultiPoint) {
        for (size_t i = from; i < to; ++i) {
            if (!valid(i))
                continue;
            FShapePoints.push_back(i);
            frame.Shapes.push_back({ skMarker, FShapePoints.size() - 1, FShapePoints.size() });
            if (type == gjoPoint)
                break;
        }
        return;
    }

    // The end of the group of positions that begins at first: a group runs
    // until the next position opening a new part (or ring).
    const auto groupEnd = [positions](size_t first, size_t end, bool byRing) {
        // Starts one past first, so the first position always belongs to its own group even when
        // it opens a part.
        size_t i = first + 1;
        while (i < end && !(byRing ? positions[i].NewRing : positions[i].NewPart))
            ++i;
        return i;
    };
    const auto addValid = [&](size_t first, size_t end) {
        for (size_t i = first; i < end; ++i) {
            if (valid(i))
                FShapePoints.push_back(i);
        }
    };
    const auto addLine = [&](size_t first, size_t end) {
        // A line with no valid position makes no shape.
        const size_t begin = FShapePoints.size();
        addValid(first, end);
        if (FShapePoints.size() > begin)
            frame.Shapes.push_back({ skLine, begin, FShapePoints.size() });
    };
    // A polygon from its rings: the first one with a valid position is the
    // outer ring; each later one is spliced in through the first outer point.
    const auto addPolygon = [&](size_t first, size_t end, bool ringsByRing) {
        const size_t begin = FShapePoints.size();
        // Example: outer ring A B C and inner ring D E give A D E D A A B C. The inner rings come
        // first, each entered from A and closed back to A, followed by the outer ring.
        size_t outerFrom = 0, outerTo = 0, outerFront = 0;
        bool hasOuter = false;
        for (size_t i = first; i < end;) {
            const size_t ringEnd = groupEnd(i, end, ringsByRing);
            size_t front = i;
            while (front < ringEnd && !valid(front))
                ++front;
            if (front < ringEnd) {
                if (!hasOuter) {
                    hasOuter = true;
                    outerFrom = i;
                    outerTo = ringEnd;
                    outerFront = front;
                } else {
                    FShapePoints.push_back(outerFront);
                    addValid(front, ringEnd);
                    FShapePoints.push_back(front);
                    FShapePoints.push_back(outerFront);
                }
            }
            i = ringEnd;
        }
        // A polygon with no valid ring makes no shape.
        if (!hasOuter)
            return;
        addValid(outerFrom, outerTo);
        frame.Shapes.push_back({ skPolygon, begin, FShapePoints.size() });
    };

    // A Polygon's rings are its depth-2 arrays, so they are grouped by part. A MultiPolygon groups
    // its polygons by part and the rings inside each by ring.
    switch (type) {
    case gjoLineString:
        addLine(from, to);
        break;
    case gjoMultiLineString:
        for (size_t i = from; i < to;) {
            const size_t end = groupEnd(i, to, false);
            addLine(i, end);
            i = end;
        }
        break;
    case gjoPolygon:
        addPolygon(from, to, false);
        break;
    case gjoMultiPolygon:
        for (size_t i = from; i < to;) {
            const size_t end = groupEnd(i, to, false);
            addPolygon(i, end, true);
            i = end;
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
    // Any polygon in the feature allows the circle or rectangle test; the test is not applied
    // otherwise.
    bool hasPolygon = frame.PolygonTyped;
    for (const TShape& s : frame.Shapes)
        hasPolygon = hasPolygon || s.Kind == skPolygon;
    if (hasPolygon) {
        const std::vector<QStringView>& values = frame.PropertyValues;
        // The first pass looks for an exact value. Only if none is found does the second pass look
        // for "=circle" or "=rect" inside a value.
        for (size_t i = 0; i < values.size() && special == kNone; ++i) {
            if (values[i] == QLatin1StringView("circle") || values[i] == QLatin1StringView("rect")) {
                special = values[i] == QLatin1StringView("circle") ? kCircle : kRect;
                specialText = EscapedFrom(values, qsizetype(i) + 1);
            }
        }
        for (size_t i = 0; i < values.size() && special == kNone; ++i) {
            const bool circle = values[i].contains(QLatin1StringView("=circle"));
            if (circle || values[i].contains(QLatin1StringView("=rect"))) {
                special = circle ? kCircle : kRect;
                specialText = EscapedFrom(values, 0);
            }
        }
    }
    // The whole properties text, escaped as one value, ends every record of this feature.
    const QString desc = QStringLiteral(";desc=") + QVEscapeValue(frame.Properties);
    const QLatin1StringView linePrefix("visible=true;latlng=");
    const TPosition* positions = FPositions.data();
    const size_t* points = FShapePoints.data();
    for (const TShape& s : frame.Shapes) {
        // A circle or rectangle replaces only the polygons: the feature's lines and markers are
        // still written.
        if (s.Kind == skPolygon && special != kNone)
            continue;
        if (s.Kind == skMarker) {
            // lng=X;lat=Y;visible=true;
            const TPosition& p = positions[points[s.Begin]];
            const QLatin1StringView lng("lng="), lat(";lat="), tail(";visible=true;");
            // The exact length is taken in one call, and the writes below fill it completely.
            QChar* d = FMarkers.Room(
                QVLineBreak.size() + lng.size() + p.Lng.size() + lat.size() + p.Lat.size() + tail.size() + desc.size());
            d = Put(d, QVLineBreak);
            d = Put(d, lng);
            d = Put(d, p.Lng);
            d = Put(d, lat);
            d = Put(d, p.Lat);
            d = Put(d, tail);
            Put(d, desc);
            continue;
        }
        // visible=true;latlng=lat,lng,lat,lng...: the record's length first,
        // then its characters straight into the section.
        qsizetype length = QVLineBreak.size() + linePrefix.size() + desc.size() - 1;
        for (size_t i = s.Begin; i < s.End; ++i)
            length += positions[points[i]].Lat.size() + positions[points[i]].Lng.size() + 2;
        // Shapes always hold at least one point, so the −1 above cannot exceed the room written.
        QChar* d = (s.Kind == skLine ? FPolylines : FPolygones).Room(length);
        d = Put(d, QVLineBreak);
        d = Put(d, linePrefix);
        for (size_t i = s.Begin; i < s.End; ++i) {
            const TPosition& p = positions[points[i]];
            if (i > s.Begin)
                *d++ = QLatin1Char(',');
            d = Put(d, p.Lat);
            *d++ = QLatin1Char(',');
            d = Put(d, p.Lng);
        }
        Put(d, desc);
    }
    // One circle or rectangle record per feature, written after all its shapes.
    if (special == kCircle)
        FCircles.Append(QVLineBreak + specialText);
    else if (special == kRect)
        FRectangles.Append(QVLineBreak + specialText);
}

QString GeoJSONStrToQVMap(const QString& text, const std::atomic<bool>* abort)
{
    TQVMapGeoJsonParser parser;
    parser.setAbortFlag(abort);
    QString result = parser.Convert(text);
    // A raised flag empties the result even when the parse had already finished.
    if (abort && abort->load())
        result.clear();
    return result;
}
