// Threading and messaging of the map: the locked string list that every worker
// queue uses, the threaded timer that drives the map control's 50 ms and 16 ms
// ticks, the main-thread notification queue and the map observer.
#pragma once

#include "qvStringList.h"
#include "qvThreads.h"
#include "qvTypes.h"

#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// A string list behind a re-entrant lock. Every call holds the lock for its
// whole duration; LockList ... UnlockList brackets a sequence of direct
// operations on the inner list. Objects are not owned unless the inner list is
// told so.
class TThreadStringList : public TObject {
public:
    TThreadStringList();
    ~TThreadStringList() override;
    TThreadStringList(const TThreadStringList&) = delete;
    TThreadStringList& operator=(const TThreadStringList&) = delete;

    // Enters the lock and returns the inner list; pair with UnlockList.
    TStringList* LockList();
    void UnlockList();

    int32_t Add(const QString& s);
    int32_t AddObject(const QString& s, TObject* obj);
    void AddStrings(const TStringList& strings);
    void Delete(int32_t index);
    void Clear();
    // Exchanges only when both indexes lie in the list; otherwise nothing.
    void Exchange(int32_t index1, int32_t index2);
    bool Find(const QString& s, int32_t& index);
    void Insert(int32_t index, const QString& s);
    void InsertObject(int32_t index, const QString& s, TObject* obj);
    int32_t IndexOf(const QString& s);
    int32_t IndexOfName(const QString& name);
    int32_t IndexOfObject(const TObject* obj);
    void Sort();
    QString GetText();
    bool LoadFromFile(const QString& fileName);
    void LoadFromStream(const QByteArray& data);
    bool SaveToFile(const QString& fileName);
    void SaveToStream(QByteArray& data);
    QString GetNames(int32_t index);
    TObject* GetObjects(int32_t index);
    void SetObjects(int32_t index, TObject* obj);
    QString GetValues(const QString& name);
    void SetValues(const QString& name, const QString& value);
    QString GetStrings(int32_t index);
    void SetStrings(int32_t index, const QString& s);

    TDuplicates Duplicates();
    void setDuplicates(TDuplicates value);
    int32_t Capacity();
    void setCapacity(int32_t value);
    QString CommaText();
    void setCommaText(const QString& value);
    int32_t Count();
    QChar Delimiter();
    void setDelimiter(QChar value);
    QString DelimitedText();
    void setDelimitedText(const QString& value);
    QString Text();
    void setText(const QString& value);

private:
    std::recursive_mutex FLock;
    std::unique_ptr<TStringList> FStringList;
};

// Holds a TThreadStringList's lock for a scope and gives the inner list.
class TListLock {
public:
    explicit TListLock(TThreadStringList& list)
        : FList(list)
        , FInner(list.LockList())
    {
    }
    ~TListLock() { FList.UnlockList(); }
    TListLock(const TListLock&) = delete;
    TListLock& operator=(const TListLock&) = delete;
    TStringList* operator->() const { return FInner; }
    TStringList& operator*() const { return *FInner; }

private:
    TThreadStringList& FList;
    TStringList* FInner;
};

// The texts of a list, first to last, read under its lock.
inline QStringList ListStrings(TThreadStringList& list)
{
    TListLock inner(list);
    QStringList strings;
    for (int32_t i = 0; i < inner->Count(); ++i)
        strings << inner->Strings(i);
    return strings;
}

// Removes entry index of a list that owns its objects and hands its object
// to the caller instead of freeing it.
template <typename T> std::unique_ptr<T> TakeObject(TStringList& list, int32_t index)
{
    TObject* obj = list.Objects(index);
    list.setObjects(index, nullptr);
    list.Delete(index);
    return std::unique_ptr<T>(static_cast<T*>(obj));
}

// The stop of a worker as its body and its hand-overs see it: raised once by
// the owner (RequestStop, or the worker's destructor), never lowered. Copies
// share it, so a call posted by the worker can still look at it after the
// worker went. A token made on its own never stops.
class TStopToken {
public:
    TStopToken();
    bool StopRequested() const { return FStop->load(); }
    // The flag itself, for the calls that take an abort or a cancel flag (a
    // transfer, RunOnMainThread, a reader's look at its stop).
    const std::atomic<bool>* Flag() const { return FStop.get(); }
    // Any thread: runs fn at a later turn of the main thread unless the stop
    // was raised by then (the owner that raised it may be gone).
    void Post(std::function<void()> fn) const;
    // Any thread: runs fn on the main thread and waits for it; false when the
    // stop was raised before fn started (fn then never runs).
    bool HandOver(const std::function<void()>& fn) const;

private:
    friend class TJoinableThread;
    std::shared_ptr<std::atomic<bool>> FStop;
};

// What a join on the main thread runs while it waits for the worker's end.
enum class TJoinServes : uint8_t {
    // The calls workers hand over to the main thread (a worker of this one
    // may be waiting for one to finish), but no event of the platform.
    HandOvers,
    // Nothing: for a worker that never waits for the main thread, whose
    // owner must run no other code while it joins (a timer freed inside its
    // own handler, a save whose worker still reads the shapes).
    Nothing,
};

// The one worker thread of the component: every thread in Source/ is one of
// these. Its owner holds it and joins it (it is never detached); the body
// sees the owner's stop through its TStopToken. A join on the main thread
// serves the calls handed over to it (TJoinServes) and sleeps between them,
// woken by the worker's end, instead of polling; it delivers no event of the
// platform, so the owner may be joining from the destructor of a
// half-destroyed widget.
//
// Lifecycle: idle -> Start -> running -> finished (the body returned) ->
// joined (Join, or the destructor, which raises the stop first). The stop
// may be raised at any time, before Start too, and stays raised: a later
// Start runs its body with the stop raised. The body must not throw (it
// ends the process, as any thread's would): it catches what it calls. A
// thread's join of itself returns at once.
class TJoinableThread {
public:
    explicit TJoinableThread(TJoinServes serves = TJoinServes::HandOvers)
        : FServes(serves)
    {
    }
    ~TJoinableThread();
    TJoinableThread(const TJoinableThread&) = delete;
    TJoinableThread& operator=(const TJoinableThread&) = delete;

    // Runs body on a new thread. Idle or joined threads only.
    void Start(std::function<void()> body);
    void Start(std::function<void(const TStopToken&)> body);
    // Any thread: raises the stop the body and its hand-overs see. A body
    // asleep on a wait of its own is woken by its owner.
    void RequestStop() { *FToken.FStop = true; }
    bool StopRequested() const { return FToken.StopRequested(); }
    // The stop as the body sees it.
    const TStopToken& Token() const { return FToken; }
    // True once the body has returned, and for a thread never started.
    bool Finished() const;
    // Started and not yet joined.
    bool Joinable() const { return FThread.joinable(); }
    // Waits until the thread has ended, on the main thread serving what the
    // kind of join serves.
    void Join();

private:
    struct TState;
    const TJoinServes FServes;
    TStopToken FToken;
    std::shared_ptr<TState> FState;
    std::thread FThread;
};

// A thread that waits Interval ms (by GetTickCountMs, so a test's fake clock
// drives it), then runs OnTimer on the main thread by a synchronous hand-over
// and waits again; the interval counts from the end of the previous handler.
// The thread sleeps until its next due time and wakes for nothing else but a
// stop, a resume, the end of its handler (when it already waits for that) or
// a step of a hooked clock (NotifyClockChanged): an idle map costs one wake-up
// per tick and timer.
//
// Lifecycle: created -> (Start when created suspended) -> running <-> paused
// -> stopped by doTermine (or the destructor). A round: wait the interval,
// hand the handler over, sleep one interval from the hand-over, then (rarely
// needed) wait for the handler's end and for the rest of the interval after
// it; pausing takes effect before the next round. The hand-over is posted
// rather than blocking, so the thread can sleep through the handler and the
// interval in one wait; it still never starts a round before the previous
// handler ended. The loop's state is shared by this handle, the thread and a
// queued hand-over, and goes with the last of them, so the loop "frees
// itself" when it ends. After doTermine returns OnTimer is never called
// again, even by a hand-over already queued. The destructor stops the loop and
// joins it without delivering any event (the thread never waits for the main
// thread once stopped), so it may run inside the timer's own handler or in
// the destructor of a half-destroyed owner.
// OnTimer, Pause and doTermine belong to the main thread.
//
// Idle sleep: a handler that finds nothing to do calls SleepWhenIdle; after
// that run the loop sleeps, without reading the clock, until Wake (from any
// thread, or WakeSleepingTimers for every timer), the optional due time, a
// stop or a resume, then goes on with its interval counted from the end of
// that run. A Wake between the start of the run and the sleep cancels the
// sleep, so work created while the handler looked is not missed.
class TThreadedTimer : public TObject {
public:
    TThreadedTimer(bool ACreateSuspended, uint32_t AInterval);
    ~TThreadedTimer() override;
    TThreadedTimer(const TThreadedTimer&) = delete;
    TThreadedTimer& operator=(const TThreadedTimer&) = delete;

    // Starts a timer created suspended; no effect otherwise.
    void Start();
    // Ends the loop: no handler runs after this call.
    void doTermine();
    bool Pause() const;
    void setPause(bool value);
    const TNotifyEvent& OnTimer() const;
    void setOnTimer(TNotifyEvent value);
    uint32_t Interval() const;
    // True once the thread's loop has ended.
    bool Finished() const;

    // Inside the handler only (ignored elsewhere): the loop sleeps after this
    // run until woken, or until the clock reaches dueTick when one is given.
    void SleepWhenIdle(std::optional<uint32_t> dueTick = std::nullopt);
    // Any thread: ends an idle sleep, or cancels one the running handler asked.
    void Wake();
    // The handler runs handed over so far (a count for tests and benchmarks).
    uint64_t Rounds() const;
    // The loop sleeps for want of work (tests and benchmarks).
    bool Sleeping() const;

    // The loop's state (opaque outside the timer's file).
    struct TState;

private:
    static void Loop(std::shared_ptr<TState> s);
    static void Body(const std::shared_ptr<TState>& s);
    std::shared_ptr<TState> FState;
    TJoinableThread FThread { TJoinServes::Nothing };
};

// Wakes every threaded timer that sleeps for want of work (any thread): the
// call of a worker that made work for a timer's handler without knowing
// which timer serves it (a received tile, a picture, a started animation).
void WakeSleepingTimers();

// On the main thread: processes events, sleeping while none come, until done()
// holds. done() must turn true only through an event of the main thread (a
// hand-over of a worker, a posted call) or before a WakeMainThread call, or
// the wait never ends. Elsewhere it returns at once when done() holds, and
// must not be used otherwise.
void PumpEventsUntil(const std::function<bool()>& done);
// Wakes a PumpEventsUntil or ServeHandOversUntil of the main thread to test
// its condition again.
void WakeMainThread();

// Runs work to its end on a thread of its own while the main thread serves
// every event (a long read or conversion leaves the map painting and its
// timers ticking); off the main thread, or without an application, work
// runs at once on the calling thread. What work throws is thrown again here.
// The main thread's code may run meanwhile: the caller must cope with it as
// with any pumping wait.
void RunOffMainThread(const std::function<void()>& work);

// One deferred request of the notification queue. The queue owns the entry;
// WParam and LParam are not owned.
class TqvNotifyMessage : public TObject {
public:
    uint32_t msg = 0;
    // Abort: the entry is dropped unhandled when its turn comes.
    bool Abort = false;
    TObject* WParam = nullptr;
    TObject* LParam = nullptr;
};

// Queue message numbers (they share the range 3024..3060 with the observer
// messages, with other meanings).
constexpr uint32_t QV_NOTIFY_REPAINT = 3024; // delivered at once, never queued
constexpr uint32_t QV_NOTIFY_BOUNDS = 3025;
constexpr uint32_t QV_NOTIFY_HIDEHINT = 3026;
constexpr uint32_t QV_NOTIFY_LOAD = 3027; // may be queued several times
constexpr uint32_t QV_NOTIFY_DIRECTION = 3028;
constexpr uint32_t QV_NOTIFY_FITBOUNDS = 3029;
constexpr uint32_t QV_NOTIFY_RELOAD = 3054;
constexpr uint32_t QV_NOTIFY_CENTER = 3057;
constexpr uint32_t QV_NOTIFY_LOCATIONCHANGE = 3058;
constexpr uint32_t QV_NOTIFY_PANTO = 3060;

// Main-thread queue of deferred requests to the map control, one delivered per
// PumpMessage. Entries: text the message number in decimal, object the owned
// TqvNotifyMessage (the list owns its objects, so Clear, Delete and the
// destructor free them). No lock: workers post from inside a hand-over to the
// main thread.
class TQvNotify : public TStringList {
public:
    TQvNotify();
    ~TQvNotify() override;

    void NotifyMessage(uint32_t MsgConst, TObject* WParam, TObject* LParam);
    // Delivers the oldest entry (at most one per call).
    void PumpMessage();
    // Marks the pending entries carrying WParam as aborted: call it when that
    // object goes, so it is never delivered.
    void Remove(TObject* WParam);

    const TNotifyEvent& OnLocationChange() const { return FOnLocationChange; }
    void setOnLocationChange(TNotifyEvent v) { FOnLocationChange = std::move(v); }
    const TNotifyEvent& OnPanTo() const { return FOnPanTo; }
    void setOnPanTo(TNotifyEvent v) { FOnPanTo = std::move(v); }
    const TNotifyEvent& OnCenter() const { return FOnCenter; }
    void setOnCenter(TNotifyEvent v) { FOnCenter = std::move(v); }
    const TNotifyEvent& OnFitBounds() const { return FonFitBounds; }
    void setOnFitBounds(TNotifyEvent v) { FonFitBounds = std::move(v); }
    const TNotifyEvent& OnRepaint() const { return FOnRepaint; }
    void setOnRepaint(TNotifyEvent v) { FOnRepaint = std::move(v); }
    const TNotifyEvent& OnBounds() const { return FOnBounds; }
    void setOnBounds(TNotifyEvent v) { FOnBounds = std::move(v); }
    const TNotifyEvent& OnHidehint() const { return FOnHidehint; }
    void setOnHidehint(TNotifyEvent v) { FOnHidehint = std::move(v); }
    const TNotifyEvent& OnLoad() const { return FOnLoad; }
    void setOnLoad(TNotifyEvent v) { FOnLoad = std::move(v); }
    const TNotifyEvent& OnDirection() const { return FOnDirection; }
    void setOnDirection(TNotifyEvent v) { FOnDirection = std::move(v); }
    const TNotifyEvent& OnReload() const { return FOnReload; }
    void setOnReload(TNotifyEvent v) { FOnReload = std::move(v); }
    // Called after an entry was queued (the owner wakes whatever pumps it).
    const TNotifyEvent& OnQueued() const { return FOnQueued; }
    void setOnQueued(TNotifyEvent v) { FOnQueued = std::move(v); }

private:
    TNotifyEvent FOnLocationChange;
    TNotifyEvent FOnPanTo;
    TNotifyEvent FOnCenter;
    TNotifyEvent FonFitBounds;
    TNotifyEvent FOnRepaint;
    TNotifyEvent FOnBounds;
    TNotifyEvent FOnHidehint;
    TNotifyEvent FOnLoad;
    TNotifyEvent FOnDirection;
    TNotifyEvent FOnReload;
    TNotifyEvent FOnQueued;
    // FInNotifyMessage: NotifyMessage is running (its 3024 handler may post).
    bool FInNotifyMessage = false;
};

// Observer message numbers.
constexpr uint32_t QV_MAP_FREE = 3030;
constexpr uint32_t QV_MAP_MOVE = 3031;
constexpr uint32_t QV_MAP_BOUNDS = 3032;
constexpr uint32_t QV_MAP_RESIZE = 3033;
constexpr uint32_t QV_MAP_ZOOM = 3034;
constexpr uint32_t QV_MAP_TILESERVER = 3035;
constexpr uint32_t QV_MAP_ADDROUTE = 3036;
constexpr uint32_t QV_MAP_ENDMOVE = 3038;
constexpr uint32_t QV_MAP_ROTATION = 3039;
constexpr uint32_t QV_MAP_MOUSEMOVE = 3040;
constexpr uint32_t QV_MAP_MOUSECLICK = 3041;
constexpr uint32_t QV_MAP_ANIMATION = 3042;
constexpr uint32_t QV_MAP_SHAPECLICK = 3043;
constexpr uint32_t QV_MAP_SHAPERIGHTCLICK = 3044;
constexpr uint32_t QV_MAP_SHAPEDRAG = 3045;
constexpr uint32_t QV_MAP_SHAPEDRAGEND = 3046;
constexpr uint32_t QV_MAP_SHAPEDBLCLICK = 3047;
constexpr uint32_t QV_MAP_SHAPEMOUSEOUT = 3048;
constexpr uint32_t QV_MAP_SHAPEMOUSEOVER = 3049;
constexpr uint32_t QV_MAP_SHAPEMOVE = 3050;
constexpr uint32_t QV_MAP_LOAD = 3051;
constexpr uint32_t QV_MAP_SHAPEDESCRIPTION = 3052;
constexpr uint32_t QV_MAP_SHAPEHINT = 3053;
constexpr uint32_t QV_MAP_PAINT = 3055;
constexpr uint32_t QV_MAP_SHAPESPAINT = 3056;
constexpr uint32_t QV_MAP_HIRESCHANGE = 3057;
constexpr uint32_t QV_MAP_SHAPESCHANGE = 3058;
constexpr uint32_t QV_MAP_ACTIVECHANGE = 3059;
constexpr uint32_t QV_MAP_SHAPEPROPERTIES = 3060;

// Holder of map event handlers, driven by message number by the map control
// (main thread only). Every map layer owns one.
class TNativeMapObserver : public TObject {
public:
    TNativeMapObserver() = default;

    // Calls the handler of msg (3030 also sets MapFree first); numbers without
    // a handler are ignored.
    void Send(uint32_t msg, TObject* WParam);

    // MapFree: message 3030 arrived, the map is going.
    bool MapFree() const { return FMapFree; }
    // The map delivers messages only while MinZoom <= its zoom <= MaxZoom.
    uint8_t MaxZoom() const { return FMaxZoom; }
    void setMaxZoom(uint8_t v) { FMaxZoom = v; }
    uint8_t MinZoom() const { return FMinZoom; }
    void setMinZoom(uint8_t v) { FMinZoom = v; }
    // The map's delivery rule: MinZoom <= zoom <= MaxZoom.
    bool ZoomInRange(int32_t zoom) const { return FMinZoom <= zoom && zoom <= FMaxZoom; }

#define QV_OBSERVER_EVENT(Name)                                                                                        \
public:                                                                                                                \
    const TNotifyEvent& Name() const { return F##Name; }                                                               \
    void set##Name(TNotifyEvent v) { F##Name = std::move(v); }                                                         \
                                                                                                                       \
private:                                                                                                               \
    TNotifyEvent F##Name;

    QV_OBSERVER_EVENT(OnMapFree)
    QV_OBSERVER_EVENT(OnMapTileServer)
    QV_OBSERVER_EVENT(OnMapResize)
    QV_OBSERVER_EVENT(OnMapEndMove)
    QV_OBSERVER_EVENT(OnMapMove)
    QV_OBSERVER_EVENT(OnMapMouseMove)
    QV_OBSERVER_EVENT(OnMapMouseClick)
    QV_OBSERVER_EVENT(OnMapBounds)
    QV_OBSERVER_EVENT(OnMapAddRoute)
    QV_OBSERVER_EVENT(OnMapRotation)
    // The map's tick runs while something listens to it: a handler set
    // later wakes it.
public:
    const TNotifyEvent& OnMapAnimation() const { return FOnMapAnimation; }
    void setOnMapAnimation(TNotifyEvent v)
    {
        FOnMapAnimation = std::move(v);
        WakeSleepingTimers();
    }

private:
    TNotifyEvent FOnMapAnimation;
    QV_OBSERVER_EVENT(OnMapShapeDrag)
    QV_OBSERVER_EVENT(OnMapShapeDragEnd)
    QV_OBSERVER_EVENT(OnMapShapeMove)
    QV_OBSERVER_EVENT(OnMapShapeDescription)
    QV_OBSERVER_EVENT(OnMapShapeProperties)
    QV_OBSERVER_EVENT(OnMapShapeHint)
    QV_OBSERVER_EVENT(OnMapShapeClick)
    QV_OBSERVER_EVENT(OnMapShapeDblClick)
    QV_OBSERVER_EVENT(OnMapShapeRightClick)
    QV_OBSERVER_EVENT(OnMapShapeMouseOut)
    QV_OBSERVER_EVENT(OnMapShapeMouseOver)
    QV_OBSERVER_EVENT(OnMapLoad)
    QV_OBSERVER_EVENT(OnShapesPaint)
    QV_OBSERVER_EVENT(OnMapActiveChange)
    QV_OBSERVER_EVENT(OnMapHiResChange)
    QV_OBSERVER_EVENT(OnMapPaint)
    QV_OBSERVER_EVENT(OnMapzoom)
    QV_OBSERVER_EVENT(OnMapShapesChange)
#undef QV_OBSERVER_EVENT

private:
    bool FMapFree = false;
    uint8_t FMaxZoom = 23;
    uint8_t FMinZoom = 0;
};
