// The GPX importer: turns a GPX document into the component's own text
// format. Every waypoint becomes a marker record ("[markers]"); every
// segment of a track becomes a polyline record ("[polylines]") of its own,
// since joining the segments would draw a path between them that was never
// taken. Each segment carries the track's name as its title (hint), and the
// first one also as its name (names are unique in a list). A segment or
// track without points writes nothing. Routes, elevations and times are not read.
//
// An importer keeps state while it reads, so each conversion uses its own
// instance (GPXStrToQVMap and GPXFileToQVMap make one); an instance used
// again resets its state at the start of every document, so a truncated
// document never leaks into the next. Conversions run on the caller's thread.
#pragma once

#include "qvtXml.h"

#include <QString>
#include <QStringList>
#include <atomic>

// What the reader is inside. gtRte and gtTrkEle are never entered.
enum TgpxType { gtNone, gtWpt, gtTrk, gtRte, gtWptName, gtTrkEle };

class TQVMapGPXParser : public TqvtXML {
public:
    // The text format of a GPX text; empty for an empty text.
    QString StrToQVMap(const QString& gpxValue);
    // The text format of a GPX file; empty when the file does not exist.
    QString LoadFileToQVMap(const QString& gpxFile);

protected:
    void DoTag() override;
    void DoText() override;
    // Only a track's or a waypoint's name is read: elevations and times
    // are skipped uncopied.
    bool WantsText() const override { return FTrkName || FgpxType == gtWptName; }

private:
    void ResetDocument();
    // Reads a whole document into the record buffers.
    void ReadDocument(const QString& text);
    void EndWaypoint();
    // Ends the segment being read: kept when it has a point.
    void EndSegment();
    void EndTrack();
    // The sections of the records read; the records' buffers are used up.
    QString Result(bool breakBeforeLines);

    TgpxType FgpxType = gtNone;
    QString FMarkers; // marker records built so far
    QString FLines; // polyline records built so far
    QString FLinesLatLng; // "lat,lon," of each point of the segment being read
    QStringList FSegments; // the track's finished segments, as "lat,lon,..." texts
    QString FTrackName; // name of the track being read (escaped), empty when none
    bool FWptOpen = false; // a marker record was begun and not yet ended
    bool FTrkName = false; // the text that follows is the track's name
    bool FTrkPoint = false; // inside a track point: its name is not the track's
};

// Converts a GPX text / file with an importer of its own. The abort flag,
// when given and raised, ends the reading early and the result is empty.
QString GPXStrToQVMap(const QString& text, const std::atomic<bool>* abort = nullptr);
QString GPXFileToQVMap(const QString& fileName, const std::atomic<bool>* abort = nullptr);
