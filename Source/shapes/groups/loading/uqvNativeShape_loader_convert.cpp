// The GPX and KML loader workers and the group's and the set's import setters.
#include "uqvNativeShape_loader_convert.h"

#include "qvLog.h"
#include "qvThreads.h"
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_loader.h"
#include "uqvNativeShape_set.h"

#include <algorithm>

namespace {

QLatin1String KindName(TQVMapFileKind kind)
{
    switch (kind) {
    case mfkGpx:
        return QLatin1String("GPX");
    case mfkKml:
        return QLatin1String("KML");
    case mfkGeoJSON:
        return QLatin1String("GeoJSON");
    default:
        return QLatin1String("text");
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Workers

TThreadShapesConvert::TThreadShapesConvert(TQVShapes* shapes, TQVMapFileKind kind, QString txt, QString baseDir)
    : FShapes(shapes)
    , FKind(kind)
    , FTxt(std::move(txt))
    , FBaseDir(std::move(baseDir))
{
}

void TThreadShapesConvert::Launch(std::unique_ptr<TThreadShapesConvert> worker)
{
    TQVShapes* group = worker->FShapes;
    TThreadShapesConvert* self = worker.get();
    group->FConvertWorkers.push_back(std::move(worker));
    // Written only when it changes: a GeoJSON worker filling the group reads
    // the mark on its own thread.
    if (!group->isLoading())
        group->setLoading(true);
    self->FThread.Start([self] { self->Execute(); });
}

void TThreadShapesConvert::Execute()
{
    QString shapes;
    {
        TShapesConversionAbortScope scope(&FAbort);
        bool ok = false;
        try {
            ok = ConvertToShapesText(FKind, FTxt, FBaseDir, shapes);
            if (FAbort)
                qCDebug(lcShapes) << KindName(FKind) << "import stopped: its group was removed";
            else if (!ok)
                qCWarning(lcShapes) << KindName(FKind) << "import gave up for group" << FShapes->Name();
            else if (QStringView(shapes).trimmed().isEmpty() && !QStringView(FTxt).trimmed().isEmpty())
                qCWarning(lcShapes) << KindName(FKind) << "import found nothing to load for group" << FShapes->Name();
        } catch (...) {
            // A converter may be the library user's (SetShapesConverter) and
            // throw anything; the worker must still end the load cleanly.
            qCWarning(lcShapes) << KindName(FKind) << "import for group" << FShapes->Name()
                                << "failed:" << CurrentExceptionText();
            ok = false;
        }
        // A failed conversion loads nothing, but still ends the load.
        if (!ok)
            shapes.clear();
    }
    FTxt.clear();
    if (!FAbort)
        FFile.setText(shapes);
    shapes.clear();
    while (!FThread.StopRequested()) {
        bool done = true;
        // Dropped when the group goes before the main thread takes it.
        if (!FThread.Token().HandOver([this, &done] { done = HandOver(); }))
            break;
        if (done)
            break;
        // Woken when the group's GeoJSON worker is done, or by an abort or
        // a cancel.
        FRetry.WaitFor(UINT32_MAX);
    }
    // The converted text (hundreds of megabytes for a big file) is given
    // back here, its pages unmapped off the main thread; the group's
    // shapes hold copies of what they read.
    FFile.setText(QString());
}

bool TThreadShapesConvert::HandOver()
{
    if (FThread.StopRequested())
        return true;
    TQVShapes* group = FShapes;
    // Never two loaders filling the group at once; a text read into it on
    // the main thread (this hand-over may be served from its pump) counts.
    if (!FAbort && (group->GeoJSONWorker() || group->ReadingText()))
        return false;
    // Last use of this: the group hands the worker to its set, which joins
    // the thread.
    group->ConvertWorkerDone(this);
    if (FAbort) {
        if (group->HasLoaders())
            return true; // the last loader to end releases the group
        const bool remove = group->RemoveWhenLoaded();
        group->setLoading(false);
        if (remove && group->Owner())
            group->Owner()->RemoveShapes(group);
        return true;
    }
    // The read serves events: the group may go meanwhile (with its set or
    // map), and this worker's owner with it.
    const TQVGroupReadWatch watch(group);
    const QString name = group->Name();
    BeginHandOver();
    try {
        group->ReadText(FFile);
    } catch (...) {
        // Reading calls the library user's handlers (the load progress, a
        // shape's events), which may throw anything; the group must still
        // leave its loading state.
        qCWarning(lcShapes) << "reading the import into group" << name << "failed:" << CurrentExceptionText();
        if (!watch.Gone())
            group->setLoading(false);
    }
    EndHandOver();
    if (watch.Gone())
        return true;
    if (group->HasLoaders() && !group->isLoading())
        group->setLoading(true);
    return true;
}

void TThreadShapesConvert::Abort()
{
    FAbort = true;
    FRetry.SetEvent(); // an aborted hand-over waits for nobody
}

void TThreadShapesConvert::Cancel()
{
    FAbort = true;
    FThread.RequestStop();
    FRetry.SetEvent();
}

TThreadShapesGPX::TThreadShapesGPX(TQVShapes* shapes, const QString& txt)
    : TThreadShapesConvert(shapes, mfkGpx, txt, QString())
{
}

void TThreadShapesGPX::Start(TQVShapes* shapes, const QString& txt)
{
    Launch(std::unique_ptr<TThreadShapesConvert>(new TThreadShapesGPX(shapes, txt)));
}

TThreadShapesKml::TThreadShapesKml(TQVShapes* shapes, const QString& txt, const QString& baseDir)
    : TThreadShapesConvert(shapes, mfkKml, txt, baseDir)
{
}

void TThreadShapesKml::Start(TQVShapes* shapes, const QString& txt, const QString& baseDir)
{
    Launch(std::unique_ptr<TThreadShapesConvert>(new TThreadShapesKml(shapes, txt, baseDir)));
}

// ---------------------------------------------------------------------------
// The group's side

void TQVShapes::setToGpx(const QString& value)
{
    QV_ASSERT_MAIN_THREAD();
    if (FDestroying || FRemoveWhenLoaded)
        return;
    TThreadShapesGPX::Start(this, value);
}

void TQVShapes::setToKml(const QString& value)
{
    QV_ASSERT_MAIN_THREAD();
    if (FDestroying || FRemoveWhenLoaded)
        return;
    TThreadShapesKml::Start(this, value, BaseDir);
}

void TQVShapes::ConvertWorkerDone(TThreadShapesConvert* worker)
{
    auto it = std::find_if(
        FConvertWorkers.begin(), FConvertWorkers.end(), [worker](const auto& w) { return w.get() == worker; });
    if (it == FConvertWorkers.end())
        return;
    std::unique_ptr<TThreadShapesConvert> ended = std::move(*it);
    FConvertWorkers.erase(it);
    HandOffLoader(std::move(ended));
}

void TQVShapes::AbortConvertWorkers()
{
    for (const auto& worker : FConvertWorkers)
        worker->Abort();
}

void TQVShapes::CancelConvertWorkers()
{
    for (const auto& worker : FConvertWorkers)
        worker->Cancel();
}

void TQVShapes::WakeConvertWorkers()
{
    for (const auto& worker : FConvertWorkers)
        worker->Wake();
}

void TQVShapes::JoinConvertWorkers()
{
    // Taken out first: the pumping wait may run other main-thread code.
    std::vector<std::unique_ptr<TThreadShapesConvert>> workers = std::move(FConvertWorkers);
    FConvertWorkers.clear();
    for (const auto& worker : workers)
        worker->Cancel();
    for (const auto& worker : workers)
        worker->Join();
}

// ---------------------------------------------------------------------------
// The set's side: imports go into the default group

void TQVShapesGroup::setToGpx(const QString& value) { getShapes(QString())->setToGpx(value); }

void TQVShapesGroup::setToKml(const QString& value)
{
    TQVShapes* group = getShapes(QString());
    group->BaseDir = FBaseDir;
    group->setToKml(value);
}

void TQVShapesGroup::setToGeoJSon(const QString& value) { getShapes(QString())->setToGeoJSon(value); }
