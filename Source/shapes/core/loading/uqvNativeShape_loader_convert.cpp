// The GPX and KML loader workers and the group's and the set's import setters.
#include "uqvNativeShape_loader_convert.h"

#include "qvThreads.h"
#include "uqvNativeShape_group.h"
#include "uqvNativeShape_loader.h"
#include "uqvNativeShape_set.h"

#include <algorithm>
#include <thread>

namespace {

// How often a hand-over is tried again while the group's GeoJSON worker
// still fills it.
constexpr uint32_t HandOverRetryMs = 5;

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
        TShapesConversionAbortScope scope(&FAbort);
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
