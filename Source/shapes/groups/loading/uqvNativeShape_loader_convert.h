// The GPX and KML loader workers of a shape group: a text is converted into
// the component's own text off the main thread, then read into the group on
// the main thread.
#pragma once

#include "qvTypes.h"
#include "uqvMapFile.h"
#include "uqvNativeShape_loader.h"

#include <QString>
#include <atomic>
#include <memory>

class TQVShapes;

/* One worker per conversion; a group may have several under way.

   Lifecycle: the group's setter starts it, the group lists it and is marked
   as loading -> the text is converted on the worker's own thread by the
   kind's converter (a failing or throwing converter gives an empty text)
   and indexed -> hand-over, by a synchronous call on the main thread: the
   group forgets the worker (handing it to its set, which joins the thread)
   and reads the text (its reader clears the loading mark and posts 3027; the mark is set
   again while another loader still works for the group). While the group's
   GeoJSON worker fills it, the worker sleeps until that worker is done and
   then tries again: two loaders never fill one group at once -> the thread
   ends.

   Aborted (the group was removed): the converter is asked to stop, nothing
   is read; the hand-over releases the group and, when it was the group's
   last loader, removes it. Cancelled (the group is going): no hand-over
   runs any more, and the group joins the thread. Exactly one hand-over
   runs, or none once cancelled. */
class TThreadShapesConvert : public TShapesLoader {
public:
    ~TThreadShapesConvert() override { Join(); }
    TThreadShapesConvert(const TThreadShapesConvert&) = delete;
    TThreadShapesConvert& operator=(const TThreadShapesConvert&) = delete;

    // The converter is asked to stop; nothing is read into the group.
    void Abort();
    bool Aborted() const { return FAbort.load(); }
    void Cancel() override;
    // The group's GeoJSON worker is done: a waiting hand-over tries again.
    void Wake() { FRetry.SetEvent(); }
    TQVMapFileKind Kind() const { return FKind; }

protected:
    TThreadShapesConvert(TQVShapes* shapes, TQVMapFileKind kind, QString txt, QString baseDir);
    // Marks the group as loading, gives the worker to the group and starts
    // the thread.
    static void Launch(std::unique_ptr<TThreadShapesConvert> worker);

private:
    void Execute();
    // On the main thread: true once the group took the text (or was
    // released); false while its GeoJSON worker still fills it.
    bool HandOver();

    TQVShapes* FShapes;
    TQVMapFileKind FKind;
    // FTxt: the text to convert, then its conversion indexed in FFile (on
    // the worker: the main thread only reads the records).
    QString FTxt;
    TQVMapDataFile FFile;
    // FBaseDir: folder completing relative picture references (KML).
    QString FBaseDir;
    // FAbort: the group was removed; stop converting, read nothing.
    std::atomic<bool> FAbort { false };
    // FRetry: set when a hand-over that had to wait may be tried again.
    TAutoResetEvent FRetry;
};

// Converts a GPX text with the GPX importer.
class TThreadShapesGPX : public TThreadShapesConvert {
public:
    static void Start(TQVShapes* shapes, const QString& txt);

private:
    TThreadShapesGPX(TQVShapes* shapes, const QString& txt);
};

// Converts a KML text with the KML importer; relative picture references
// are completed with the base folder (web addresses stay as they are).
class TThreadShapesKml : public TThreadShapesConvert {
public:
    static void Start(TQVShapes* shapes, const QString& txt, const QString& baseDir);

private:
    TThreadShapesKml(TQVShapes* shapes, const QString& txt, const QString& baseDir);
};
