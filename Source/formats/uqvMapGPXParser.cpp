// The GPX importer: waypoints to marker records, tracks to polyline records.
#include "uqvMapGPXParser.h"

#include "qvMemory.h"
#include "qvtImport.h"

#include <vector>

namespace {

const QString LatKey = QStringLiteral("lat");
const QString LonKey = QStringLiteral("lon");

// Tags are told apart by their length first: most tags of a track (its
// points' elevations and times) match none of the names.
bool IsGpxTag(const QString& tag, QLatin1StringView name) { return tag.size() == name.size() && tag == name; }

} // namespace

QString TQVMapGPXParser::StrToQVMap(const QString& gpxValue)
{
    if (gpxValue.isEmpty())
        return QString();
    ReadDocument(gpxValue);
    return Result(true);
}

QString TQVMapGPXParser::LoadFileToQVMap(const QString& gpxFile)
{
    QString text;
    if (!ReadUtf8File(gpxFile, text))
        return QString();
    ReadDocument(text);
    return Result(false);
}

void TQVMapGPXParser::ReadDocument(const QString& text)
{
    ResetDocument();
    // A large document's records are written into buffers reserved up front
    // (as long as the document: address space only until written), so they
    // grow without being moved and fill huge pages instead of faulting in
    // one small page at a time.
    if (size_t(text.size()) * sizeof(QChar) >= LargeBufferBytes) {
        ReserveLargeText(FMarkers, text.size());
        ReserveLargeText(FLines, text.size());
    }
    setXml(text);
    EndWaypoint();
    EndTrack();
}

void TQVMapGPXParser::ResetDocument()
{
    FgpxType = gtNone;
    FMarkers.clear();
    FLines.clear();
    FLinesLatLng.clear();
    FSegments.clear();
    FTrackName.clear();
    FWptOpen = false;
    FTrkName = false;
    FTrkPoint = false;
}

QString TQVMapGPXParser::Result(bool breakBeforeLines)
{
    std::vector<TTextPiece> pieces;
    if (!FMarkers.isEmpty())
        pieces.insert(pieces.end(), { { u"[markers]" }, { QVLineBreak }, { {}, &FMarkers }, { QVLineBreak } });
    if (!FLines.isEmpty()) {
        if (breakBeforeLines)
            pieces.push_back({ QVLineBreak });
        pieces.insert(pieces.end(), { { u"[polylines]" }, { QVLineBreak }, { {}, &FLines } });
    }
    // The records are not kept: the largest part lends its buffer.
    return JoinTextPieces(pieces);
}

void TQVMapGPXParser::EndWaypoint()
{
    // Ends an open marker record: at "</wpt>", at an empty-element waypoint,
    // before a waypoint that follows an unclosed one and at the end of the text.
    if (FWptOpen)
        FMarkers += QVLineBreak;
    FWptOpen = false;
    if (FgpxType == gtWpt || FgpxType == gtWptName)
        FgpxType = gtNone;
}

void TQVMapGPXParser::EndSegment()
{
    if (!FLinesLatLng.isEmpty()) {
        FLinesLatLng.chop(1); // the "," after the last point
        FSegments.append(FLinesLatLng);
    }
    FLinesLatLng.clear();
}

void TQVMapGPXParser::EndTrack()
{
    // A track is written at its end (an unclosed one at the end of the
    // text too), so a name that follows the segments still reaches them.
    if (FgpxType == gtTrk) {
        EndSegment();
        // Names are unique in a list: the first segment takes the track's
        // name, and every segment shows it as its hint.
        for (qsizetype i = 0; i < FSegments.size(); ++i) {
            // Appended piece by piece: a segment's points are not copied
            // into a temporary first.
            FLines += QLatin1String("drag=false;visible=true;latlng=");
            FLines += FSegments[i];
            if (!FTrackName.isEmpty()) {
                if (i == 0) {
                    FLines += QLatin1String(";name=");
                    FLines += FTrackName;
                }
                FLines += QLatin1String(";title=");
                FLines += FTrackName;
            }
            FLines += QVLineBreak;
        }
        FgpxType = gtNone;
    }
    FLinesLatLng.clear();
    FSegments.clear();
    FTrackName.clear();
    FTrkName = false;
    FTrkPoint = false;
}

void TQVMapGPXParser::DoTag()
{
    const QString& tag = NodeTag();
    // The points first: they are most of a document.
    if (IsGpxTag(tag, QLatin1String("trkpt"))) {
        if (FgpxType == gtTrk) {
            QString latHolder, lonHolder;
            const QStringView lat = ParamView(LatKey, latHolder);
            const QStringView lon = ParamView(LonKey, lonHolder);
            // A point whose position is not two numbers is dropped.
            if (IsNumberText(lat) && IsNumberText(lon)) {
                FLinesLatLng += lat;
                FLinesLatLng += QLatin1Char(',');
                FLinesLatLng += lon;
                FLinesLatLng += QLatin1Char(',');
            }
            FTrkPoint = !NodeEmpty();
        }
    } else if (IsGpxTag(tag, QLatin1String("/trkpt"))) {
        FTrkPoint = false;
    } else if (IsGpxTag(tag, QLatin1String("wpt"))) {
        EndWaypoint();
        EndTrack();
        FgpxType = gtWpt;
        QString latHolder, lonHolder;
        const QStringView lat = ParamView(LatKey, latHolder);
        const QStringView lon = ParamView(LonKey, lonHolder);
        // A waypoint whose position is not two numbers is dropped whole.
        if (IsNumberText(lat) && IsNumberText(lon)) {
            FMarkers += QLatin1String("drag=false;visible=true;clickable=true;lat=");
            FMarkers += lat;
            FMarkers += QLatin1String(";lng=");
            FMarkers += lon;
            FMarkers += QLatin1Char(';');
            FWptOpen = true;
        }
        if (NodeEmpty())
            EndWaypoint();
    } else if (IsGpxTag(tag, QLatin1String("/wpt"))) {
        EndWaypoint();
    } else if (IsGpxTag(tag, QLatin1String("name"))) {
        if (FgpxType == gtWpt)
            FgpxType = gtWptName;
        else if (FgpxType == gtTrk && !FTrkPoint)
            FTrkName = true;
    } else if (IsGpxTag(tag, QLatin1String("/name"))) {
        if (FgpxType == gtWptName)
            FgpxType = gtWpt; // an empty name writes nothing
        FTrkName = false;
    } else if (IsGpxTag(tag, QLatin1String("trk"))) {
        EndWaypoint();
        EndTrack();
        FgpxType = gtTrk;
    } else if (IsGpxTag(tag, QLatin1String("trkseg")) || IsGpxTag(tag, QLatin1String("/trkseg"))) {
        // Points outside any segment form segments of their own.
        if (FgpxType == gtTrk)
            EndSegment();
        FTrkPoint = false;
    } else if (IsGpxTag(tag, QLatin1String("/trk"))) {
        EndTrack();
    }
}

void TQVMapGPXParser::DoText()
{
    if (FTrkName) {
        FTrackName = QVEscapeValue(NodeText());
        FTrkName = false;
        return;
    }
    if (FgpxType != gtWptName)
        return;
    if (FWptOpen) {
        const QString name = QVEscapeValue(NodeText());
        FMarkers += QStringLiteral("name=") + name + QStringLiteral(";title=") + name + QLatin1Char(';');
    }
    FgpxType = gtWpt;
}

QString GPXStrToQVMap(const QString& text, const std::atomic<bool>* abort)
{
    TQVMapGPXParser parser;
    parser.setAbortFlag(abort);
    QString result = parser.StrToQVMap(text);
    if (abort && abort->load())
        result.clear();
    return result;
}

QString GPXFileToQVMap(const QString& fileName, const std::atomic<bool>* abort)
{
    TQVMapGPXParser parser;
    parser.setAbortFlag(abort);
    QString result = parser.LoadFileToQVMap(fileName);
    if (abort && abort->load())
        result.clear();
    return result;
}
