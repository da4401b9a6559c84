// The KML importer's writing step: markers and labels, lines, polygons.
#include "uqvMapKMLParser.h"
#include "uqvMapKMLParser_records.h"

#include "qvLog.h"
#include "qvtImport.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// Default colours of lines and polygons (decimal ARGB with alpha 0).
constexpr TAlphaColor DefaultColor = 255;
constexpr TAlphaColor DefaultFill = 0xFF8000;

// Longitude and latitude texts, views into the coordinate text they came from.
struct TKmlPosition {
    QStringView Lng, Lat;
};

// The tuples of a coordinate text: "lng,lat[,alt]" separated by blanks (a
// blank next to a comma stays inside its tuple). A tuple whose longitude or
// latitude is not a number is dropped; the altitude is not used. The views
// point into text, which must outlive them.
std::vector<TKmlPosition> ParseCoordinates(const QString& text)
{
    std::vector<TKmlPosition> result;
    const QStringView t(text);
    const qsizetype n = t.size();
    qsizetype i = 0;
    while (i < n) {
        while (i < n && t[i].unicode() <= 32)
            ++i;
        if (i >= n)
            break;
        // One tuple: up to a blank that has no comma on either side.
        const qsizetype start = i;
        while (i < n) {
            if (t[i].unicode() <= 32) {
                qsizetype j = i;
                while (j < n && t[j].unicode() <= 32)
                    ++j;
                const bool commaBefore = i > start && t[i - 1] == QLatin1Char(',');
                const bool commaAfter = j < n && t[j] == QLatin1Char(',');
                if (!commaBefore && !commaAfter)
                    break;
                i = j;
            } else {
                ++i;
            }
        }
        const QStringView tuple = t.sliced(start, i - start);
        const qsizetype c1 = tuple.indexOf(QLatin1Char(','));
        if (c1 < 0)
            continue;
        qsizetype c2 = tuple.indexOf(QLatin1Char(','), c1 + 1);
        if (c2 < 0)
            c2 = tuple.size();
        const QStringView lng = TrimBlanks(tuple.first(c1));
        const QStringView lat = TrimBlanks(tuple.sliced(c1 + 1, c2 - c1 - 1));
        if (IsNumberText(lng) && IsNumberText(lat))
            result.push_back({ lng, lat });
    }
    return result;
}

// prefix followed by the points as "lat,lng" joined by ",", built in one
// allocation (lines of a large file hold hundreds of thousands of points).
QString JoinLatLng(QLatin1StringView prefix, const std::vector<TKmlPosition>& points)
{
    qsizetype length = prefix.size() + qsizetype(points.size()) * 2;
    for (const TKmlPosition& p : points)
        length += p.Lat.size() + p.Lng.size();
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
        copy(points[i].Lat);
        *d++ = QLatin1Char(',');
        copy(points[i].Lng);
    }
    return out;
}

int32_t Percent(double opacity) { return Round(opacity * 100); }

// A width as a weight: an integer text, else 1 (an empty width too).
int32_t WidthToWeight(const QString& width)
{
    const QStringView w = TrimBlanks(width);
    if (w.isEmpty() || !IsNumberText(w) || w.contains(QLatin1Char('.')) || w.contains(QLatin1Char('e'))
        || w.contains(QLatin1Char('E')))
        return 1;
    bool ok = false;
    const int32_t value = w.toInt(&ok);
    return ok ? value : 1;
}

// Reads a KML colour into color and opacity; a text that is not hexadecimal
// leaves both as they were (the default colour).
void ReadKmlColor(const QString& text, TAlphaColor& color, double& opacity)
{
    TAlphaColor c = color;
    double o = opacity;
    if (KMLColorToColor(text.trimmed(), c, o)) {
        color = c;
        opacity = o;
    }
}

bool IsAbsoluteReference(const QString& icon)
{
    return icon.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        || icon.startsWith(QLatin1String("https:"), Qt::CaseInsensitive)
        || icon.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
        || icon.startsWith(QLatin1String("data:"), Qt::CaseInsensitive) || QDir::isAbsolutePath(icon);
}

// Coordinate characters queued for the record writer at most, about 8 MB.
constexpr qsizetype QueuedCoordinateChars = 4 << 20;
// The writer is woken for a batch of jobs or of coordinate characters (or
// for the end): one wake-up per record would cost more than some records.
constexpr size_t WriterBatchJobs = 64;
constexpr qsizetype WriterBatchChars = 256 * 1024;

} // namespace

// ---------------------------------------------------------------------------
// Records of lines and polygons

void AppendVertexRecord(QString& records, const TKmlRecordJob& job)
{
    const std::vector<TKmlPosition> outer = ParseCoordinates(job.Coordinates);
    if (outer.empty())
        return;
    const QLatin1StringView prefix("drag=false;visible=true;latlng=");
    if (job.Polygon && !job.Holes.isEmpty()) {
        // Inner rings are spliced in through the first outer point.
        const TKmlPosition first = outer.front();
        std::vector<TKmlPosition> points;
        for (const QString& hole : job.Holes) {
            const std::vector<TKmlPosition> ring = ParseCoordinates(hole);
            if (ring.empty())
                continue;
            points.push_back(first);
            points.insert(points.end(), ring.begin(), ring.end());
            points.push_back(ring.front());
            points.push_back(first);
        }
        points.insert(points.end(), outer.begin(), outer.end());
        records += JoinLatLng(prefix, points);
    } else {
        records += JoinLatLng(prefix, outer);
    }
    records += job.Suffix;
    records += QVLineBreak;
}

TKmlRecordWriter::TKmlRecordWriter(QString& lines, QString& polygons)
    : FLines(lines)
    , FPolygons(polygons)
{
    FThread.Start([this] { Run(); });
}

TKmlRecordWriter::~TKmlRecordWriter()
{
    {
        std::scoped_lock lock(FLock);
        FStop = true;
    }
    FChanged.notify_all();
    FThread.Join();
}

void TKmlRecordWriter::Push(TKmlRecordJob&& job)
{
    std::unique_lock lock(FLock);
    FChanged.wait(lock, [this] { return FQueuedChars < QueuedCoordinateChars || FDone; });
    // A writer that threw takes no more: Finish tells why.
    if (FDone)
        return;
    FQueuedChars += job.Coordinates.size();
    FJobs.push_back(std::move(job));
    if (!BatchReady())
        return;
    lock.unlock();
    FChanged.notify_all();
}

bool TKmlRecordWriter::BatchReady() const
{
    return FJobs.size() >= WriterBatchJobs || FQueuedChars >= WriterBatchChars;
}

void TKmlRecordWriter::Finish()
{
    std::unique_lock lock(FLock);
    FEnd = true;
    FChanged.notify_all();
    FChanged.wait(lock, [this] { return FDone; });
    if (FError)
        std::rethrow_exception(FError);
}

void TKmlRecordWriter::Run()
{
    std::deque<TKmlRecordJob> taken;
    for (;;) {
        {
            std::unique_lock lock(FLock);
            FChanged.wait(lock, [this] { return FStop || FEnd || BatchReady(); });
            if (FStop)
                return;
            if (FJobs.empty()) {
                // FEnd, and every job written.
                FDone = true;
                FChanged.notify_all();
                return;
            }
            taken.swap(FJobs);
            FQueuedChars = 0;
        }
        FChanged.notify_all();
        try {
            for (const TKmlRecordJob& job : taken)
                AppendVertexRecord(job.Polygon ? FPolygons : FLines, job);
        } catch (...) {
            qCWarning(lcFormats) << "making the KML records of lines and polygons failed; the import stops there";
            std::scoped_lock lock(FLock);
            FError = std::current_exception();
            FDone = true;
            FJobs.clear();
            FChanged.notify_all();
            return;
        }
        taken.clear();
    }
}

void TQVMapKMLParser::WriteVertexRecord(TKmlRecordJob&& job)
{
    if (FRecordWriter)
        FRecordWriter->Push(std::move(job));
    else
        AppendVertexRecord(job.Polygon ? FPolygones : FLines, job);
}

QString TQVMapKMLParser::ResolveIcon(const QString& icon) const
{
    if (icon.isEmpty() || FBaseDirectory.isEmpty() || IsAbsoluteReference(icon) || QFileInfo::exists(icon))
        return icon;
    QString base = FBaseDirectory;
    if (!base.endsWith(QLatin1Char('/')) && !base.endsWith(QLatin1Char('\\')))
        base += QLatin1Char('/');
    return base + icon;
}

TQVKmlStyle* TQVMapKMLParser::EffectiveStyle()
{
    if (!FStyle)
        return nullptr;
    if (!FStyle->NormalStyle.isEmpty())
        return FStyles->Style(FStyle->NormalStyle);
    return FStyle;
}

void TQVMapKMLParser::WriteShape()
{
    if (FIgnoreRendu)
        return;
    switch (KOverlay) {
    case koMarker:
    case koGroundOverlay:
        WriteMarker();
        break;
    case koLine:
        if (!FLatLng.isEmpty())
            WriteLine();
        break;
    case koPolygon:
        if (!FLatLng.isEmpty())
            WritePolygon();
        break;
    case koPolygonHole:
        if (!FLatLng.isEmpty())
            FHoles.append(FLatLng);
        break;
    case koNone:
        break;
    }
}

void TQVMapKMLParser::WriteMarker()
{
    const bool overlay = KOverlay == koGroundOverlay;
    TQVKmlStyle* style = overlay ? nullptr : EffectiveStyle();
    const QString icon = overlay ? FIconGroundOverlay : (style ? style->Icon() : QString());

    // The position: the first tuple of the coordinates; a ground overlay has
    // none of its own and takes the centre of its box.
    QString lng, lat;
    bool placed = false;
    bool boxOk = false;
    if (overlay) {
        boxOk = IsNumberText(TrimBlanks(FNorth)) && IsNumberText(TrimBlanks(FSouth)) && IsNumberText(TrimBlanks(FEast))
            && IsNumberText(TrimBlanks(FWest));
        if (boxOk) {
            lat = FloatToStrDot((FNorth.trimmed().toDouble() + FSouth.trimmed().toDouble()) / 2);
            lng = FloatToStrDot((FEast.trimmed().toDouble() + FWest.trimmed().toDouble()) / 2);
            placed = true;
        }
    } else {
        const std::vector<TKmlPosition> points = ParseCoordinates(FLatLng);
        if (!points.empty()) {
            lng = points.front().Lng.toString();
            lat = points.front().Lat.toString();
            placed = true;
        }
    }

    if (placed && (!icon.isEmpty() || FName.isEmpty())) {
        QString line = QStringLiteral("zindex=10;drag=false;lng=") + lng + QStringLiteral(";visible=true;lat=") + lat
            + QStringLiteral(";clickable=true;");
        if (overlay) {
            line += QStringLiteral("icon=") + QVEscapeValue(ResolveIcon(icon)) + QStringLiteral(";fit=true;no=")
                + FNorth.trimmed() + QStringLiteral(";so=") + FSouth.trimmed() + QStringLiteral(";ea=")
                + FEast.trimmed() + QStringLiteral(";we=") + FWest.trimmed() + QLatin1Char(';');
        } else if (style) {
            line += QStringLiteral("icon=") + QVEscapeValue(ResolveIcon(icon)) + QLatin1Char(';');
            const QString colorText = style->Color();
            if (!colorText.isEmpty()) {
                TAlphaColor color = 0;
                double opacity = 0;
                if (KMLColorToColor(colorText.trimmed(), color, opacity))
                    line += QStringLiteral("color=%1;opacity=%2;").arg(color).arg(Percent(opacity));
            }
            const QString scale = style->Scale().trimmed();
            if (IsNumberText(scale))
                line += QStringLiteral("scale=") + scale + QLatin1Char(';');
        }
        line += QStringLiteral("name=") + QVEscapeValue(FName) + QStringLiteral(";title=")
            + QVEscapeValue((FName + QLatin1Char(' ') + FDescription).trimmed()) + QVLineBreak;
        FMarkers += line;
    }
    FDefGroundOverlay = false;
    if (placed && !FName.isEmpty()) {
        FLabels += QStringLiteral("lng=") + lng + QStringLiteral(";lat=") + lat
            + QStringLiteral(";color=0;zindex=10;visible=true;w=0;h=0;shape=poiText;desc=") + QVEscapeValue(FName)
            + QLatin1Char(';') + QVLineBreak;
    }
    GeometryWritten();
}

QString TQVMapKMLParser::WithNameAndDescription(QString record) const
{
    if (!FName.isEmpty())
        record += QStringLiteral(";name=") + QVEscapeValue(FName);
    if (!FDescription.isEmpty())
        record += QStringLiteral(";desc=") + QVEscapeValue(FDescription);
    return record;
}

void TQVMapKMLParser::GeometryWritten()
{
    if (!FMultiGeometry) {
        FName.clear();
        FDescription.clear();
    }
}

TKmlRecordJob TQVMapKMLParser::VertexJob(bool polygon)
{
    TKmlRecordJob job;
    job.Polygon = polygon;
    job.Coordinates = std::exchange(FLatLng, QString());
    if (polygon)
        job.Holes = FHoles;
    job.Suffix = WithNameAndDescription(QString());
    return job;
}

bool TQVMapKMLParser::ReadHoverColor(TAlphaColor& hcolor)
{
    if (FStyle->HoverStyle.isEmpty())
        return false;
    double ignored = 0;
    ReadKmlColor(FStyles->Style(FStyle->HoverStyle)->Color(), hcolor, ignored);
    return true;
}

void TQVMapKMLParser::WriteLine()
{
    TKmlRecordJob job = VertexJob(false);
    if (FStyle) {
        TAlphaColor color = DefaultColor;
        double opacity = 0.5;
        TQVKmlStyle* style = EffectiveStyle();
        if (style)
            ReadKmlColor(style->Color(), color, opacity);
        const int32_t weight = style ? WidthToWeight(style->width()) : 1;
        TAlphaColor hcolor = color;
        ReadHoverColor(hcolor);
        job.Suffix += QStringLiteral(";weight=%1;color=%2;hcolor=%3;opacity=%4")
                          .arg(weight)
                          .arg(color)
                          .arg(hcolor)
                          .arg(Percent(opacity));
    }
    WriteVertexRecord(std::move(job));
    GeometryWritten();
}

void TQVMapKMLParser::WritePolygon()
{
    TKmlRecordJob job = VertexJob(true);
    if (FStyle) {
        TAlphaColor color = DefaultColor;
        TAlphaColor fill = DefaultFill;
        TAlphaColor hcolor = 0;
        double opacity = 0.5;
        double fillOpacity = 0;
        TQVKmlStyle* style = EffectiveStyle();
        if (style) {
            if (!style->Color().isEmpty()) {
                ReadKmlColor(style->Color(), color, opacity);
                hcolor = color;
            }
            ReadKmlColor(style->FColor(), fill, fillOpacity);
        }
        const int32_t weight = style ? WidthToWeight(style->width()) : 1;
        // The record has one fill: the highlight style gives only the
        // highlight colour; without one the highlight is the fill colour.
        if (!ReadHoverColor(hcolor))
            hcolor = fill;
        job.Suffix += QStringLiteral(";weight=%1;color=%2;hcolor=%3;opacity=%4;fillcolor=%5;fillopacity=%6")
                          .arg(weight)
                          .arg(color)
                          .arg(hcolor)
                          .arg(Percent(opacity))
                          .arg(fill)
                          .arg(Percent(fillOpacity));
    }
    WriteVertexRecord(std::move(job));
    GeometryWritten();
}
