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
