// The GeoJSON worker of a shape group.
#include "uqvNativeShape_loader.h"

#include "qvThreads.h"
#include "uqvMapUtil_threads.h"
#include "uqvNativeShape_set.h"

#include <thread>

TThreadShapesgeoJson::TThreadShapesgeoJson(TQVShapes* shapes)
    : FShapes(shapes)
{
}

std::shared_ptr<TThreadShapesgeoJson> TThreadShapesgeoJson::Start(TQVShapes* shapes, TGeoJSONEntry first)
{
    std::shared_ptr<TThreadShapesgeoJson> worker(new TThreadShapesgeoJson(shapes));
    worker->FData.push_back(std::move(first));
    shapes->setLoading(true);
    // The thread keeps the worker alive until its last step: it frees itself.
    std::thread([self = worker] { self->Execute(); }).detach();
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
    }
    ++FParsed;
}

void TThreadShapesgeoJson::Execute()
{
    TGeoJSONEntry entry;
    bool completed = false;
    while (!FAbort && !FDetached) {
        while (!FAbort && !FDetached && TakeEntry(entry))
            Parse(entry);
        if (FAbort || FDetached)
            break;
        bool done = true;
        // Dropped when the group goes before the main thread takes it.
        if (!RunOnMainThread([this, &done] { done = Complete(); }, &FDetached))
            break;
        if (done) {
            completed = true;
            break;
        }
    }
    if (!completed)
        RunOnMainThread([this] { Release(); }, &FDetached);
    FFinished = true;
}

bool TThreadShapesgeoJson::Complete()
{
    if (FDetached)
        return true;
    if (FAbort)
        return false; // aborted meanwhile: Release takes over
    if (Waiting() > 0)
        return false; // a text came after the queue ran dry: parse it too
    TQVShapes* group = FShapes;
    const bool vectorTile = IsVectorTileGroup(group);
    // Last use of this: the group drops its reference (the thread still
    // holds one).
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
    if (FDetached)
        return;
    TQVShapes* group = FShapes;
    const bool remove = group->RemoveWhenLoaded();
    group->GeoJSONWorkerDone(this);
    if (remove && group->Owner())
        group->Owner()->RemoveShapes(group);
}

void TThreadShapesgeoJson::Cancel()
{
    FAbort = true;
    FDetached = true;
}

void TThreadShapesgeoJson::Detach()
{
    Cancel();
    // The text under way is finished first; hand-overs posted meanwhile are
    // dropped by the pump below.
    while (!FFinished)
        WaitMs(1);
}
