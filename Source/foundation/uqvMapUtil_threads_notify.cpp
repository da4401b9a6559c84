#include "uqvMapUtil_threads.h"

#include "qvLog.h"

TQvNotify::TQvNotify()
    : TStringList(true)
{
}

TQvNotify::~TQvNotify() { Clear(); }

void TQvNotify::NotifyMessage(uint32_t MsgConst, TObject* WParam, TObject* LParam)
{
    // A post from inside the 3024 handler (the only call-out here) is dropped.
    if (FInNotifyMessage)
        return;
    struct TInNotify {
        bool& Flag;
        explicit TInNotify(bool& f)
            : Flag(f)
        {
            Flag = true;
        }
        ~TInNotify() { Flag = false; }
    } inNotify(FInNotifyMessage);

    if (MsgConst == QV_NOTIFY_REPAINT) {
        if (FOnRepaint) {
            const TNotifyEvent handler = FOnRepaint; // the handler may replace itself
            handler(this);
        }
        return;
    }
    const QString key = QString::number(MsgConst);
    // A pending number keeps its place and its parameters; shape groups that
    // finish loading are each announced, so 3027 always queues.
    if (MsgConst != QV_NOTIFY_LOAD && IndexOf(key) >= 0)
        return;
    auto entry = std::make_unique<TqvNotifyMessage>();
    entry->msg = MsgConst;
    entry->WParam = WParam;
    entry->LParam = LParam;
    AddObject(key, entry.release());
    if (FOnQueued) {
        const TNotifyEvent handler = FOnQueued; // the handler may replace itself
        handler(this);
    }
}

void TQvNotify::PumpMessage()
{
    if (Count() == 0 || FInNotifyMessage)
        return;
    auto* message = dynamic_cast<TqvNotifyMessage*>(Objects(0));
    if (message == nullptr) {
        Delete(0); // not one of ours: the list frees whatever it holds
        return;
    }
    // Taken over from the list: it is freed when this call ends, whatever the handler does.
    std::unique_ptr<TqvNotifyMessage> entry(message);
    setOwnsObjects(false);
    Delete(0);
    setOwnsObjects(true);
    if (entry->Abort)
        return;

    const TNotifyEvent* handler = nullptr;
    TObject* sender = this;
    switch (entry->msg) {
    case QV_NOTIFY_REPAINT:
        handler = &FOnRepaint;
        break;
    case QV_NOTIFY_BOUNDS:
        handler = &FOnBounds;
        break;
    case QV_NOTIFY_HIDEHINT:
        handler = &FOnHidehint;
        break;
    case QV_NOTIFY_LOAD:
        handler = &FOnLoad;
        sender = entry->WParam;
        break;
    case QV_NOTIFY_DIRECTION:
        handler = &FOnDirection;
        break;
    case QV_NOTIFY_FITBOUNDS:
        handler = &FonFitBounds;
        sender = entry->WParam;
        break;
    case QV_NOTIFY_RELOAD:
        handler = &FOnReload;
        break;
    case QV_NOTIFY_CENTER:
        handler = &FOnCenter;
        break;
    case QV_NOTIFY_LOCATIONCHANGE:
        handler = &FOnLocationChange;
        break;
    case QV_NOTIFY_PANTO:
        handler = &FOnPanTo;
        sender = entry->WParam;
        break;
    default:
        return;
    }
    if (!*handler)
        return;
    // A copy: the handler may replace itself or free this queue (with the map
    // control); nothing of the queue is touched after the call.
    const TNotifyEvent call = *handler;
    try {
        call(sender);
    } catch (...) {
        // The handler is the library user's and may throw anything; a
        // failing request must not stop the requests queued behind it.
        qCWarning(lcFoundation) << "notification" << entry->msg << "failed:" << CurrentExceptionText();
    }
}

void TQvNotify::Remove(TObject* WParam)
{
    // Every pending entry, not only the first: 3027 may be queued twice for the
    // same group, and a second entry left behind would hand a freed object out.
    for (int32_t i = 0; i < Count(); ++i)
        if (auto* entry = dynamic_cast<TqvNotifyMessage*>(Objects(i)); entry && entry->WParam == WParam)
            entry->Abort = true;
}

void TNativeMapObserver::Send(uint32_t msg, TObject* WParam)
{
    if (msg == QV_MAP_FREE)
        FMapFree = true;
    const TNotifyEvent* handler = nullptr;
    bool passed = false; // the handler's sender is WParam, else the observer
    switch (msg) {
    // clang-format off
    case QV_MAP_FREE:             handler = &FOnMapFree; passed = true; break;
    case QV_MAP_MOVE:             handler = &FOnMapMove; break;
    case QV_MAP_BOUNDS:           handler = &FOnMapBounds; break;
    case QV_MAP_RESIZE:           handler = &FOnMapResize; break;
    case QV_MAP_ZOOM:             handler = &FOnMapzoom; break;
    case QV_MAP_TILESERVER:       handler = &FOnMapTileServer; break;
    case QV_MAP_ADDROUTE:         handler = &FOnMapAddRoute; passed = true; break;
    case QV_MAP_ENDMOVE:          handler = &FOnMapEndMove; break;
    case QV_MAP_ROTATION:         handler = &FOnMapRotation; break;
    case QV_MAP_MOUSEMOVE:        handler = &FOnMapMouseMove; break;
    case QV_MAP_MOUSECLICK:       handler = &FOnMapMouseClick; break;
    case QV_MAP_ANIMATION:        handler = &FOnMapAnimation; break;
    case QV_MAP_SHAPECLICK:       handler = &FOnMapShapeClick; passed = true; break;
    case QV_MAP_SHAPERIGHTCLICK:  handler = &FOnMapShapeRightClick; passed = true; break;
    case QV_MAP_SHAPEDRAG:        handler = &FOnMapShapeDrag; passed = true; break;
    case QV_MAP_SHAPEDRAGEND:     handler = &FOnMapShapeDragEnd; passed = true; break;
    case QV_MAP_SHAPEDBLCLICK:    handler = &FOnMapShapeDblClick; passed = true; break;
    case QV_MAP_SHAPEMOUSEOUT:    handler = &FOnMapShapeMouseOut; passed = true; break;
    case QV_MAP_SHAPEMOUSEOVER:   handler = &FOnMapShapeMouseOver; passed = true; break;
    case QV_MAP_SHAPEMOVE:        handler = &FOnMapShapeMove; passed = true; break;
    case QV_MAP_LOAD:             handler = &FOnMapLoad; passed = true; break;
    case QV_MAP_SHAPEDESCRIPTION: handler = &FOnMapShapeDescription; passed = true; break;
    case QV_MAP_SHAPEHINT:        handler = &FOnMapShapeHint; passed = true; break;
    case QV_MAP_PAINT:            handler = &FOnMapPaint; passed = true; break;
    case QV_MAP_SHAPESPAINT:      handler = &FOnShapesPaint; passed = true; break;
    case QV_MAP_HIRESCHANGE:      handler = &FOnMapHiResChange; break;
    case QV_MAP_SHAPESCHANGE:     handler = &FOnMapShapesChange; break;
    case QV_MAP_ACTIVECHANGE:     handler = &FOnMapActiveChange; break;
    case QV_MAP_SHAPEPROPERTIES:  handler = &FOnMapShapeProperties; passed = true; break;
    // clang-format on
    default:
        return;
    }
    if (!*handler)
        return;
    // A copy: a layer may drop its observer from inside the handler.
    const TNotifyEvent call = *handler;
    call(passed ? WParam : this);
}
