// Clicking, petting, dragging and throwing the pet.
#include "PetController.h"
#include "PetView.h"
#include "Platform/system/Log.h"

#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// How far the pointer may wander during a press before the press becomes a drag.
constexpr double kDragSlop = 4;
// The shortest step between two drag events that counts, so that events arriving together do not
// make the speed infinite.
constexpr double kMinDragStep = 1.0 / 240.0;

double seconds(const QMouseEvent* e) {
    return double(e->timestamp()) / 1000.0;
}

// Stops the press timer for good; a late timeout finds it no longer current and does nothing.
void invalidate(QPointer<QTimer>& timer) {
    if (timer) {
        timer->stop();
        timer->deleteLater();
    }
    timer = nullptr;
}

} // namespace

void PetController::wireInput() {
    if (!view) return;
    QPointer<PetController> self(this);
    view->onMouseDown = [self](QMouseEvent* e) {
        if (self) self->mouseDown(e);
    };
    view->onMouseDragged = [self](QMouseEvent* e) {
        if (self) self->mouseDragged(e);
    };
    view->onMouseUp = [self](QMouseEvent* e) {
        if (self) self->mouseUp(e);
    };
    view->onPetted = [self] {
        if (self) self->petted();
    };
    // The panel takes the mouse only over the pet, so the hand shows exactly there.
    view->setCursor(Qt::OpenHandCursor);
}

// Only the primary button grabs the pet; the others pass without effect.
void PetController::mouseDown(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    mouseDown(seconds(event));
}

void PetController::mouseDragged(QMouseEvent* event) {
    if (!event->buttons().testFlag(Qt::LeftButton)) return;
    mouseDragged(seconds(event));
}

void PetController::mouseUp(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    mouseUp(seconds(event));
}

void PetController::mouseDown(double eventTime) {
    const QPointF m = mouseLocation();
    mouseDownAt = m;
    grabOffset = m - pos;
    lastDragPoint = m;
    lastDragTime = eventTime;
    dragVel = QPointF();
    dragging = false;
    pressPetted = false;

    invalidate(pressTimer);
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        if (pressTimer == timer) pressHeld();
        timer->deleteLater();
    });
    pressTimer = timer;
    timer->start(int(std::lround(holdSeconds * 1000)));
}

void PetController::pressHeld() {
    invalidate(pressTimer);
    if (dragging || !leftButton_()) return;
    pressPetted = true;
    petted();
}

void PetController::mouseDragged(double eventTime) {
    const QPointF m = mouseLocation();
    if (!dragging) {
        if (std::hypot(m.x() - mouseDownAt.x(), m.y() - mouseDownAt.y()) <= kDragSlop) return;
        dragging = true;
        invalidate(pressTimer);
        cues.clear();
        forcedSleep = false;
        supportID.reset();
        supportFrame.reset();
        setState(PetPose::held, 999, 999);
        if (view) view->setCursor(Qt::ClosedHandCursor);
    }
    const double step = std::max(eventTime - lastDragTime, kMinDragStep);
    const QPointF v = (m - lastDragPoint) / step;
    dragVel = 0.4 * v + 0.6 * dragVel;
    lastDragPoint = m;
    lastDragTime = eventTime;
    pos = m - grabOffset;
    if (std::abs(v.x()) > 40) facing = v.x() > 0 ? 1 : -1;
}

void PetController::mouseUp(double /*eventTime*/) {
    invalidate(pressTimer);
    if (dragging) {
        dragging = false;
        vel = dragVel * 0.7;
        setState(PetPose::fall, 99, 99);
        if (view) view->setCursor(Qt::OpenHandCursor);
        platform::logLine(QStringLiteral("[velu] bırakıldı"));
        return;
    }
    if (pressPetted) return;
    platform::logLine(QStringLiteral("[velu] kısa tıklama"));
    if (onClick) onClick();
}

void PetController::petted() {
    lastPet = now();
    bond += 1;
    forcedSleep = false;
    if (!isAirborne()) setState(PetPose::happy, 1.4, 1.8);
    platform::logLine(QStringLiteral("[velu] sevildi · bağ puanı ") + QString::number(bond));
}
