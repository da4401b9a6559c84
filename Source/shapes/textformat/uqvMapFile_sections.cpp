// Section framing: writing a group's sections, the "[groupes]" and "[map]"
// sections and the whole-map text; reading them through the section index
// of TQVMapDataFile.
#include "uqvMapFile.h"

#include "qvLog.h"

const QString QV_SECTION_POIS = QStringLiteral("pois");
const QString QV_SECTION_MARKERS = QStringLiteral("markers");
const QString QV_SECTION_LINES = QStringLiteral("polylines");
const QString QV_SECTION_POLYGONS = QStringLiteral("polygones");
const QString QV_SECTION_INFOWINDOWS = QStringLiteral("infowindows");
const QString QV_SECTION_LABELS = QStringLiteral("labels");
const QString QV_SECTION_GROUPS = QStringLiteral("groupes");
const QString QV_SECTION_MAP = QStringLiteral("map");
const QString QV_GENERIC_MARKER = QStringLiteral("#GENERIC#");

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Blanks and line breaks at both ends removed (what "trimmed" means here).
QString TrimText(const QString& text) { return text.trimmed(); }

} // namespace

QString GroupSectionPrefix(const QString& groupName)
{
    if (groupName.isEmpty())
        return {};
    return MapFileEscape(groupName) + QLatin1Char('.');
}

QString SectionHeader(const QString& prefix, const QString& section)
{
    return QLatin1Char('[') + prefix + section + QLatin1Char(']');
}

QString SectionText(const QString& prefix, const QString& section, const QString& records)
{
    const QString body = TrimText(records);
    if (body.isEmpty())
        return {};
    return SectionHeader(prefix, section) + CrLf + body;
}

QString GroupSectionsText(const QString& prefix, const TQVGroupRecords& records)
{
    const QString sections[] = {
        SectionText(prefix, QV_SECTION_POIS, records.Pois),
        SectionText(prefix, QV_SECTION_MARKERS, records.Markers),
        SectionText(prefix, QV_SECTION_LINES, records.Lines),
        SectionText(prefix, QV_SECTION_POLYGONS, records.Polygons),
        SectionText(prefix, QV_SECTION_INFOWINDOWS, records.InfoWindows),
    };
    QString result;
    for (const QString& section : sections) {
        if (section.isEmpty())
            continue;
        if (!result.isEmpty())
            result += CrLf;
        result += section;
    }
    return result;
}

QString GroupInfoLine(const TQVGroupInfo& info)
{
    return QStringLiteral("name=") + MapFileEscape(info.Name) + QStringLiteral(";minzoom=")
        + QString::number(info.MinZoom) + QStringLiteral(";maxzoom=") + QString::number(info.MaxZoom)
        + QStringLiteral(";clickable=") + BoolToText(info.Clickable) + QStringLiteral(";zindex=")
        + QString::number(info.ZIndex);
}

TQVGroupInfo ReadGroupInfoLine(TQVParamParser& parser, const QString& line)
{
    parser.setText(line);
    TQVGroupInfo info;
    info.Name = parser.ToStr(QStringLiteral("name"));
    info.MinZoom = parser.ToInt(QStringLiteral("minzoom"), 2);
    info.MaxZoom = parser.ToInt(QStringLiteral("maxzoom"), 25);
    info.Clickable = parser.ToBool(QStringLiteral("clickable"), true);
    info.ZIndex = parser.ToInt(QStringLiteral("zindex"), 0);
    return info;
}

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

TQVMapDataFile::TQVMapDataFile(const QString& text) { setText(text); }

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

void TQVMapDataFile::setText(const QString& text)
{
    FHeaders.clear();
    FNextHeader.clear();
    FLines = SplitMapFileLines(text);

    const int32_t count = Count();
    FNextHeader.assign(size_t(count), count);
    std::vector<bool> isHeader(size_t(count), false);
    QString name;
    for (int32_t i = 0; i < count; ++i) {
        if (HeaderName(FLines.at(i), i == 0, name)) {
            FHeaders[name].push_back(i);
            isHeader[size_t(i)] = true;
        }
    }
    int32_t next = count;
    for (int32_t i = count - 1; i >= 0; --i) {
        FNextHeader[size_t(i)] = next;
        if (isHeader[size_t(i)])
            next = i;
    }
}

namespace {
QString BareName(const QString& name)
{
    if (name.size() >= 2 && name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        return name.mid(1, name.size() - 2);
    return name;
}
} // namespace

bool TQVMapDataFile::HasSection(const QString& name) const { return FHeaders.contains(BareName(name)); }

QStringList TQVMapDataFile::SectionLines(const QString& name) const
{
    QStringList result;
    const auto found = FHeaders.constFind(BareName(name));
    if (found == FHeaders.cend())
        return result;
    for (const int32_t header : *found) {
        const int32_t end = FNextHeader[size_t(header)];
        for (int32_t i = header + 1; i < end; ++i) {
            // An empty line would read as a shape with every default.
            if (!QStringView(FLines.at(i)).trimmed().isEmpty())
                result.append(FLines.at(i));
        }
    }
    return result;
}

QString TQVMapDataFile::ReadSection(const QString& name) const
{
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
    return TrimText(result);
}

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
    view.TileServer = StringToTileServer(tileServer);
    return view;
}
