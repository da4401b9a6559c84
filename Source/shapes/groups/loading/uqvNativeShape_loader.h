// The GeoJSON worker of a shape group: parses vector-tile texts into the
// group's shapes off the main thread.
#pragma once

#include "uqvMapUtil_threads.h"
#include "uqvNativeShape_geojson_scan.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class TQVShapes;

// What a group and its set see of a loader worker. The worker's thread runs
// while its owner holds it: the group while the worker works for it, then the
// set, which joins it (a worker's last hand-over may remove its group, so it
// outlives the group).
class TShapesLoader : public TObject {
public:
    // No hand-over may run any more (every loader of a set or a group going
    // is cancelled before any is joined, so no hand-over of one runs while
    // another is being freed).
    virtual void Cancel() = 0;
    // Cancels and waits until the thread has ended, serving hand-overs on
    // the main thread (a hand-over already under way finishes first).
    void Join()
    {
        Cancel();
        FThread.Join();
    }
    // The thread has done its last step with the group.
    bool Finished() const { return FThread.Finished(); }
    // The owner lets the loader go (the owner is going). A loader whose
    // hand-over is under way below on the main thread's stack (a text read
    // serving events) can be neither joined (its thread waits for that very
    // hand-over) nor freed (the hand-over still runs in it): it keeps
    // itself, and is joined on the main thread once the hand-over has
    // returned. Any other is joined now.
    static void Release(std::unique_ptr<TShapesLoader> loader);
    static void ReleaseAll(std::vector<std::unique_ptr<TShapesLoader>>& loaders);

protected:
    // Around a hand-over that serves events (main thread only).
    void BeginHandOver() { FInHandOver = true; }
    void EndHandOver();

    // Its stop is the cancel: the group is going, no hand-over may run.
    TJoinableThread FThread;

private:
    // FInHandOver: a hand-over that serves events is under way.
    bool FInHandOver = false;
    // FKeepSelf: released during that hand-over; handed to the main
    // thread's event loop when it ends.
    std::unique_ptr<TShapesLoader> FKeepSelf;
};

/* One worker per group, alive while its queue has entries.

   Lifecycle: the group's GeoJSON setter starts it with a first entry and
   marks the group as loading -> the worker parses its queue on its own
   thread (entries added meanwhile are parsed by it) -> completion, by a
   synchronous hand-over to the main thread: when the queue is still empty
   there, the group forgets the worker and stops loading; a vector-tile
   group (z-order VectorTileZIndex) repaints the map, another posts 3027 -> the
   thread ends and the worker frees itself.

   Aborted (the group was removed): the text under way is finished (the
   parser cannot be interrupted), nothing more is parsed, the completion is
   skipped; one hand-over then clears the loading mark and removes a group
   marked for removal. Cancelled (the group is going): no hand-over runs
   any more and the group joins the thread. Either way the loading mark is
   cleared exactly once. After its completion or release the group hands the
   worker to its set, which joins it. */
class TThreadShapesgeoJson : public TShapesLoader {
public:
    // Marks the group as loading and starts the thread with the entry; the
    // caller holds the worker until it is joined.
    static std::unique_ptr<TThreadShapesgeoJson> Start(TQVShapes* shapes, TGeoJSONEntry first);
    ~TThreadShapesgeoJson() override { Join(); }
    TThreadShapesgeoJson(const TThreadShapesgeoJson&) = delete;
    TThreadShapesgeoJson& operator=(const TThreadShapesgeoJson&) = delete;

    // Appends an entry to the queue.
    void Add(TGeoJSONEntry value);
    // Parses no further entry and skips the completion.
    void Abort() { FAbort = true; }
    bool Aborted() const { return FAbort.load(); }
    // Entries still waiting.
    int32_t Waiting();
    void Cancel() override;
    // Entries parsed so far (tests).
    int32_t Parsed() const { return FParsed.load(); }

private:
    explicit TThreadShapesgeoJson(TQVShapes* shapes);
    void Execute();
    bool TakeEntry(TGeoJSONEntry& entry);
    void Parse(const TGeoJSONEntry& entry);
    // On the main thread: true when the queue was empty and the group
    // took the completion; false when entries came meanwhile.
    bool Complete();
    // On the main thread, after an abort.
    void Release();

    TQVShapes* FShapes;
    std::mutex FLock;
    // FData: entries waiting, oldest first (under FLock).
    std::deque<TGeoJSONEntry> FData;
    // FAbort: parse nothing more and skip the completion.
    std::atomic<bool> FAbort { false };
    std::atomic<int32_t> FParsed { 0 };
};
