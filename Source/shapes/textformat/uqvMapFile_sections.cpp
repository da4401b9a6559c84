// Section framing: writing a group's sections, the "[groupes]" and "[map]"
// sections and the whole-map text; reading them through the section index
// of TQVMapDataFile.
#include "uqvMapFile.h"

#include "qvLog.h"

#include <algorithm>
#include <cstring>
#include <utility>

// The section names, written between brackets after a group's prefix, so a group's pois section
// reads as "[roads.pois]" for prefix "roads." and as "[pois]" for an empty prefix.
const QString QV_SECTION_POIS = QStringLiteral("pois");
const QString QV_SECTION_MARKERS = QStringLiteral("markers");
const QString QV_SECTION_LINES = QStringLiteral("polylines");
const QString QV_SECTION_POLYGONS = QStringLiteral("polygones");
const QString QV_SECTION_INFOWINDOWS = QStringLiteral("infowindows");
const QString QV_SECTION_LABELS = QStringLiteral("labels");
const QString QV_SECTION_GROUPS = QStringLiteral("groupes");
const QString QV_SECTION_MAP = QStringLiteral("map");
// Text that may stand before the first header on the first line; HeaderName passes over it there
// and nowhere else.
const QString QV_GENERIC_MARKER = QStringLiteral("#GENERIC#");

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Blanks and line breaks at both ends removed (what "trimmed" means here).
QString TrimText(const QString& text) { return text.trimmed(); }

} // namespace

// An empty group name gives an empty prefix, so that group's sections carry bare names; any other
// name is escaped and ended by a dot, which SectionHeader puts before the section name.
QString GroupSectionPrefix(const QString& groupName)
{
    if (groupName.isEmpty())
        return {};
    return MapFileEscape(groupName) + QLatin1Char('.');
}

// For example, prefix "roads." and section "pois" give "[roads.pois]"; an empty prefix gives
// "[pois]".
QString SectionHeader(const QString& prefix, const QString& section)
{
    return QLatin1Char('[') + prefix + section + QLatin1Char(']');
}

namespace {
// Appends a section's header, CR LF and its trimmed records (nothing for
// empty records), after CR LF when the text holds a section already.
void AppendSection(QString& text, const QString& prefix, const QString& section, QStringView body)
{
    // An empty body writes no header at all, so a group without polylines leaves no polylines
    // section behind.
    if (body.isEmpty())
        return;
    // The CR LF goes between sections only, so the text never starts with one.
    if (!text.isEmpty())
        text += CrLf;
    text += QLatin1Char('[');
    text += prefix;
    text += section;
    text += QLatin1Char(']');
    text += CrLf;
    text += body;
}
} // namespace

// Writes the five kinds in a fixed order, each through AppendSection, and gives an empty text when
// every body is blank after trimming.
QString GroupSectionsText(const QString& prefix, const TQVGroupRecords& records)
{
    // The records trimmed where they lie and copied once, into a text
    // sized for all of them.
    const std::pair<const QString*, QStringView> sections[] = {
        { &QV_SECTION_POIS, QStringView(records.Pois).trimmed() },
        { &QV_SECTION_MARKERS, QStringView(records.Markers).trimmed() },
        { &QV_SECTION_LINES, QStringView(records.Lines).trimmed() },
        { &QV_SECTION_POLYGONS, QStringView(records.Polygons).trimmed() },
        { &QV_SECTION_INFOWINDOWS, QStringView(records.InfoWindows).trimmed() },
    };
    qsizetype size = 0;
    for (const auto& [name, body] : sections)
        if (!body.isEmpty())
            size += body.size() + name->size() + prefix.size() + 6;
    // Nothing to write: no allocation is made.
    if (size == 0)
        return {};
    QString result;
    result.reserve(size);
    for (const auto& [name, body] : sections)
        AppendSection(result, prefix, *name, body);
    return result;
}

QString GroupInfoLine(const TQVGroupInfo& info)
{
    return QStringLiteral("name=") + MapFileEscape(info.Name) + QStringLiteral(";minzoom=")
        + QString::number(info.MinZoom) + QStringLiteral(";maxzoom=") + QString::number(info.MaxZoom)
        + QStringLiteral(";clickable=") + BoolToText(info.Clickable) + QStringLiteral(";zindex=")
        + QString::number(info.ZIndex);
}

// The parser is reused from line to line; setText replaces its text each time. A missing key takes
// its default: minzoom 2, maxzoom 25, clickable true, zindex 0.
TQVGroupInfo ReadGroupInfoLine(TQVParamParser& parser, const QString& line)
{
    parser.setText(line);
    TQVGroupInfo info;
    info.Name = parser.ToStr("name"_key);
    info.MinZoom = parser.ToInt("minzoom"_key, 2);
    info.MaxZoom = parser.ToInt("maxzoom"_key, 25);
    info.Clickable = parser.ToBool("clickable"_key, true);
    info.ZIndex = parser.ToInt("zindex"_key, 0);
    return info;
}

// Each group's sections come after a CR LF, so the text starts with one; then the "[groupes]"
// header, then one info line per group, in the groups' order, each ended by CR LF. Two groups give
// CR LF, S1, CR LF, S2, CR LF, "[groupes]", CR LF, I1, CR LF, I2, CR LF; no groups give only the
// header between CR LFs.
QString WholeMapText(const std::vector<TQVGroupText>& groups)
{
    QString sections;
    QString lines;
    for (const TQVGroupText& group : groups) {
        sections += CrLf + group.Sections;
        lines += GroupInfoLine(group.Info) + CrLf;
    }
    return sections + CrLf + SectionHeader(QString(), QV_SECTION_GROUPS) + CrLf + lines;
}

// Six lines after the header, joined by CR LF, with no CR LF after the tileserver line.
QString MapSectionText(const TQVMapView& view)
{
    return SectionHeader(QString(), QV_SECTION_MAP) + CrLf + QStringLiteral("draggable=") + BoolToText(view.Draggable)
        + CrLf + QStringLiteral("latitude=") + FloatToStrDot(view.Latitude) + CrLf + QStringLiteral("longitude=")
        + FloatToStrDot(view.Longitude) + CrLf + QStringLiteral("zoom=") + QString::number(view.Zoom) + CrLf
        + QStringLiteral("zoomscale=") + QString::number(view.ZoomScale) + CrLf + QStringLiteral("tileserver=")
        + TileServerToString(view.TileServer);
}

// ---------------------------------------------------------------------------
// TQVMapDataFile

TQVMapDataFile::TQVMapDataFile(const QString& text, bool afterGenericMarker) { setText(text, afterGenericMarker); }

// Trims the line, drops the generic marker only when firstLine is set, and takes what lies between
// the brackets without trimming it again: "#GENERIC# [map]" on the first line gives "map", "[ map
// ]" gives " map ", and "[]" is too short to count.
bool TQVMapDataFile::HeaderName(const QString& line, bool firstLine, QString& name)
{
    QStringView view = QStringView(line).trimmed();
    if (firstLine && view.startsWith(QV_GENERIC_MARKER))
        view = view.mid(QV_GENERIC_MARKER.size()).trimmed();
    if (view.size() < 3 || view.front() != QLatin1Char('[') || view.back() != QLatin1Char(']'))
        return false;
    name = view.mid(1, view.size() - 2).toString();
    return true;
}

// CR, LF and CR LF each end one line; a final line without an end is kept, and an end at the very
// end adds no empty line. "a\r\n\nb" gives "a", "", "b"; an empty text gives no lines.
QStringList SplitMapFileLines(const QString& text)
{
    QStringList lines;
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start));
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

// Resets the state of both modes, then splits FText the way SplitMapFileLines does, keeping only
// each line's start, length in UTF-16 units and whether CR LF ended it.
void TQVMapDataFile::setText(const QString& text, bool afterGenericMarker)
{
    FLines.clear();
    FDecoded.clear();
    FBytes.clear();
    FUtf8 = {};
    FIsUtf8 = false;
    FText = text;
    // Offsets are taken in the member copy, which LineView later slices, not in the argument.
    const QChar* data = FText.constData();
    const qsizetype n = FText.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = data[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        const bool crLf = c == QLatin1Char('\r') && i + 1 < n && data[i + 1] == QLatin1Char('\n');
        FLines.push_back({ start, i - start, crLf });
        if (crLf)
            ++i;
        start = i + 1;
    }
    if (start < n)
        FLines.push_back({ start, n - start, false });
    IndexHeaders(afterGenericMarker);
}

// Same line table as setText, but its starts and lengths count bytes of FUtf8, measured after the
// leading mark is dropped.
void TQVMapDataFile::setUtf8(const QByteArray& bytes, QByteArrayView text, bool afterGenericMarker)
{
    FLines.clear();
    FDecoded.clear();
    FText.clear();
    FBytes = bytes;
    FUtf8 = text;
    FIsUtf8 = true;
    // A mark at the start of the text is dropped, as decoding it whole does.
    if (FUtf8.startsWith("\xEF\xBB\xBF"))
        FUtf8 = FUtf8.sliced(3);
    const char* data = FUtf8.data();
    const qsizetype n = FUtf8.size();
    TQVUtf8LineEnds ends(FUtf8);
    qsizetype start = 0;
    while (start < n) {
        const qsizetype end = ends.Next(start);
        // An end equal to n means no CR or LF is left; the rest is added below as the last line.
        if (end == n)
            break;
        const bool crLf = data[end] == '\r' && end + 1 < n && data[end + 1] == '\n';
        FLines.push_back({ start, end - start, crLf });
        // Skips one byte for CR or LF and two for CR LF, so a CR LF never yields an empty line
        // between them.
        start = end + (crLf ? 2 : 1);
    }
    if (start < n)
        FLines.push_back({ start, n - start, false });
    IndexHeaders(afterGenericMarker);
}

void TQVMapDataFile::IndexHeaders(bool afterGenericMarker)
{
    FHeaders.clear();
    const int32_t count = Count();
    std::vector<bool> isHeader(size_t(count), false);
    QString name;
    QString decoded;
    for (int32_t i = 0; i < count; ++i) {
        // A header holds a '[' at its start, after blanks or after the
        // generic marker; any other line is passed over without a copy.
        // After a marker before the text, the first line has had its
        // marker: a second one there is no longer dropped.
        const bool firstLine = i == 0 && !afterGenericMarker;
        QStringView line;
        if (FIsUtf8) {
            // Only a line whose first character past its blanks is '[', the
            // generic marker's '#' or one beyond ASCII (perhaps another
            // blank) is decoded and read as a text's line is.
            const QByteArrayView bytes = LineBytes(i);
            // Skips blanks, that is space and tab through CR, to reach the first byte that decides
            // whether decoding is needed.
            const auto first = std::find_if(
                bytes.begin(), bytes.end(), [](char c) { return c != ' ' && (uchar(c) < '\t' || uchar(c) > '\r'); });
            // A blank line, or one starting with ASCII other than '[' (or '#' on the first line),
            // can't be a header; it is dropped without decoding.
            if (first == bytes.end() || (*first != '[' && uchar(*first) < 0x80 && !(firstLine && *first == '#')))
                continue;
            // One buffer is reused for every decoded line; line views it only until the next pass.
            decoded = MapFileDecodeUtf8(bytes);
            line = decoded;
        } else {
            line = LineView(i);
        }
        line = line.trimmed();
        if (line.isEmpty() || (line.front() != QLatin1Char('[') && !(firstLine && line.startsWith(QV_GENERIC_MARKER))))
            continue;
        if (HeaderName(line.toString(), firstLine, name)) {
            FHeaders[name].push_back(i);
            isHeader[size_t(i)] = true;
        }
    }
    // Filled from the end so that each line sees the nearest header below it in one pass.
    FNextHeader.assign(size_t(count), count);
    int32_t next = count;
    for (int32_t i = count - 1; i >= 0; --i) {
        FNextHeader[size_t(i)] = next;
        if (isHeader[size_t(i)])
            next = i;
    }
}

QString TQVMapDataFile::Line(int32_t index) const
{
    // Each call decodes or copies the line anew.
    return FIsUtf8 ? MapFileDecodeUtf8(LineBytes(index)) : LineView(index).toString();
}

bool TQVMapDataFile::BlankLine(int32_t index) const
{
    return FIsUtf8 ? IsBlankUtf8(LineBytes(index)) : LineView(index).trimmed().isEmpty();
}

namespace {
// Accepts "[map]" as well as "map": the brackets are removed only when both ends hold them, so
// "[]" gives an empty name.
QString BareName(const QString& name)
{
    if (name.size() >= 2 && name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        return name.mid(1, name.size() - 2);
    return name;
}
} // namespace

bool TQVMapDataFile::HasSection(const QString& name) const { return FHeaders.contains(BareName(name)); }

// Visits, in file order, the lines after each header of that name up to the next header of any
// name, so repeated sections read as one; blank lines are skipped.
void TQVMapDataFile::ForEachRecord(const QString& name, const std::function<void(int32_t)>& take) const
{
    const auto found = FHeaders.constFind(BareName(name));
    if (found == FHeaders.cend())
        return;
    for (const int32_t header : *found) {
        const int32_t end = FNextHeader[size_t(header)];
        for (int32_t i = header + 1; i < end; ++i) {
            // An empty line would read as a shape with every default.
            if (!BlankLine(i))
                take(i);
        }
    }
}

QStringList TQVMapDataFile::SectionLines(const QString& name) const
{
    QStringList result;
    ForEachRecord(name, [this, &result](int32_t i) { result.append(Line(i)); });
    return result;
}

// Returns the holder when SectionRecords filled it; otherwise the returned view, a slice of FText,
// is copied.
QString TQVMapDataFile::ReadSection(const QString& name) const
{
    QString joined;
    const QStringView records = SectionRecords(name, joined);
    // Joined records are returned as they are; a piece of the text is
    // copied once.
    return joined.isEmpty() ? records.toString() : joined;
}

// The result either views FText directly or views holder, so the caller must keep holder alive as
// long as the view.
QStringView TQVMapDataFile::SectionRecords(const QString& name, QString& holder) const
{
    const auto found = FHeaders.constFind(BareName(name));
    if (found == FHeaders.cend())
        return {};
    if (found->size() == 1) {
        // One header, every line ended by CR LF but perhaps the text's last,
        // no blank line: the records joined are the text between the header
        // and the next one, taken at once, trimmed where it lies.
        const int32_t header = found->front();
        const int32_t end = FNextHeader[size_t(header)];
        bool whole = true;
        for (int32_t i = header + 1; whole && i < end; ++i)
            whole = (FLines[size_t(i)].CrLf || i + 1 == Count()) && !BlankLine(i);
        if (whole) {
            // A header followed straight by the next header, or by the text's end, has no records.
            if (end == header + 1)
                return {};
            const qsizetype first = FLines[size_t(header) + 1].Start;
            const TLine& last = FLines[size_t(end) - 1];
            // Runs from the first record's start to the end of the last record, without its line
            // end.
            const qsizetype length = last.Start + last.Length - first;
            if (!FIsUtf8)
                return QStringView(FText).sliced(first, length).trimmed();
            // Cut at line ends: the piece decodes as it reads in the whole.
            holder = MapFileDecodeUtf8(FUtf8.sliced(first, length)).trimmed();
            return holder;
        }
    }
    // Slow path: nonblank lines joined, each followed by CR LF, then trimmed, so the last CR LF
    // goes.
    const QStringList lines = SectionLines(name);
    qsizetype size = 0;
    for (const QString& line : lines)
        size += line.size() + 2;
    QString result;
    result.reserve(size);
    for (const QString& line : lines) {
        result += line;
        result += CrLf;
    }
    holder = TrimText(result);
    return holder;
}

// In text mode the views point into FText; in UTF-8 mode into decoded copies kept in FDecoded,
// which the next setText or setUtf8 clears.
std::vector<QStringView> TQVMapDataFile::SectionRecords(const QString& name) const
{
    std::vector<QStringView> result;
    // Room for every line of the section at once: a section of a million
    // records is not copied as the list grows.
    if (const auto found = FHeaders.constFind(BareName(name)); found != FHeaders.cend()) {
        size_t lines = 0;
        for (const int32_t header : *found)
            lines += size_t(FNextHeader[size_t(header)] - header - 1);
        result.reserve(lines);
    }
    ForEachRecord(name, [this, &result](int32_t i) {
        if (!FIsUtf8) {
            result.push_back(LineView(i));
            return;
        }
        FDecoded.push_back(Line(i));
        result.push_back(FDecoded.back());
    });
    // The joined records are trimmed as a whole: only the ends move.
    if (!result.empty()) {
        QStringView& first = result.front();
        while (!first.isEmpty() && first.front().isSpace())
            first = first.sliced(1);
        QStringView& last = result.back();
        while (!last.isEmpty() && last.back().isSpace())
            last.chop(1);
    }
    return result;
}

// Gives nothing in text mode; otherwise views of FUtf8's bytes, with the leading blanks of the
// first record and the trailing blanks of the last one cut.
std::vector<QByteArrayView> TQVMapDataFile::SectionUtf8Records(const QString& name) const
{
    std::vector<QByteArrayView> result;
    if (!FIsUtf8)
        return result;
    if (const auto found = FHeaders.constFind(BareName(name)); found != FHeaders.cend()) {
        size_t lines = 0;
        for (const int32_t header : *found)
            lines += size_t(FNextHeader[size_t(header)] - header - 1);
        result.reserve(lines);
    }
    ForEachRecord(name, [this, &result](int32_t i) { result.push_back(LineBytes(i)); });
    if (!result.empty()) {
        result.front() = TrimUtf8(result.front(), true, false);
        result.back() = TrimUtf8(result.back(), false, true);
    }
    return result;
}

// A section not found reads as an empty text, so every field is set whatever the file holds.
TQVGroupSections ReadGroupSections(const TQVMapDataFile& file, const QString& prefix)
{
    TQVGroupSections sections;
    sections.Pois = file.ReadSection(prefix + QV_SECTION_POIS);
    sections.Markers = file.ReadSection(prefix + QV_SECTION_MARKERS);
    sections.Lines = file.ReadSection(prefix + QV_SECTION_LINES);
    sections.Polygons = file.ReadSection(prefix + QV_SECTION_POLYGONS);
    sections.InfoWindows = file.ReadSection(prefix + QV_SECTION_INFOWINDOWS);
    sections.Labels = file.ReadSection(prefix + QV_SECTION_LABELS);
    return sections;
}

// With no "[groupes]" section or no nonblank line in it, one line with an empty name stands in,
// giving one group with default zoom, clickable and z-index, whose sections carry no prefix.
std::vector<TQVGroupInfo> ReadGroupsSection(const TQVMapDataFile& file)
{
    QStringList lines = file.SectionLines(QV_SECTION_GROUPS);
    if (lines.isEmpty())
        lines.append(QStringLiteral("name=;"));
    std::vector<TQVGroupInfo> result;
    result.reserve(size_t(lines.size()));
    TQVParamParser parser;
    for (const QString& line : lines)
        result.push_back(ReadGroupInfoLine(parser, line));
    return result;
}

// Names are trimmed and compared in lower case; unknown names are ignored, and a value that
// doesn't parse keeps the field's current value.
TQVMapView ReadMapSection(const TQVMapDataFile& file)
{
    TQVMapView view;
    QString tileServer;
    QStringList seen; // a repeated name keeps its first value
    int32_t dropped = 0;
    for (const QString& line : file.SectionLines(QV_SECTION_MAP)) {
        const qsizetype equal = line.indexOf(QLatin1Char('='));
        if (equal < 0) {
            if (!line.trimmed().isEmpty())
                ++dropped;
            continue;
        }
        const QString name = line.left(equal).trimmed().toLower();
        // Unknown names are recorded too, so only their first line is ever looked at.
        if (seen.contains(name))
            continue;
        seen.append(name);
        const QString value = line.mid(equal + 1).trimmed();
        auto is = [&name](const char* key) { return name == QLatin1String(key); };
        if (is("tileserver"))
            tileServer = value;
        else if (is("latitude"))
            view.Latitude = StrToFloatDefDot(value, view.Latitude);
        else if (is("longitude"))
            view.Longitude = StrToFloatDefDot(value, view.Longitude);
        else if (is("zoom"))
            view.Zoom = ValIntDef(value, view.Zoom);
        else if (is("zoomscale"))
            view.ZoomScale = ValIntDef(value, view.ZoomScale);
        else if (is("draggable"))
            view.Draggable = TextToBoolDef(value, view.Draggable);
    }
    if (dropped > 0)
        qCWarning(lcShapes) << dropped << "lines of the map section hold no \"name=value\" and were left out";
    // With no tileserver line, an empty text goes to StringToTileServer.
    view.TileServer = StringToTileServer(tileServer);
    return view;
}
