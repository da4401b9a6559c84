// The KML importer's records of lines and polygons: made from their
// coordinate texts in the importer's thread, or, in the writing pass of a
// large document, on a thread of their own while the importer reads on.
// Private to uqvMapKMLParser*.cpp.
#pragma once

#include "uqvMapUtil_threads.h"

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

// What a line's or polygon's record is made of: its coordinate texts (the
// inner rings' too) and what follows the vertices (name, description, look).
struct TKmlRecordJob {
    QString Coordinates;
    QStringList Holes;
    QString Suffix;
    bool Polygon = false;
};

// The record of the job ("latlng=" with the valid tuples, inner rings
// spliced in through the first outer point) and a line break, appended to
// records; nothing when the coordinates hold no valid tuple.
void AppendVertexRecord(QString& records, const TKmlRecordJob& job);

/* Records made in order on a thread of their own, into the two sections it
   was given, which nothing else touches until Finish has returned.

   Lifecycle: running (jobs queued, at most a few megabytes of coordinate
   text, and written in order) -> finished (every job written; a job that
   threw ends the writing and Finish throws it again) or stopped (the object
   goes: the thread leaves at its next check, the queue dropped). The
   destructor stops and joins. */
class TKmlRecordWriter {
public:
    TKmlRecordWriter(QString& lines, QString& polygons);
    ~TKmlRecordWriter();
    TKmlRecordWriter(const TKmlRecordWriter&) = delete;
    TKmlRecordWriter& operator=(const TKmlRecordWriter&) = delete;

    // Queues the job, waiting while the queue is full.
    void Push(TKmlRecordJob&& job);
    // Waits until every queued job is written; throws what writing threw.
    void Finish();

private:
    void Run();
    // Under FLock: whether the queue holds a batch to wake the writer for.
    bool BatchReady() const;

    QString& FLines;
    QString& FPolygons;
    std::mutex FLock;
    std::condition_variable FChanged;
    // Under FLock: the jobs not yet taken, their coordinate characters, the
    // end of the jobs, the stop, and what writing threw.
    std::deque<TKmlRecordJob> FJobs;
    qsizetype FQueuedChars = 0;
    bool FEnd = false;
    bool FStop = false;
    bool FDone = false;
    std::exception_ptr FError;
    // Last: started once every other member is made.
    TJoinableThread FThread;
};
