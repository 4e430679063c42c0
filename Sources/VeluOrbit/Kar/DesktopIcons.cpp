/*
 * Polls the positions of the desktop icons and turns each into an edge that snow can settle on.
 * tick decides when to read, launch starts either the built-in reader or an external program, and
 * both hand their text to finish, which parses it and replaces the icons. One reading runs at a
 * time, and a failed one stops the polling until setEnabled is called again. version rises
 * whenever the icons are replaced or cleared.
 */
#include "DesktopIcons.h"

#include "Platform/Background.h"
#include "Platform/desktop/DesktopIconPositions.h"
#include "Platform/system/Environment.h"
#include "Platform/system/Log.h"
#include "Platform/windows/Screens.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace {

// A pipe's bytes as UTF-8 text; bytes that are no UTF-8 give the empty text rather than a half-read answer.
QString utf8OrEmpty(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    return decoder.hasError() ? QString() : text;
}

// Fractions of the icon size: s is cut from both the left and the right, t from the top.
struct Inset {
    double s, t;
};

Inset insetFor(int kind) {
    switch (kind) {
    case 1:
        return {0.08, 0.14};
    case 2:
        return {0.17, 0.03};
    case 3:
        return {0.1, 0.1};
    case 4:
        return {0.06, 0.2};
    default:
        return {0.12, 0.06};
    }
}

} // namespace

DesktopIcons::DesktopIcons() {
    anchorTopLeft = platform::envValue("VELU_ICON_ANCHOR") == QStringLiteral("topleft");
    nudgeX = platform::envNumber("VELU_ICON_DX").value_or(0);
    nudgeY = platform::envNumber("VELU_ICON_DY").value_or(0);
    // Without a screen there is no height to flip y with, and finish then drops the reading.
    firstScreenHeight = []() -> std::optional<double> {
        const auto all = platform::screens();
        if (all.empty()) return std::nullopt;
        return all.front().frame.height();
    };
}

DesktopIcons::~DesktopIcons() {
    if (process_) {
        // Disconnected first, because waiting for the killed process can emit finished, whose
        // handler would use this half-destroyed object.
        process_->disconnect();
        process_->kill();
        process_->waitForFinished(1000);
        delete process_.data();
    }
}

void DesktopIcons::setEnabled(bool on) {
    enabled = on;
    denied = false;
    // Makes the next tick read at once. The signature goes with the icons below, so that the same
    // answer counts as new after switching back on.
    nextPoll = 0;
    if (!on && !icons.empty()) {
        icons.clear();
        signature.clear();
        ++version;
    }
}

void DesktopIcons::tick(double now, bool mouseDown) {
    if (!enabled || denied) return;
    // A release may have ended a drag of an icon, so the next reading moves up: due at 40,
    // released at 12, it runs from 12.2. No reading starts while the button is held.
    if (mouseWasDown && !mouseDown) nextPoll = std::min(nextPoll, now + 0.2);
    mouseWasDown = mouseDown;
    if (mouseDown || running || now < nextPoll) return;
    nextPoll = now + 30;
    running = true;
    launch();
}

void DesktopIcons::readInBackground() {
    launchedAt_.start();
    platform::runInBackground(
        &guard_,
        [places = platform::systemDesktopIconPlaces()] {
            return platform::readDesktopIcons(platform::sessionDesktop(), places);
        },
        [this](const platform::DesktopIconAnswer& a) {
            finish(a.status, a.text, a.problem, launchedAt_.nsecsElapsed() / 1e9);
        });
}

void DesktopIcons::launch() {
    if (program.isEmpty()) {
        readInBackground();
        return;
    }
    auto* p = new QProcess();
    process_ = p;
    launchedAt_.start();
    QObject::connect(p, &QProcess::finished, p, [this, p](int code, QProcess::ExitStatus how) {
        const QString out = utf8OrEmpty(p->readAllStandardOutput());
        const QString err = utf8OrEmpty(p->readAllStandardError());
        p->deleteLater();
        // A crash becomes -1, so finish treats it as a failure whatever the exit code says.
        finish(how == QProcess::NormalExit ? code : -1, out, err, launchedAt_.nsecsElapsed() / 1e9);
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [this, p](QProcess::ProcessError error) {
        // A program that never started emits no finished, so its cleanup is done here; a crash
        // still arrives there and must not be handled twice.
        if (error != QProcess::FailedToStart) return;
        running = false;
        denied = true;
        platform::logLine(QStringLiteral("[simge] osascript başlatılamadı: ") + p->errorString());
        p->deleteLater();
    });
    p->start(program, arguments);
}

void DesktopIcons::finish(int status, const QString& text, const QString& problem, double took) {
    // Cleared before any early return, or tick would never launch again.
    running = false;
    if (!enabled) return;
    if (status != 0) {
        denied = true;
        if (problem.contains(QStringLiteral("-1743")))
            platform::logLine(QStringLiteral("[simge] Finder izni verilmedi; klasörlerin üstünde kar "
                                             "birikmeyecek. Sistem Ayarları > Gizlilik "
                                             "ve Güvenlik > Otomasyon'dan açılabilir."));
        else
            platform::logLine(QStringLiteral("[simge] Finder'dan konum okunamadı: ") + problem.trimmed());
        return;
    }
    static const QRegularExpression separators(QStringLiteral("[, \n]"));
    std::vector<double> numbers;
    for (const QString& piece : text.split(separators, Qt::SkipEmptyParts)) {
        bool ok = false;
        const double v = piece.toDouble(&ok);
        if (ok && std::isfinite(v)) numbers.push_back(v);
    }
    // This return and the next two keep the icons of the last good reading; tick asks again later.
    if (numbers.empty()) return;
    const double size = numbers[0];
    // No desktop icon is larger than this; a bigger size would make piles of millions of columns.
    if (size > 4096) return;
    const auto H = firstScreenHeight ? firstScreenHeight() : std::nullopt;
    if (!H) return;

    std::vector<Icon> found;
    // The size comes first, then x, y and kind for each icon. An answer with the size alone is
    // valid and empties the list; an incomplete last triple is ignored.
    for (size_t i = 1; numbers.size() >= 4 && i + 2 < numbers.size(); i += 3) {
        const double x = numbers[i], y = numbers[i + 1];
        // Outside input: a position no screen can have would overflow the key; it is no icon.
        if (std::fabs(x) > 1e9 || std::fabs(y) > 1e9) continue;
        const double k = numbers[i + 2];
        // The range is checked before the cast, so a huge value cannot overflow int; anything
        // outside 1 to 4 becomes 0 and takes the default inset.
        const int kind = k >= 1 && k < 5 ? int(k) : 0;
        const double fx = anchorTopLeft ? x : x - size / 2;
        const double fy = anchorTopLeft ? y : y - size / 2;
        const Inset in = insetFor(kind);
        Icon icon;
        // Built from the reported position, before anchor and nudge: x 100, y 200 gives
        // 0x806400C8. Going through qint64 lets negative coordinates wrap in a defined way.
        icon.key =
            0x80000000u | (quint32(qint64(std::trunc(x))) << 16) | (quint32(qint64(std::trunc(y))) & 0xFFFFu);
        // With size 64, centre (100, 200), kind 2, no nudge and a screen height of 1080, the edge
        // runs from 78.88 to 121.12 at y 910.08, counted upwards from the screen's bottom.
        icon.minX = fx + nudgeX + in.s * size;
        icon.maxX = fx + nudgeX + size - in.s * size;
        icon.y = *H - (fy + nudgeY + in.t * size);
        found.push_back(icon);
    }
    ++pollCount;
    if (!loggedOnce) {
        loggedOnce = true;
        QStringList first;
        for (size_t i = 0; i < found.size() && i < 4; ++i)
            first << QStringLiteral("(%1–%2, y %3)")
                         .arg(qint64(found[i].minX))
                         .arg(qint64(found[i].maxX))
                         .arg(qint64(found[i].y));
        // The size has no lower limit above, so max keeps the cast within int.
        platform::logLine(
            QString::asprintf("[simge] %d masaüstü simgesi · simge boyu %d · sorgu %.0f ms (arka "
                              "planda) · ilk kenarlar ",
                              int(found.size()), int(std::max(size, -1e9)), took * 1000) +
            first.join(QLatin1Char(' ')));
    }
    const QString trimmed = text.trimmed();
    // The same text as last time leaves icons and version alone, so an unchanged desktop does not
    // look like a change.
    if (trimmed == signature) return;
    if (!signature.isEmpty())
        platform::logLine(QStringLiteral("[simge] simgeler değişti: ") + QString::number(found.size()) +
                          QStringLiteral(" simge"));
    signature = trimmed;
    icons = std::move(found);
    ++version;
}
