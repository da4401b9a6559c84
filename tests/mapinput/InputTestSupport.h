// Helpers of the map input tests: a control whose input state is readable,
// Qt events synthesized as the window system would deliver them, a record
// of the map's events and observer messages.
#pragma once

// The map control tests' readable control and loopback tile hosts.
#include "../mapcontrol/MapTestSupport.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <map>
#include <vector>

// The control with its input state readable and its protected entry points
// callable.
class TInputMap : public TTestMap {
public:
    using TTestMap::TTestMap;

    int32_t X0() const { return FX; }
    int32_t Y0() const { return FY; }
    int32_t Speed() const { return FSpeed; }
    TPoint Vector() const { return FVector; }
    bool MouseIsDown() const { return FMouseDown; }
    bool DragStarted() const { return FDragStart; }
    bool DragRectOpen() const { return FDownRight; }
    bool DraggableField() const { return FDraggable; }
    bool GestureRuns() const { return FBeginGesture; }
    bool EndZoom() const { return FEndZoom; }
    TLastAction LastAction() const { return FLastAction; }
    void setLastAction(TLastAction value) { FLastAction = value; }
    int32_t MouseX() const { return FMouseX; }
    int32_t MouseY() const { return FMouseY; }
    int32_t IncAngle() const { return FIncAngle; }
    bool AnimAngle() const { return FAnimAngle; }
    int32_t CurrentTileSize() const { return FTileSize; }

    // The position under a pixel of the control, and the pixel of a position.
    TLatLng At(int x, int y) { return FromXYToLatLng(x, y); }
    TPointF PixelOf(const TLatLng& p) const
    {
        int64_t wx = 0, wy = 0;
        FWorldInfo->LatLngToWorldXY(p.Lat, p.Lng, wx, wy);
        return { double(wx + FX), double(wy + FY) };
    }

    void Gesture(const TGestureEventInfo& info)
    {
        bool handled = false;
        GestureEvent(info, handled);
    }
    // One event of a pinch (finger spread in pixels) centred at `at`.
    void PinchEvent(TGestureFlags flags, int32_t distance, TPointF at = { 320, 240 })
    {
        TGestureEventInfo g;
        g.GestureID = igiZoom;
        g.Flags = flags;
        g.Location = at;
        g.Distance = distance;
        Gesture(g);
    }
    bool PointIn(float x, float y) { return PointInObject(x, y); }
    void CallPaint() { repaint(); }
    void CallTimers() { ProcessMessages(); }
};

// Qt mouse and wheel events sent to a widget as the window system sends
// them (positions in the widget's coordinates).
inline void SendMouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

inline void Press(QWidget* w, QPointF pos, Qt::MouseButton b = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonPress, pos, b, b);
}

inline void Move(QWidget* w, QPointF pos, Qt::MouseButtons held = Qt::NoButton)
{
    SendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, held);
}

inline void Release(QWidget* w, QPointF pos, Qt::MouseButton b = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonRelease, pos, b, Qt::NoButton);
}

inline void DoubleClickEvent(QWidget* w, QPointF pos, Qt::MouseButton b = Qt::LeftButton)
{
    SendMouse(w, QEvent::MouseButtonDblClick, pos, b, b);
}

inline void Wheel(QWidget* w, QPointF pos, QPoint angleDelta, Qt::MouseButtons held = Qt::NoButton)
{
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), angleDelta, held, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// Counts of the map's input events, the last position each carried, and
// the observer messages received.
class TInputRecord {
public:
    explicit TInputRecord(TNativeMapControl& map)
    {
        auto latLng = [this](const char* name) {
            return [this, name](TObject*, double lat, double lng) {
                ++Count[name];
                Last[name] = { lng, lat };
            };
        };
        map.OnMapClick = latLng("click");
        map.OnMapLongClick = latLng("long");
        map.OnMapRightClick = latLng("right");
        map.OnMapDblClick = latLng("dbl");
        map.OnMapMouseDown = latLng("down");
        map.OnMapMouseUp = latLng("up");
        map.OnMapMouseMove = latLng("move");
        map.OnMapDragStart = [this](TObject*) { ++Count["dragstart"]; };
        map.OnMapDrag = [this](TObject*) { ++Count["drag"]; };
        map.OnMapDragEnd = [this](TObject*) { ++Count["dragend"]; };
        map.OnMapSelectRect = [this](TObject*, double swLat, double swLng, double neLat, double neLng) {
            ++Count["select"];
            Last["selectSW"] = { swLng, swLat };
            Last["selectNE"] = { neLng, neLat };
        };
        Observer.setOnMapEndMove([this](TObject*) { ++Count["3038"]; });
        Observer.setOnMapMouseMove([this](TObject*) { ++Count["3040"]; });
        Observer.setOnMapMouseClick([this](TObject*) { ++Count["3041"]; });
        map.Attach(&Observer);
        FMap = &map;
    }
    ~TInputRecord() { FMap->Detach(&Observer); }
    TInputRecord(const TInputRecord&) = delete;
    TInputRecord& operator=(const TInputRecord&) = delete;

    int operator[](const char* name) const
    {
        auto it = Count.find(name);
        return it == Count.end() ? 0 : it->second;
    }
    void Clear()
    {
        Count.clear();
        Last.clear();
    }

    std::map<std::string, int> Count;
    std::map<std::string, TLatLng> Last;
    TNativeMapObserver Observer;

private:
    TNativeMapControl* FMap = nullptr;
};
