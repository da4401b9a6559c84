/*
 * Adapts Qt widget events to the control's overrides. Each Qt handler first checks FDestroying,
 * maps pointer positions through the inverse of PaintTransform, and then calls the matching
 * virtual: MouseDown, MouseMove, Paint, GestureEvent and so on. FPainter points at a stack
 * QPainter only while Paint runs, so DrawBitmap and FillRect work only there. ApplyAlign runs on
 * every size, alignment or parent change, and on each parent resize through the event filter
 * installed on the parent. Wheel deltas are summed into whole notches, and finished taps are
 * paired into double taps by time and distance.
 */
#include "qvControl.h"

#include "qvThreads.h"

#include <QGestureEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QResizeEvent>
#include <QStyleHints>
#include <QTapGesture>
#include <QWheelEvent>
#include <cmath>

TQVControl::TQVControl(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true); // moves without a press feed the hover logic
    // Qt does not clear the widget before paintEvent, so Paint must cover every pixel; paintEvent
    // fills the background itself only when the drawing is rotated.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::NoFocus);
}

TQVControl::~TQVControl()
{
    // Set before anything else, so that overrides or the state-change lambda reached during
    // teardown do nothing.
    FDestroying = true;
    // Cuts the connection whose lambda captures this, so it cannot run on a destroyed control.
    QObject::disconnect(FAppStateConnection);
    if (FWatchedParent)
        FWatchedParent->removeEventFilter(this);
}

void TQVControl::setWidth(double value) { SetSize(value, height()); }

void TQVControl::setHeight(double value) { SetSize(width(), value); }

void TQVControl::SetSize(double w, double h)
{
    // Qt sizes are whole pixels; negative or NaN sizes become 0.
    int32_t iw = std::isfinite(w) && w > 0 ? Round(w) : 0;
    int32_t ih = std::isfinite(h) && h > 0 ? Round(h) : 0;
    resize(iw, ih);
    // Alignment wins over the requested size: alClient takes the parent's rectangle, and alCenter
    // re-centres the new size.
    ApplyAlign();
}

void TQVControl::SetParentControl(QWidget* value)
{
    // The old parent's filter is removed first, so its later resizes no longer realign this
    // control.
    if (FWatchedParent) {
        FWatchedParent->removeEventFilter(this);
        FWatchedParent = nullptr;
    }
    setParent(value);
    if (value) {
        FWatchedParent = value;
        value->installEventFilter(this);
        // Qt hides a widget whose parent changes, so the control is aligned and shown again under
        // the new parent.
        ApplyAlign();
        show();
    }
}

void TQVControl::setAlign(TAlignLayout value)
{
    FAlign = value;
    ApplyAlign();
}

void TQVControl::ApplyAlign()
{
    QWidget* p = parentWidget();
    if (!p)
        return;
    switch (FAlign) {
    case alClient:
        // Geometry is set only when it differs, which avoids needless resize events and repaints.
        if (geometry() != p->rect())
            setGeometry(p->rect());
        break;
    case alCenter: {
        // Integer division. With a parent 801 wide and a control 200 wide, x = 601 / 2 = 300. A
        // control larger than its parent gets a negative offset: 600 in 400 gives x = -100,
        // overhanging both sides equally.
        QRect r((p->width() - width()) / 2, (p->height() - height()) / 2, width(), height());
        if (geometry() != r)
            setGeometry(r);
        break;
    }
    case alNone:
        break;
    }
}

void TQVControl::setRotationAngle(double value)
{
    // NaN, infinite or unchanged angles cause neither RotationChanged nor a repaint.
    if (!std::isfinite(value) || value == FRotationAngle)
        return;
    FRotationAngle = value;
    RotationChanged();
    update();
}

void TQVControl::setRotationCenter(TPointF value)
{
    // No equality test, so every call repaints.
    FRotationCenter = value;
    update();
}

QTransform TQVControl::PaintTransform() const
{
    QTransform t;
    // With no angle the identity is returned, and both point mappings leave points unchanged.
    if (FRotationAngle == 0)
        return t;
    // The centre is a fraction of the size: 0.5 of a width of 800 gives cx = 400. Translating
    // there, rotating and translating back turns the drawing about that point.
    double cx = FRotationCenter.X * width();
    double cy = FRotationCenter.Y * height();
    t.translate(cx, cy);
    t.rotate(FRotationAngle);
    t.translate(-cx, -cy);
    return t;
}

TPointF TQVControl::AbsoluteToLocal(TPointF p) const
{
    QPointF q = PaintTransform().inverted().map(QPointF(p.X, p.Y));
    return { q.x(), q.y() };
}

TPointF TQVControl::LocalToAbsolute(TPointF p) const
{
    QPointF q = PaintTransform().map(QPointF(p.X, p.Y));
    return { q.x(), q.y() };
}

void TQVControl::setCursor(TCursor value)
{
    FCursor = value;
    // Only crHandPoint gives the pointing hand; every other value shows the arrow.
    QWidget::setCursor(value == crHandPoint ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

bool TQVControl::SetTouchGestures(TInteractiveGestures gestures)
{
    // Touch events are accepted as soon as any gesture bit is set; the call returns true in every
    // case.
    setAttribute(Qt::WA_AcceptTouchEvents, gestures != 0);
    if (gestures & (igZoom | igRotate))
        grabGesture(Qt::PinchGesture);
    if (gestures & igDoubleTap)
        grabGesture(Qt::TapGesture);
    FGesturesGrabbed = gestures != 0;
    return true;
}

void TQVControl::SetParentResize(std::function<void()> handler) { FParentResize = std::move(handler); }

double TQVControl::ScreenScale() const { return devicePixelRatioF(); }

void TQVControl::SetApplicationEventHandler(std::function<bool(TApplicationEvent)> handler)
{
    // The old connection is always cut first, so at most one exists. An empty handler, or a
    // process with no QGuiApplication, leaves none.
    QObject::disconnect(FAppStateConnection);
    FAppEventHandler = std::move(handler);
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!FAppEventHandler || !app)
        return;
    FAppStateConnection
        = connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
              if (FDestroying || !FAppEventHandler)
                  return;
              auto handler = FAppEventHandler; // the handler may remove itself
              switch (state) {
              case Qt::ApplicationActive:
                  handler(aeBecameActive);
                  break;
              case Qt::ApplicationHidden:
              case Qt::ApplicationSuspended:
                  handler(aeEnteredBackground);
                  break;
              case Qt::ApplicationInactive:
                  break;
              }
          });
}

bool TQVControl::PointInObject(float X, float Y)
{
    TPointF p = AbsoluteToLocal({ X, Y });
    // The test is made in unrotated local coordinates with strict comparisons, so a point exactly
    // on an edge counts as outside.
    return p.X > 0 && p.X < width() && p.Y > 0 && p.Y < height();
}

bool TQVControl::DrawBitmap(const QImage& image, const TRectF& src, const TRectF& dst, double opacity, bool highSpeed)
{
    if (!FPainter)
        return false;
    // Opacity is clamped to 0..1 and put back to 1 afterwards, so later drawing in the same Paint
    // is opaque.
    FPainter->setOpacity(std::clamp(opacity, 0.0, 1.0));
    // Rotated drawing is always smoothed, even when high speed is asked for.
    FPainter->setRenderHint(QPainter::SmoothPixmapTransform, !highSpeed || FRotationAngle != 0);
    FPainter->drawImage(dst.toQt(), image, src.toQt());
    FPainter->setOpacity(1.0);
    return true;
}

bool TQVControl::FillRect(const TRectF& rect, TAlphaColor color)
{
    if (!FPainter)
        return false;
    // The colour is read as a QRgb value, alpha included.
    FPainter->fillRect(rect.toQt(), QColor::fromRgba(color));
    return true;
}

TShiftState TQVControl::ShiftOf(Qt::KeyboardModifiers mods, Qt::MouseButtons buttons)
{
    // Example: Shift and Ctrl with the left button held give 1 | 4 | 8 = 13.
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier)
        s |= ssShift;
    if (mods & Qt::AltModifier)
        s |= ssAlt;
    if (mods & Qt::ControlModifier)
        s |= ssCtrl;
    if (buttons & Qt::LeftButton)
        s |= ssLeft;
    if (buttons & Qt::RightButton)
        s |= ssRight;
    if (buttons & Qt::MiddleButton)
        s |= ssMiddle;
    return s;
}

static TMouseButton ButtonOf(Qt::MouseButton b)
{
    // Any other button, including NoButton, is reported as the left button.
    switch (b) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

void TQVControl::paintEvent(QPaintEvent*)
{
    if (FDestroying)
        return;
    QPainter painter(this);
    // The area outside the turned drawing (corners of a rotated map that is
    // not oversized) shows the window's background.
    if (FRotationAngle != 0)
        painter.fillRect(rect(), palette().window());
    // The transform is set after the background fill, so the fill covers the whole widget
    // unrotated.
    painter.setTransform(PaintTransform());
    FPainter = &painter;
    Paint();
    // Cleared so that DrawBitmap and FillRect called outside Paint return false.
    FPainter = nullptr;
}

void TQVControl::resizeEvent(QResizeEvent*)
{
    if (!FDestroying)
        Resize();
}

void TQVControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!FDestroying)
        Shown();
}

void TQVControl::mousePressEvent(QMouseEvent* event)
{
    if (FDestroying)
        return;
    TPointF p = AbsoluteToLocal({ event->position().x(), event->position().y() });
    // At a press, Qt's buttons() already includes the pressed button; at a release it no longer
    // includes the released one.
    MouseDown(ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()), float(p.X), float(p.Y));
}

void TQVControl::mouseMoveEvent(QMouseEvent* event)
{
    if (FDestroying)
        return;
    TPointF p = AbsoluteToLocal({ event->position().x(), event->position().y() });
    MouseMove(ShiftOf(event->modifiers(), event->buttons()), float(p.X), float(p.Y));
}

void TQVControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (FDestroying)
        return;
    TPointF p = AbsoluteToLocal({ event->position().x(), event->position().y() });
    MouseUp(ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()), float(p.X), float(p.Y));
}

// Qt reports a double click as press, release, double-click, release; the
// double-click event stands for the second press: the control gets a press
// marked ssDouble, then DblClick.
void TQVControl::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (FDestroying)
        return;
    TPointF p = AbsoluteToLocal({ event->position().x(), event->position().y() });
    MouseDown(
        ButtonOf(event->button()), ShiftOf(event->modifiers(), event->buttons()) | ssDouble, float(p.X), float(p.Y));
    // Checked again because MouseDown may have started tearing the control down.
    if (!FDestroying)
        DblClick();
}

void TQVControl::wheelEvent(QWheelEvent* event)
{
    // Accepted in every case, so the wheel never scrolls a parent.
    event->accept();
    if (FDestroying)
        return;
    int32_t dy = event->angleDelta().y();
    if (dy == 0)
        return; // horizontal scrolling does not zoom
    // Example: touchpad deltas 40, 40, 50 give 40, 80, 130, and one notch of 120 fires leaving 10.
    // A mouse delta of 240 fires two calls. Handled is discarded.
    FWheelAccu += dy;
    TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
    // FDestroying is re-checked each notch because MouseWheel may tear the control down.
    while (std::abs(FWheelAccu) >= 120 && !FDestroying) {
        int32_t notch = FWheelAccu > 0 ? 120 : -120;
        FWheelAccu -= notch;
        bool handled = false;
        MouseWheel(shift, notch, handled);
    }
}

void TQVControl::leaveEvent(QEvent*)
{
    if (!FDestroying)
        DoMouseLeave();
}

void TQVControl::keyPressEvent(QKeyEvent* event)
{
    if (OnKeyDown) {
        // Qt's key code is cast to 16 bits. The handler gets local copies, so changes it makes to
        // Key or KeyChar go nowhere.
        uint16_t key = uint16_t(event->key());
        QChar ch = event->text().isEmpty() ? QChar() : event->text().at(0);
        // Called through a copy, so the handler may replace or clear OnKeyDown while it runs.
        auto handler = OnKeyDown;
        handler(this, key, ch, ShiftOf(event->modifiers(), Qt::NoButton));
    }
}

void TQVControl::keyReleaseEvent(QKeyEvent* event)
{
    if (OnKeyUp) {
        uint16_t key = uint16_t(event->key());
        QChar ch = event->text().isEmpty() ? QChar() : event->text().at(0);
        // Copied for the same reason as in keyPressEvent.
        auto handler = OnKeyUp;
        handler(this, key, ch, ShiftOf(event->modifiers(), Qt::NoButton));
    }
}

bool TQVControl::event(QEvent* event)
{
    if (event->type() == QEvent::Gesture && !FDestroying) {
        auto* ge = static_cast<QGestureEvent*>(event);
        bool handled = false;
        // gesture() gives null when the event carries no pinch, and the branch is then skipped.
        if (auto* pinch = static_cast<QPinchGesture*>(ge->gesture(Qt::PinchGesture))) {
            TGestureFlags flags = 0;
            if (pinch->state() == Qt::GestureStarted)
                flags |= gfBegin;
            if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
                flags |= gfEnd;
            // The centre is given in screen coordinates; it is mapped to the widget but not
            // through the rotation.
            QPointF c = mapFromGlobal(pinch->centerPoint());
            TGestureEventInfo info;
            info.Location = { c.x(), c.y() };
            // Total flags accumulate over the gesture, so once the scale has changed, every later
            // update also reports a zoom.
            auto changed = pinch->changeFlags() | pinch->totalChangeFlags();
            if (changed & QPinchGesture::ScaleFactorChanged) {
                info.GestureID = igiZoom;
                info.Flags = flags;
                // Qt gives a scale; the map reasons in finger spread. A spread
                // of 100 pixels at the start is the reference.
                info.Distance = Round(100.0 * pinch->totalScaleFactor());
                GestureEvent(info, handled);
            }
            // Re-checked because the zoom handler may have started teardown.
            if ((changed & QPinchGesture::RotationAngleChanged) && !FDestroying) {
                info.GestureID = igiRotate;
                info.Flags = flags;
                // Degrees become radians with the sign flipped: a Qt angle of 90 gives about
                // -1.571.
                info.Angle = -pinch->totalRotationAngle() * M_PI / 180.0;
                GestureEvent(info, handled);
            }
        }
        if (auto* tap = static_cast<QTapGesture*>(ge->gesture(Qt::TapGesture))) {
            // A double tap is two taps within the platform's double-click
            // time and distance.
            QPointF pos = tap->position();
            uint32_t now = GetTickCountMs();
            // Unsigned subtraction copes with the tick counter wrapping: 0xFFFFFF00 then 0x100
            // gives 512 ms.
            bool second = tap->state() == Qt::GestureFinished && FLastTapTime != 0
                && now - FLastTapTime <= uint32_t(QGuiApplication::styleHints()->mouseDoubleClickInterval())
                && QLineF(pos, FLastTapPos).length() <= QGuiApplication::styleHints()->mouseDoubleClickDistance();
            if (tap->state() == Qt::GestureFinished) {
                // After a double tap the pending time is reset to 0, so a third tap starts a new
                // pair. A tick of 0 is stored as 1 because 0 means no first tap.
                FLastTapTime = second ? 0 : (now == 0 ? 1 : now);
                FLastTapPos = pos;
            }
            if (second && !FDestroying) {
                TGestureEventInfo info;
                info.GestureID = igiDoubleTap;
                info.Flags = gfBegin | gfEnd;
                info.Location = { pos.x(), pos.y() };
                info.TapLocation = info.Location;
                GestureEvent(info, handled);
            }
        }
        // Every gesture event is consumed, whether or not a handler used it.
        return true;
    }
    return QWidget::event(event);
}

bool TQVControl::eventFilter(QObject* watched, QEvent* event)
{
    // Only resizes of the watched parent realign; the event still goes on to its receiver.
    if (watched == FWatchedParent && event->type() == QEvent::Resize && !FDestroying) {
        ApplyAlign();
        if (FParentResize) {
            // Called through a copy, so the handler may replace itself while it runs.
            auto handler = FParentResize;
            handler();
        }
    }
    return QWidget::eventFilter(watched, event);
}
