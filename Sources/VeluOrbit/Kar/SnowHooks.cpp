/*
 * Lets the running snow be adjusted by a short text and its state be saved as a picture.
 * experiment changes flags that render obeys, and updates the view at once where render would no
 * longer do so. snapshot paints windows, icons, pet, piles, flakes and balls from the controller's
 * own data with QPainter, without going through the view.
 */
#include "DesktopIcons.h"
#include "Platform/system/Log.h"
#include "Snow.h"
#include "SnowView.h"

#include <QImage>
#include <QPainter>
#include <cmath>

void SnowController::experiment(const QString& text) {
    // Takes settings such as "fps=30;tane=0". An entry without a key, an equals sign or a value is
    // skipped, and an unknown key has no effect.
    for (const QString& setting : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const qsizetype at = setting.indexOf(QLatin1Char('='));
        if (at <= 0 || at == setting.size() - 1) continue;
        const QString key = setting.left(at);
        const QString value = setting.mid(at + 1);
        if (key == QLatin1String("fps")) {
            bool ok = false;
            const double v = value.toDouble(&ok);
            // A number outside 5 to 60, or text that is no number, removes the override.
            if (ok && v >= 5 && v <= 60)
                rateOverride = float(v);
            else
                rateOverride.reset();
        } else if (key == QLatin1String("yigin")) {
            if (value == QLatin1String("0")) {
                noPiles = true;
                // render sends no outlines while noPiles is set, so the ones already in the view
                // have to be emptied here.
                if (view) view->setPileOutlines({});
            } else {
                noPiles = false;
                // Marks the outlines as stale so that render sends them again even if no pile has
                // changed.
                pilesDirty = true;
            }
        } else if (key == QLatin1String("tane")) {
            if (value == QLatin1String("0")) {
                noFlakes = true;
                if (view) {
                    // render stops drawing while noFlakes is set; this one empty draw clears the
                    // flakes of the last frame.
                    view->count = 0;
                    view->draw();
                }
            } else {
                noFlakes = false;
            }
        }
    }
}

void SnowController::snapshot(const QString& path) {
    const QRectF F = screen.frame;
    const QRectF V = screen.visibleFrame;
    const int w = int(F.width());
    const int h = int(F.height());
    if (w <= 0 || h <= 0) return;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull()) return;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Screen-local y-up points.
    p.translate(0, h);
    p.scale(1, -1);
    p.fillRect(QRectF(0, 0, w, h), QColor::fromRgbF(0.12f, 0.13f, 0.2f));
    auto inRect = [this](QPointF q) {
        for (const QRectF& r : rects)
            if (r.contains(q)) return true;
        return false;
    };
    p.setPen(QPen(QColor::fromRgbF(0.45f, 0.47f, 0.56f), 1));
    // Painted from the back of the list, so the first rect ends up on top.
    for (auto it = rects.rbegin(); it != rects.rend(); ++it) {
        p.setBrush(QColor::fromRgbF(0.24f, 0.25f, 0.32f));
        p.drawRect(*it);
    }
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(0, 0, w, V.y() - F.y()), QColor::fromRgbF(0.3f, 0.3f, 0.3f));
    for (const DesktopIcons::Icon& ic : icons.icons) {
        // An icon counts as covered when the point 4 below the middle of its upper side lies in a
        // window; it is then painted faintly.
        const bool covered = inRect(QPointF((ic.minX + ic.maxX) / 2 - F.x(), ic.y - F.y() - 4));
        p.fillRect(QRectF(ic.minX - F.x(), ic.y - F.y() - 46, ic.maxX - ic.minX, 46),
                   QColor::fromRgbF(0.35f, 0.62f, 0.95f, covered ? 0.25f : 0.9f));
    }
    if (pet)
        p.fillRect(QRectF(pet->pos.x() - F.x() - 40, pet->pos.y() - F.y(), 80, 40),
                   QColor::fromRgbF(1, 0.6f, 0.2f, 0.9f));
    QPainterPath piles = pilePath();
    // Where outlines overlap, the default odd-even rule could leave holes; winding keeps the
    // overlap filled.
    piles.setFillRule(Qt::WindingFill);
    p.fillPath(piles, Qt::white);
    for (const Flake& f : flakes) {
        if (!f.near && inRect(QPointF(f.x, f.y))) continue;
        p.setBrush(f.loose ? QColor::fromRgbF(1, 0.85f, 1, f.alpha) : QColor::fromRgbF(1, 1, 1, f.alpha));
        p.drawEllipse(QPointF(f.x, f.y), f.size, f.size);
    }
    p.setBrush(QColor::fromRgbF(0.75f, 0.95f, 1));
    for (const Ball& b : balls)
        p.drawEllipse(QPointF(b.x, b.y), b.r, b.r);
    p.end();
    if (!image.save(path, "PNG")) return;
    platform::logLine(QStringLiteral("[kar] görüntü kaydedildi: ") + path + QStringLiteral(" · ") +
                      QString::number(edges.size()) + QStringLiteral(" kenar · ") +
                      QString::number(rects.size()) + QStringLiteral(" pencere · ") +
                      QString::number(balls.size()) + QStringLiteral(" top"));
}
