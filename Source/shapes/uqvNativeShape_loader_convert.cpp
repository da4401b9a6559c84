// The GPX and KML loader workers, the group's and the set's import setters,
// and the real importers as the default converters of the file kinds.
#include "uqvNativeShape_loader_convert.h"

#include "qvThreads.h"
#include "uqvMapGPXParser.h"
#include "uqvMapGeoJSonParser.h"
#include "uqvMapKMLParser.h"
#include "uqvNativeShape.h"
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_loader.h"

#include <algorithm>
#include <thread>

namespace {

// The abort flag of the worker converting on this thread.
thread_local const std::atomic<bool>* CurrentAbort = nullptr;

class TAbortScope {
public:
    explicit TAbortScope(const std::atomic<bool>* flag) { CurrentAbort = flag; }
    ~TAbortScope() { CurrentAbort = nullptr; }
    TAbortScope(const TAbortScope&) = delete;
    TAbortScope& operator=(const TAbortScope&) = delete;
};

bool AbortRaised() { return CurrentAbort && CurrentAbort->load(); }

// How often a hand-over is tried again while the group's GeoJSON worker
// still fills it.
constexpr uint32_t HandOverRetryMs = 5;

} // namespace

const std::atomic<bool>* ShapesConversionAbortFlag() { return CurrentAbort; }

// The real importers. Each GPX conversion uses an importer of its own; KML
// conversions share the process's importer one after the other (its styles
// carry over), each document starting from a clean reading state.
bool DefaultShapesConverter(TQVMapFileKind kind, const QString& text, const QString& baseDir, QString& shapesText)
{
    QString result;
    switch (kind) {
    case mfkGpx:
        result = GPXStrToQVMap(text, CurrentAbort);
        break;
    case mfkKml:
        result = KMLStrToQVMap(text, baseDir, CurrentAbort);
        break;
    case mfkGeoJSON:
        result = GeoJSONStrToQVMap(text, CurrentAbort);
        break;
    default:
        return false;
    }
    if (AbortRaised())
        return false;
    shapesText = result;
    return true;
}

// ---------------------------------------------------------------------------
// Workers

TThreadShapesConvert::TThreadShapesConvert(TQVShapes* shapes, TQVMapFileKind kind, QString txt, QString baseDir)
    : FShapes(shapes)
    , FKind(kind)
    , FTxt(std::move(txt))
    , FBaseDir(std::move(baseDir))
{
}

void TThreadShapesConvert::Launch(const std::shared_ptr<TThreadShapesConvert>& worker)
{
    TQVShapes* group = worker->FShapes;
    group->FConvertWorkers.push_back(worker);
    // Written only when it changes: a GeoJSON worker filling the group reads
    // the mark on its own thread.
    if (!group->isLoading())
        group->setLoading(true);
    std::thread([self = worker] { self->Execute(); }).detach();
}

void TThreadShapesConvert::Execute()
{
    QString shapes;
    {
        TAbortScope scope(&FAbort);
        bool ok = false;
        try {
            ok = ConvertToShapesText(FKind, FTxt, FBaseDir, shapes);
        } catch (...) {
            ok = false;
        }
        // A failed conversion loads nothing, but still ends the load.
        if (!ok)
            shapes.clear();
    }
    FTxt = std::move(shapes);
    while (!FDetached) {
        bool done = true;
        // Dropped when the group goes before the main thread takes it.
        if (!RunOnMainThread([this, &done] { done = HandOver(); }, &FDetached))
            break;
        if (done)
            break;
        SleepMs(HandOverRetryMs);
    }
    FFinished = true;
}

bool TThreadShapesConvert::HandOver()
{
    if (FDetached)
        return true;
    TQVShapes* group = FShapes;
    // Never two loaders filling the group at once.
    if (!FAbort && group->GeoJSONWorker())
        return false;
    // Last use of this: the group drops its reference (the thread still
    // holds one).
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
    try {
        group->setToTxt(FTxt);
    } catch (...) {
        group->setLoading(false);
    }
    FTxt.clear();
    if (group->HasLoaders() && !group->isLoading())
        group->setLoading(true);
    return true;
}

void TThreadShapesConvert::Cancel()
{
    FAbort = true;
    FDetached = true;
}

void TThreadShapesConvert::Detach()
{
    Cancel();
    // Hand-overs posted meanwhile are dropped by the pump below.
    while (!FFinished)
        WaitMs(1);
}

TThreadShapesGPX::TThreadShapesGPX(TQVShapes* shapes, const QString& txt)
    : TThreadShapesConvert(shapes, mfkGpx, txt, QString())
{
}

void TThreadShapesGPX::Start(TQVShapes* shapes, const QString& txt)
{
    Launch(std::shared_ptr<TThreadShapesConvert>(new TThreadShapesGPX(shapes, txt)));
}

TThreadShapesKml::TThreadShapesKml(TQVShapes* shapes, const QString& txt, const QString& baseDir)
    : TThreadShapesConvert(shapes, mfkKml, txt, baseDir)
{
}

void TThreadShapesKml::Start(TQVShapes* shapes, const QString& txt, const QString& baseDir)
{
    Launch(std::shared_ptr<TThreadShapesConvert>(new TThreadShapesKml(shapes, txt, baseDir)));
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
    std::erase_if(FConvertWorkers, [worker](const auto& w) { return w.get() == worker; });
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

void TQVShapes::DetachConvertWorkers()
{
    // Taken out first: the pumping wait may run other main-thread code.
    std::vector<std::shared_ptr<TThreadShapesConvert>> workers = std::move(FConvertWorkers);
    FConvertWorkers.clear();
    for (const auto& worker : workers)
        worker->Cancel();
    for (const auto& worker : workers)
        worker->Detach();
}

// ---------------------------------------------------------------------------
// The set's side: imports go into the default group

void TQVShapesGroup::setToGpx(const QString& value) { getShapes(QString())->setToGpx(value); }

void TQVShapesGroup::setToKml(const QString& value)
{
    TQVShapes* group = getShapes(QString());
    group->BaseDir = BaseDir;
    group->setToKml(value);
}

void TQVShapesGroup::setToGeoJSon(const QString& value) { getShapes(QString())->setToGeoJSon(value); }
