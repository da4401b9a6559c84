// The GeoJSON worker of a shape group.
#include "uqvNativeShape_loader.h"

#include "qvLog.h"
#include "qvThreads.h"
#include "uqvMapUtil_threads.h"
#include "uqvNativeShape_set.h"

void TShapesLoader::Release(std::unique_ptr<TShapesLoader> loader)
{
    if (loader && loader->FInHandOver) {
        TShapesLoader* self = loader.get();
        self->FKeepSelf = std::move(loader);
    }
}

void TShapesLoader::ReleaseAll(std::vector<std::unique_ptr<TShapesLoader>>& loaders)
{
    std::vector<std::unique_ptr<TShapesLoader>> going = std::move(loaders);
    loaders.clear();
    for (auto& loader : going)
        Release(std::move(loader));
}

void TShapesLoader::EndHandOver()
{
    FInHandOver = false;
    if (!FKeepSelf)
        return;
    // Run once the hand-over has returned: the thread then leaves it and
    // ends, and the last copy going joins it.
    std::shared_ptr<TShapesLoader> kept(std::move(FKeepSelf));
    PostToMainThread([kept] { qCDebug(lcShapes) << "a loader whose group went during its hand-over is joined"; });
}

TThreadShapesgeoJson::TThreadShapesgeoJson(TQVShapes* shapes)
    : FShapes(shapes)
{
}

std::unique_ptr<TThreadShapesgeoJson> TThreadShapesgeoJson::Start(TQVShapes* shapes, TGeoJSONEntry first)
{
    std::unique_ptr<TThreadShapesgeoJson> worker(new TThreadShapesgeoJson(shapes));
    worker->FData.push_back(std::move(first));
    shapes->setLoading(true);
    TThreadShapesgeoJson* self = worker.get();
    worker->FThread.Start([self] { self->Execute(); });
    return worker;
}

void TThreadShapesgeoJson::Add(TGeoJSONEntry value)
{
    std::scoped_lock guard(FLock);
    FData.push_back(std::move(value));
}

int32_t TThreadShapesgeoJson::Waiting()
{
    std::scoped_lock guard(FLock);
    return int32_t(FData.size());
}

bool TThreadShapesgeoJson::TakeEntry(TGeoJSONEntry& entry)
{
    std::scoped_lock guard(FLock);
    if (FData.empty())
        return false;
    entry = std::move(FData.front());
    FData.pop_front();
    return true;
}

void TThreadShapesgeoJson::Parse(const TGeoJSONEntry& entry)
{
    // A failing entry costs its own shapes only: the queue goes on and the
    // group is released once as usual.
    try {
        const QString text = GeoJSONEntryText(entry);
        if (TGeoJSONGeometryParser* parser = FShapes->GeoJSONParser())
            parser->setJSON(text);
    } catch (...) {
        // The parser calls the library user's handlers (a point's maker, a
        // shape's events), which may throw anything; the worker must go on
        // with its queue and end cleanly.
        qCWarning(lcShapes) << "GeoJSON text for group" << FShapes->Name() << "failed:" << CurrentExceptionText();
    }
    ++FParsed;
}

void TThreadShapesgeoJson::Execute()
{
    TGeoJSONEntry entry;
    bool completed = false;
    // A cancel aborts too (the stop is raised only after the abort), so the
    // abort alone ends the loop.
    while (!FAbort) {
        while (!FAbort && TakeEntry(entry))
            Parse(entry);
        if (FAbort)
            break;
        bool done = true;
        // Dropped when the group goes before the main thread takes it.
        if (!FThread.Token().HandOver([this, &done] { done = Complete(); }))
            break;
        if (done) {
            completed = true;
            break;
        }
    }
    if (!completed)
        FThread.Token().HandOver([this] { Release(); });
}

bool TThreadShapesgeoJson::Complete()
{
    if (FThread.StopRequested())
        return true;
    if (FAbort)
        return false; // aborted meanwhile: Release takes over
    if (Waiting() > 0)
        return false; // a text came after the queue ran dry: parse it too
    TQVShapes* group = FShapes;
    const bool vectorTile = IsVectorTileGroup(group);
    // Last use of this: the group hands the worker to its set, which joins
    // the thread.
    group->GeoJSONWorkerDone(this);
    TQVShapesGroup* set = group->Owner();
    if (!set)
        return true;
    if (vectorTile)
        set->Repaint();
    else if (group->ParentControl() && set->Notify())
        set->Notify()->NotifyMessage(QV_NOTIFY_LOAD, group, nullptr);
    return true;
}

void TThreadShapesgeoJson::Release()
{
    if (FThread.StopRequested())
        return;
    TQVShapes* group = FShapes;
    const bool remove = group->RemoveWhenLoaded();
    group->GeoJSONWorkerDone(this);
    if (remove && group->Owner())
        group->Owner()->RemoveShapes(group);
}

void TThreadShapesgeoJson::Cancel()
{
    // The abort first: the worker's loop looks at the abort alone.
    FAbort = true;
    FThread.RequestStop();
}
