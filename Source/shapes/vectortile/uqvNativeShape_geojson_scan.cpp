// The scanner of vector-tile GeoJSON: features, tags and coordinates read by
// one forward pass over each feature, without a JSON tree. Its tokens
// (blanks, strings, escapes, numbers, skipped values) are read by the JSON
// lexer of the formats layer (qvtJSON.h).
#include "uqvNativeShape_geojson_scan.h"
#include "qvtJSON.h"

#include <cmath>
#include <string>
#include <string_view>

namespace {

// A member's key is exactly name (lengths first: most keys differ there).
bool IsKey(QStringView key, QStringView name)
{
    if (key.size() != name.size())
        return false;
    for (qsizetype i = 0; i < key.size(); ++i)
        if (key[i] != name[i])
            return false;
    return true;
}

// The type's text, shared for the six geometry types (no copy per feature).
QString GeoTypeText(std::u16string_view type)
{
    static const QString known[] = { QStringLiteral("Point"), QStringLiteral("LineString"), QStringLiteral("Polygon"),
        QStringLiteral("MultiPoint"), QStringLiteral("MultiLineString"), QStringLiteral("MultiPolygon") };
    const QStringView view(type.data(), qsizetype(type.size()));
    for (const QString& name : known)
        if (view == name)
            return name;
    return view.toString();
}

// The scanner reads positions in the text; the lexer reads pointers.
QV_JSON_LEX_INLINE const char16_t* At(QStringView s, qsizetype pos) { return s.utf16() + pos; }
QV_JSON_LEX_INLINE qsizetype PosOf(QStringView s, const char16_t* p) { return p - s.utf16(); }

QV_JSON_LEX_INLINE qsizetype SkipBlanks(QStringView s, qsizetype pos, qsizetype end)
{
    return PosOf(s, SkipJSONBlanks(At(s, pos), At(s, end)));
}

QV_JSON_LEX_INLINE qsizetype SkipString(QStringView s, qsizetype pos, qsizetype end)
{
    return PosOf(s, SkipJSONString(At(s, pos), At(s, end)));
}

qsizetype SkipValue(QStringView s, qsizetype pos, qsizetype end)
{
    return PosOf(s, SkipJSONValue(At(s, pos), At(s, end)));
}

// Appends the unescaped contents of the string whose opening quote is at
// pos to out; line breaks become blanks (a property line is one line).
// Returns the position past the closing quote (end when there is none).
qsizetype AppendString(QStringView s, qsizetype pos, qsizetype end, std::u16string& out)
{
    const char16_t* last = At(s, end);
    // Up to the first "\u" escape the first quote closes the string; the
    // escape takes four characters with it whatever they are, so from there
    // the lexer's closing quote bounds the text (found then, once: most
    // strings have none).
    const char16_t* bound = last;
    bool closeKnown = false;
    const char16_t* p = At(s, pos + 1);
    while (p < bound) {
        const char16_t c = *p;
        if (c == u'"' && !closeKnown)
            return PosOf(s, p) + 1;
        if (c != u'\\') {
            out.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
            ++p;
            continue;
        }
        if (p + 1 >= bound)
            break;
        const char16_t e = p[1];
        switch (e) {
        case u'n':
        case u'r':
        case u't':
            out.push_back(u' ');
            p += 2;
            break;
        case u'b':
        case u'f':
            p += 2;
            break;
        case u'u': {
            if (!closeKnown) {
                bound = JSONStringClose(At(s, pos), last);
                closeKnown = true;
            }
            char32_t code;
            p = ReadJSONUnicodeEscape(p, bound, code);
            // A broken escape is dropped, the text goes on; an escaped line
            // break is a blank too.
            if (code != NoJSONCode)
                AppendUTF16(code == u'\r' || code == u'\n' ? char32_t(u' ') : code, out);
            break;
        }
        default:
            // \" \\ \/ and any other escaped character stand for themselves.
            out.push_back(e == u'\r' || e == u'\n' ? u' ' : e);
            p += 2;
            break;
        }
    }
    return closeKnown && bound < last ? PosOf(s, bound) + 1 : end;
}

// Calls visit(key, valueStart) for each member of the object whose '{' is
// at pos, up to its closing brace or end; visit reads or skips the value and
// returns the position past it. Returns the position past the object.
template <class Visit> qsizetype ForEachMember(QStringView s, qsizetype pos, qsizetype end, Visit&& visit)
{
    ++pos;
    while (pos < end) {
        pos = SkipBlanks(s, pos, end);
        if (pos >= end)
            break;
        const char16_t c = s[pos].unicode();
        if (c == u'}')
            return pos + 1;
        if (c == u',') {
            ++pos;
            continue;
        }
        if (c != u'"') {
            pos = SkipValue(s, pos, end);
            continue;
        }
        const qsizetype keyStart = pos + 1;
        qsizetype after = SkipString(s, pos, end);
        const QStringView key = s.mid(keyStart, std::max<qsizetype>(0, after - 1 - keyStart));
        pos = SkipBlanks(s, after, end);
        if (pos >= end || s[pos] != u':')
            continue; // a string that is not a key
        pos = SkipBlanks(s, pos + 1, end);
        if (pos >= end)
            break;
        pos = std::max(pos + 1, visit(key, pos));
    }
    return end;
}

// The next "features" member from `from` whose value is an array: the
// position of its '[', or -1.
qsizetype FindFeatures(QStringView s, qsizetype from)
{
    static const QString name = QStringLiteral("\"features\"");
    const qsizetype end = s.size();
    while (true) {
        const qsizetype at = s.indexOf(name, from);
        if (at < 0)
            return -1;
        qsizetype pos = SkipBlanks(s, at + name.size(), end);
        if (pos < end && s[pos] == u':') {
            pos = SkipBlanks(s, pos + 1, end);
            if (pos < end && s[pos] == u'[')
                return pos;
        }
        from = at + 1;
    }
}

// Reads the number whose characters start at pos; returns the position past
// them. ok: they make a finite number.
qsizetype ScanNumber(QStringView s, qsizetype pos, qsizetype end, double& value, bool& ok)
{
    return PosOf(s, ReadJSONNumber(At(s, pos), At(s, end), value, ok));
}

} // namespace

// ---------------------------------------------------------------------------

std::vector<double> TGeoJSONFeature::PartLatLngs(int32_t part) const
{
    if (part < 0 || part >= PartCount())
        return {};
    const size_t from = size_t(PartStarts[size_t(part)]) * 2;
    const size_t to = part + 1 < PartCount() ? size_t(PartStarts[size_t(part) + 1]) * 2 : LatLngs.size();
    return std::vector<double>(LatLngs.begin() + qsizetype(from), LatLngs.begin() + qsizetype(to));
}

QStringView TGeoJSONFeature::TagKey(int32_t index) const
{
    const TTagSpan& span = FTags.at(size_t(index));
    return QStringView(Properties).mid(span.Key, span.KeyLength);
}

QStringView TGeoJSONFeature::TagValue(int32_t index) const
{
    const TTagSpan& span = FTags.at(size_t(index));
    return QStringView(Properties).mid(span.Value, span.ValueLength);
}

QStringView TGeoJSONFeature::TagView(QStringView key) const
{
    const QStringView text(Properties);
    for (const TTagSpan& span : FTags)
        if (span.KeyLength == key.size() && text.mid(span.Key, span.KeyLength).compare(key, Qt::CaseInsensitive) == 0)
            return text.mid(span.Value, span.ValueLength);
    return {};
}

// The lists and the text keep their room for the next feature (the type
// and the lines are shared texts, made anew).
void TGeoJSONFeature::Clear()
{
    GeoType.clear();
    Kind = TGeoJSONShapeKind::None;
    LatLngs.clear();
    PartStarts.clear();
    FTags.clear();
    Properties.clear();
    Text.truncate(0);
    LabelKind = false;
    Label = false;
    HasGeometry = false;
}

QStringList DefaultGeoJSONAddresses()
{
    return { QStringLiteral("address"), QStringLiteral("hamlet"), QStringLiteral("locality"), QStringLiteral("village"),
        QStringLiteral("suburb"), QStringLiteral("town") };
}

TGeoJSONShapeKind GeoJSONShapeKind(QStringView geoType)
{
    const qsizetype at = geoType.startsWith(u'M') ? 8 : 3;
    if (geoType.size() <= at)
        return TGeoJSONShapeKind::None;
    switch (geoType[at].unicode()) {
    case u'e':
        return TGeoJSONShapeKind::Line;
    case u'y':
        return TGeoJSONShapeKind::Polygon;
    case u'n':
        return TGeoJSONShapeKind::Point;
    default:
        return TGeoJSONShapeKind::None;
    }
}

TGeoJSONScanner::TGeoJSONScanner(QStringView text, QStringList addresses)
    : FText(text)
    , FAddresses(std::move(addresses))
{
}

bool TGeoJSONScanner::Start()
{
    FStarted = true;
    const qsizetype at = FindFeatures(FText, FPos);
    if (at < 0) {
        FDone = true;
        return false;
    }
    FPos = at + 1;
    return true;
}

bool TGeoJSONScanner::Next(TGeoJSONFeature& feature)
{
    feature.Clear();
    if (!FStarted && !Start())
        return false;
    const qsizetype end = FText.size();
    while (!FDone) {
        FPos = SkipBlanks(FText, FPos, end);
        if (FPos >= end || FText[FPos] == u']') {
            // A tile holds one collection per layer: on to the next one.
            if (!Start())
                break;
            continue;
        }
        if (FText[FPos] == u',') {
            ++FPos;
            continue;
        }
        if (FText[FPos] != u'{') {
            FPos = SkipValue(FText, FPos, end); // not a feature object
            continue;
        }
        // The feature's members, each read where it stands; the feature's
        // extent bounds every search, so a member missing here is never taken
        // from the next feature.
        bool tags = false, geometry = false;
        FPos = ForEachMember(FText, FPos, end, [&](QStringView key, qsizetype value) {
            const char16_t first = FText[value].unicode();
            if (!tags && first == u'{' && IsKey(key, u"properties")) {
                tags = true;
                return ReadTags(value, end, feature);
            }
            if (!geometry && first == u'{' && IsKey(key, u"geometry")) {
                geometry = true;
                return ReadGeometry(value, end, feature);
            }
            return SkipValue(FText, value, end);
        });
        ReadText(feature);
        return true;
    }
    return false;
}

qsizetype TGeoJSONScanner::ReadTags(qsizetype pos, qsizetype end, TGeoJSONFeature& feature)
{
    static const std::u16string_view namePrefix = u"name:";
    // The lines are built in a buffer that keeps its room from feature to
    // feature, then copied once.
    std::u16string& out = FBuffer;
    out.clear();
    const qsizetype after = ForEachMember(FText, pos, end, [&](QStringView rawKey, qsizetype value) {
        if (!feature.FTags.empty())
            out += u"\r\n";
        TGeoJSONFeature::TTagSpan span {};
        // The key again, unescaped, from its opening quote.
        span.Key = qsizetype(out.size());
        AppendString(FText, rawKey.data() - FText.data() - 1, end, out);
        span.KeyLength = qsizetype(out.size()) - span.Key;
        // ':' separates key and value in a property line.
        if (std::u16string_view(out).substr(size_t(span.Key)).starts_with(namePrefix))
            out[size_t(span.Key) + 4] = u'_';
        out.push_back(u':');
        span.Value = qsizetype(out.size());
        qsizetype valueEnd = value;
        if (FText[value] == u'"') {
            valueEnd = AppendString(FText, value, end, out);
        } else {
            valueEnd = SkipValue(FText, value, end);
            for (qsizetype i = value; i < valueEnd; ++i) {
                const char16_t c = FText[i].unicode();
                out.push_back(c == u'\r' || c == u'\n' ? u' ' : c);
            }
        }
        span.ValueLength = qsizetype(out.size()) - span.Value;
        feature.FTags.push_back(span);
        return valueEnd;
    });
    feature.Properties = QString::fromUtf16(out.data(), qsizetype(out.size()));
    return after;
}

void TGeoJSONScanner::ReadText(TGeoJSONFeature& feature) const
{
    const QStringView kind = feature.TagView(u"kind");
    QStringView textKey = u"name";
    if (kind == u"address") {
        textKey = u"addr_housenumber";
        feature.LabelKind = true;
    } else if (kind == u"subway" || kind == u"train") {
        textKey = u"route_name";
    } else {
        feature.LabelKind = false;
        for (const QString& address : FAddresses)
            if (kind.compare(address, Qt::CaseInsensitive) == 0)
                feature.LabelKind = true;
    }
    feature.Label = feature.LabelKind || feature.TagView(u"label_placement") == u"yes";
    feature.Text.append(feature.TagView(textKey));
}

qsizetype TGeoJSONScanner::ReadGeometry(qsizetype pos, qsizetype end, TGeoJSONFeature& feature)
{
    bool coordinates = false;
    const qsizetype after = ForEachMember(FText, pos, end, [&](QStringView key, qsizetype value) {
        const char16_t first = FText[value].unicode();
        if (first == u'"' && IsKey(key, u"type") && feature.GeoType.isEmpty()) {
            FBuffer.clear();
            const qsizetype after = AppendString(FText, value, end, FBuffer);
            feature.GeoType = GeoTypeText(FBuffer);
            return after;
        }
        if (first == u'[' && IsKey(key, u"coordinates") && !coordinates) {
            coordinates = true;
            return ReadCoordinates(value, end, feature);
        }
        return SkipValue(FText, value, end);
    });
    feature.HasGeometry = coordinates && !feature.GeoType.isEmpty();
    if (feature.HasGeometry) {
        feature.Kind = GeoJSONShapeKind(feature.GeoType);
    } else {
        feature.LatLngs.clear();
        feature.PartStarts.clear();
    }
    return after;
}

/* One pass over the nested arrays. An array holding numbers is a position
   (longitude, latitude, and an altitude that is not kept); an array holding
   positions is a part. Arrays nested deeper than any geometry needs are
   counted but hold nothing. */
qsizetype TGeoJSONScanner::ReadCoordinates(qsizetype pos, qsizetype end, TGeoJSONFeature& feature) const
{
    struct TFrame {
        int32_t Numbers = 0;
        bool Valid = true;
        bool PartStarted = false;
        double Values[2] = { 0, 0 };
    };
    constexpr int32_t MaxFrames = 8;
    TFrame frames[MaxFrames];
    int32_t depth = 0; // open arrays, also those past MaxFrames
    auto addPosition = [&](const TFrame& position) {
        if (position.Numbers < 2 || !position.Valid)
            return;
        const double lng = position.Values[0];
        const double lat = position.Values[1];
        if (std::fabs(lat) > 90 || std::fabs(lng) > 360)
            return;
        TFrame* parent = depth >= 1 && depth <= MaxFrames ? &frames[depth - 1] : nullptr;
        if (!parent || !parent->PartStarted) {
            feature.PartStarts.push_back(feature.PositionCount());
            if (parent)
                parent->PartStarted = true;
        }
        feature.LatLngs.push_back(lat);
        feature.LatLngs.push_back(lng);
    };
    while (pos < end) {
        const char16_t c = FText[pos].unicode();
        // Numbers and commas first: they are most of the text.
        if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'.' || c == u'+') {
            double value = 0;
            bool ok = false;
            pos = ScanNumber(FText, pos, end, value, ok);
            if (depth >= 1 && depth <= MaxFrames) {
                TFrame& frame = frames[depth - 1];
                if (frame.Numbers < 2) {
                    frame.Values[frame.Numbers] = value;
                    frame.Valid = frame.Valid && ok;
                }
                ++frame.Numbers;
            }
        } else if (c == u',') {
            ++pos;
        } else if (c == u'[') {
            if (depth < MaxFrames)
                frames[depth] = TFrame();
            ++depth;
            ++pos;
        } else if (c == u']') {
            --depth;
            if (depth < MaxFrames && frames[depth].Numbers > 0)
                addPosition(frames[depth]);
            ++pos;
            if (depth <= 0)
                return pos;
        } else if (c == u'"') {
            pos = SkipString(FText, pos, end);
        } else if (c == u'{' || c == u'}') {
            return pos; // not coordinates any more
        } else {
            // Blanks, and an exponent letter out of place, which makes
            // its position unreadable.
            if ((c == u'e' || c == u'E') && depth >= 1 && depth <= MaxFrames)
                frames[depth - 1].Valid = false;
            ++pos;
        }
    }
    return end;
}

std::vector<TGeoJSONFeature> ScanGeoJSONFeatures(QStringView text)
{
    std::vector<TGeoJSONFeature> features;
    TGeoJSONScanner scanner(text);
    TGeoJSONFeature feature;
    while (scanner.Next(feature))
        features.push_back(feature);
    return features;
}
