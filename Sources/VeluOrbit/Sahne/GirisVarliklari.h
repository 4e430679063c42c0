#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

// One ready-made sprite sequence of the onboarding: frames, rate, display size and feet position.
struct OyuncuDizisi {
    QList<QImage> kareler;
    double kareHizi = 24;
    QSizeF boyut;
    bool ileriGeri = false;
    std::optional<double> zeminHizi;
    double merkez = 0.5;

    // The frames in playing order (ping-pong adds the inner frames backwards).
    QList<QImage> sira() const;
    // One pass in seconds.
    double sure() const;
};

// The onboarding asset folder ("giris" among the resources, or TAMSEL_GIRIS_VARLIK), its manifest
// "oyuncular.json" and the process-wide cache of decoded sprite sequences.
namespace GirisVarliklari {

// The asset folder, worked out once; empty when there is none.
std::optional<QString> kok();
// Loads the named sequences off the main thread; `sonra` runs once on the main thread with those that loaded.
void hazirla(const QStringList& adlar, std::function<void(QHash<QString, OyuncuDizisi>)> sonra);
// One sequence, from the cache when present; any thread.
std::optional<OyuncuDizisi> yukle(const QString& ad);
// Drops every cached sequence whose name is not in `adlar`.
void yalnizcaTut(const QSet<QString>& adlar);

// Tests only: forgets the folder, the manifest and the cache, so the next call works them out afresh
// (the program itself fixes them once for its whole run).
void testIcinUnut();

} // namespace GirisVarliklari
