// The visual control base of the map: a QWidget that speaks the small control
// vocabulary the map code is written in (size in device-independent pixels,
// rotation about a centre, alignment in the parent, press/move/release/wheel/
// double-click/leave/gesture/paint/resize overrides).
//
// Rotation is ours, not Qt's: the control paints through a transform that turns
// its drawing by RotationAngle about RotationCenter, and every pointer position
// is mapped back through the inverse of that transform before it reaches the
// overrides, so a click lands on what is drawn under it.
#pragma once

#include "qvTypes.h"

#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>

class QPainter;

enum TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle };

// Modifier keys and buttons held, as bit flags.
using TShiftState = uint32_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
constexpr TShiftState ssLeft = 8;
constexpr TShiftState ssRight = 16;
constexpr TShiftState ssMiddle = 32;
constexpr TShiftState ssDouble = 64;

// How the control follows its parent's size: alNone keeps its own geometry,
// alClient fills the parent, alCenter keeps its size centred in the parent.
enum TAlignLayout : uint8_t { alNone, alClient, alCenter };

enum TCursor : uint8_t { crDefault, crHandPoint };

// Gestures the control may ask for (bit flags of SetTouchGestures).
using TInteractiveGestures = uint32_t;
constexpr TInteractiveGestures igZoom = 1;
constexpr TInteractiveGestures igRotate = 2;
constexpr TInteractiveGestures igDoubleTap = 4;

enum TGestureID : uint8_t { igiZoom, igiRotate, igiDoubleTap };

// Flags of one gesture event.
using TGestureFlags = uint32_t;
constexpr TGestureFlags gfBegin = 1;
constexpr TGestureFlags gfEnd = 2;

// One gesture event. Location is in the coordinates of the control's parent
// area before rotation (use AbsoluteToLocal); Distance is the finger spread in
// pixels for a zoom; Angle is the turn in radians since the gesture began for
// a rotate (counter-clockwise positive, as the platform reports it).
struct TGestureEventInfo {
    TGestureID GestureID = igiZoom;
    TGestureFlags Flags = 0;
    TPointF Location;
    TPointF TapLocation;
    int32_t Distance = 0;
    double Angle = 0;
};

// Application events the platform reports to a control.
enum TApplicationEvent : uint8_t {
    aeFinishedLaunching,
    aeBecameActive,
    aeWillBecomeInactive,
    aeEnteredBackground,
    aeWillBecomeForeground,
    aeWillTerminate,
    aeLowMemory
};

class TQVControl : public QWidget, public TObject {
public:
    explicit TQVControl(QWidget* parent = nullptr);
    ~TQVControl() override;

    // Size in device-independent pixels (the widget's size).
    double Width() const { return width(); }
    double Height() const { return height(); }
    void setWidth(double value);
    void setHeight(double value);
    void SetSize(double w, double h);

    // The parent widget the control lives in (nil when it has none).
    QWidget* ParentControl() const { return parentWidget(); }
    // Makes value the parent (nil detaches); the control is shown with it.
    void SetParentControl(QWidget* value);

    TAlignLayout Align() const { return FAlign; }
    void setAlign(TAlignLayout value);

    // Turn of the drawing in degrees, clockwise, about RotationCenter (a
    // fraction of the size; 0.5, 0.5 is the middle).
    double RotationAngle() const { return FRotationAngle; }
    void setRotationAngle(double value);
    TPointF RotationCenter() const { return FRotationCenter; }
    void setRotationCenter(TPointF value);

    // Maps a point of the widget (as Qt delivers it) to the control's own,
    // unrotated coordinates.
    TPointF AbsoluteToLocal(TPointF p) const;
    // Maps a point of the control's unrotated coordinates to the widget.
    TPointF LocalToAbsolute(TPointF p) const;

    TCursor Cursor() const { return FCursor; }
    void setCursor(TCursor value);

    bool CanFocus() const { return focusPolicy() != Qt::NoFocus; }
    void setCanFocus(bool value) { setFocusPolicy(value ? Qt::StrongFocus : Qt::NoFocus); }
    void SetFocus() { setFocus(Qt::MouseFocusReason); }

    // Asks the platform for touch gestures (igZoom | igRotate | igDoubleTap).
    // Returns false when the platform refused.
    bool SetTouchGestures(TInteractiveGestures gestures);

    // The parent's resize handler (used by oversized rotated maps); an empty
    // function removes it.
    void SetParentResize(std::function<void()> handler);
    // Whether the parent clips its children (Qt always does; kept so the map
    // states what it relies on).
    void SetParentClipChildren(bool) { }

    // Scale of the screen the control is on (device pixels per pixel).
    double ScreenScale() const;

    // Installs (or, with an empty function, removes) the receiver of the
    // application's state changes. A desktop application reports only
    // aeBecameActive (shown and active) and aeEnteredBackground (hidden or
    // suspended): losing the focus to another window is not a reason to stop
    // showing the map. Low memory is never reported on the desktop.
    void SetApplicationEventHandler(std::function<bool(TApplicationEvent)> handler);
    bool HasApplicationEventHandler() const { return bool(FAppEventHandler); }

    // Schedules a platform repaint (coalesced by Qt).
    void Repaint() { update(); }

    // True from the start of the destructor of the most derived class: set it
    // first thing there so overrides reached while tearing down do nothing.
    bool IsDestroying() const { return FDestroying; }

    int32_t Tag = 0;
    std::function<void(TObject* Sender)> OnResize;
    std::function<void(TObject* Sender, uint16_t& Key, QChar& KeyChar, TShiftState Shift)> OnKeyDown;
    std::function<void(TObject* Sender, uint16_t& Key, QChar& KeyChar, TShiftState Shift)> OnKeyUp;

protected:
    // --- overrides for the control (defaults do nothing) ---
    virtual void Loaded() { }
    virtual void RotationChanged() { }
    virtual void DblClick() { }
    virtual void MouseDown(TMouseButton Button, TShiftState Shift, float X, float Y) { }
    virtual void MouseMove(TShiftState Shift, float X, float Y) { }
    virtual void MouseUp(TMouseButton Button, TShiftState Shift, float X, float Y) { }
    virtual void MouseWheel(TShiftState Shift, int32_t WheelDelta, bool& Handled) { }
    virtual void DoMouseLeave() { }
    virtual void Paint() { }
    virtual void Resize() { }
    // The control became visible (before its first paint when it is new).
    virtual void Shown() { }
    virtual bool PointInObject(float X, float Y);
    virtual void GestureEvent(const TGestureEventInfo& EventInfo, bool& Handled) { }

    // Inside Paint only: draws src of image into dst of the control's own
    // coordinates, through the rotation. Returns false outside Paint.
    bool DrawBitmap(const QImage& image, const TRectF& src, const TRectF& dst, double opacity, bool highSpeed);
    // Inside Paint only: fills a rectangle of the control's own coordinates.
    bool FillRect(const TRectF& rect, TAlphaColor color);

    void MarkDestroying() { FDestroying = true; }

    // --- Qt side ---
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ApplyAlign();
    QTransform PaintTransform() const;
    static TShiftState ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons);

    TAlignLayout FAlign = alNone;
    double FRotationAngle = 0;
    TPointF FRotationCenter { 0.5, 0.5 };
    TCursor FCursor = crDefault;
    bool FDestroying = false;
    bool FGesturesGrabbed = false;
    QPainter* FPainter = nullptr; // only while paintEvent runs
    QWidget* FWatchedParent = nullptr;
    std::function<void()> FParentResize;
    std::function<bool(TApplicationEvent)> FAppEventHandler;
    QMetaObject::Connection FAppStateConnection;
    // Wheel deltas arrive in eighths of a degree, often in fractions of a
    // notch (touchpads); they are summed until a whole notch (120) is reached.
    int32_t FWheelAccu = 0;
    uint32_t FLastTapTime = 0; // 0: no first tap pending
    QPointF FLastTapPos;
};
