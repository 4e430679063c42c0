/*
 * Creates the frameless entry panel on first use, places it on the main screen and fades it in and
 * out. goster() and kapat() both go through solukla(), which replaces a running fade. `kapaniyor_`
 * marks a close in progress: the panel is still visible then, but cerceve() no longer reports it,
 * and showing it again calls the close off.
 */
#include "GirisPenceresi.h"

#include "GirisAkisi.h"
#include "Platform/Environment.h"
#include "Platform/Log.h"
#include "Platform/Screens.h"
#include "Platform/WindowGeometry.h"
#include "Platform/layers/TimingFunction.h"

#include <QVariantAnimation>
#include <QWidget>
#include <cmath>

namespace {
constexpr double kGenislik = 720;
constexpr double kYukseklik = 480;
} // namespace

GirisPenceresi::GirisPenceresi(GirisAkisi* akis, QObject* parent) : QObject(parent), akis_(akis) {
    sessiz_ = platform::envValue("VELU_GIRIS_TEST") == QStringLiteral("sessiz");
}

GirisPenceresi::~GirisPenceresi() {
    // The panel is created without a parent, so no other object deletes it.
    delete panel_;
}

QWidget* GirisPenceresi::kur() {
    auto* panel = new QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint);
    // Leaves the area outside the rounded corners see-through; otherwise the window would show as
    // a full rectangle.
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setObjectName(QStringLiteral("GirisPaneli"));
    panel->resize(int(kGenislik), int(kYukseklik));
    panel->setStyleSheet(QStringLiteral("#GirisPaneli { background: #F6F1EA; border-radius: 18px; }"));
    panel->setAttribute(Qt::WA_StyledBackground);
    return panel;
}

quint32 GirisPenceresi::panelWindowNumber() const {
    return platform::windowNumber(panel_);
}

void GirisPenceresi::goster() {
    // Cleared first, so that a fade-out still under way can no longer hide the panel when it ends.
    kapaniyor_ = false;
    if (!panel_) panel_ = kur();
    if (panel_->isVisible()) {
        if (solma_) solma_->stop();
        panel_->setWindowOpacity(1);
        if (sessiz_) return;
        panel_->raise();
        panel_->activateWindow();
        return;
    }

    const auto screen = platform::mainScreen();
    const QRectF v = screen ? screen->visibleFrame : QRectF(0, 0, 1280, 800);
    // On the fallback area of 1280 by 800 this gives x = 280 and y = 147, from 320 * 0.46 = 147.2.
    const QPointF origin(std::round(v.center().x() - kGenislik / 2),
                         std::round(v.top() + (v.height() - kYukseklik) * 0.46));
    platform::setGlobalFrame(panel_, QRectF(origin, QSizeF(kGenislik, kYukseklik)));

    // Made clear before show(), so the panel does not flash at full strength before the fade
    // begins.
    panel_->setWindowOpacity(0);
    panel_->show();
    if (!sessiz_) {
        panel_->raise();
        panel_->activateWindow();
    }
    solukla(1, 240, false);

    const QRectF frame = platform::globalFrame(panel_);
    platform::logLine(QString::asprintf("[giriş] pencere açıldı · %.0f×%.0f · (%.0f, %.0f)", kGenislik,
                                        kYukseklik, frame.left(), frame.top()));
}

std::optional<QRectF> GirisPenceresi::cerceve() const {
    if (!panel_ || !panel_->isVisible() || kapaniyor_) return std::nullopt;
    return platform::globalFrame(panel_);
}

void GirisPenceresi::kapat() {
    if (!panel_ || !panel_->isVisible() || kapaniyor_) return;
    kapaniyor_ = true;
    // The flow is told as the fade begins, while `kapandi` is called only once the panel is
    // hidden.
    if (akis_) akis_->pencereKapandi();
    solukla(0, 200, true);
}

void GirisPenceresi::solukla(double hedef, int milisaniye, bool kapanis) {
    if (solma_) solma_->stop();
    // ease-in for the fade out, ease-out for the fade in
    const auto timing =
        kapanis ? platform::layers::TimingFunction::easeIn() : platform::layers::TimingFunction::easeOut();
    // Starting from the present opacity lets a fade that interrupts another go on without a jump.
    const double baslangic = panel_->windowOpacity();
    auto* animation = new QVariantAnimation(this);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(milisaniye);
    // The animation belongs to this object, not to the panel, so its callbacks check that the
    // panel still exists.
    QPointer<QWidget> panel(panel_);
    connect(animation, &QVariantAnimation::valueChanged, this,
            [panel, timing, baslangic, hedef](const QVariant& v) {
                if (panel)
                    panel->setWindowOpacity(baslangic + (hedef - baslangic) * timing.evaluate(v.toDouble()));
            });
    if (kapanis) {
        connect(animation, &QVariantAnimation::finished, this, [this, panel] {
            if (!kapaniyor_ || !panel) return;
            panel->hide();
            // Reset before the callback, so that `kapandi` may call goster() and find the close
            // completed.
            kapaniyor_ = false;
            if (kapandi) kapandi();
        });
    }
    solma_ = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
