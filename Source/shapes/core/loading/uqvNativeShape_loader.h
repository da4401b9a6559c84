// The GeoJSON worker of a shape group: parses vector-tile texts into the
// group's shapes off the main thread.
#pragma once

#include "uqvNativeShape_geojson_scan.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

class TQVShapes;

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
   marked for removal. Detached (the group is going): no hand-over runs any
   more and the group waits, pumping events, until the thread has ended.
   Either way the loading mark is cleared exactly once. */
class TThreadShapesgeoJson : public TObject, public std::enable_shared_from_this<TThreadShapesgeoJson> {
public:
    // Marks the group as loading and starts the thread with the entry.
    static std::shared_ptr<TThreadShapesgeoJson> Start(TQVShapes* shapes, TGeoJSONEntry first);
    TThreadShapesgeoJson(const TThreadShapesgeoJson&) = delete;
    TThreadShapesgeoJson& operator=(const TThreadShapesgeoJson&) = delete;

    // Appends an entry to the queue.
    void Add(TGeoJSONEntry value);
    // Parses no further entry and skips the completion.
    void Abort() { FAbort = true; }
    bool Aborted() const { return FAbort.load(); }
    // Entries still waiting.
    int32_t Waiting();
    // No hand-over may run any more (several groups going together are all
    // cancelled before any of them waits, so no hand-over of one runs while
    // another is being freed).
    void Cancel();
    // The group is going: cancels and waits (pumping) until the thread has
    // ended. Main thread.
    void Detach();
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
    // FDetached: the group is going; no hand-over may run.
    std::atomic<bool> FDetached { false };
    // FFinished: the thread has done its last step with the group.
    std::atomic<bool> FFinished { false };
    std::atomic<int32_t> FParsed { 0 };
};
