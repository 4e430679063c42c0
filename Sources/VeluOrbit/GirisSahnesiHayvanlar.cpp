/*
 * Of these scene methods oturt is the one that acts: it calls its completion, if there is one,
 * before it returns, so the caller's next step runs inside the call.
 */
#include "GirisSahnesi.h"

void GirisSahnesi::oturt(const std::vector<Koltuk>&, int, std::function<void()> sonra) {
    if (sonra) sonra();
}
void GirisSahnesi::hapEkle(const QString&, double) {}
void GirisSahnesi::haplariBoya() {}
void GirisSahnesi::turuUygula(bool) {}
void GirisSahnesi::hopla(const OyuncuPtr&, double) {}
void GirisSahnesi::patlat(const std::optional<QImage>&, QPointF, int, std::pair<double, double>, double) {}
void GirisSahnesi::hayvanaTiklandi(const OyuncuPtr&) {}
void GirisSahnesi::hayvanUstunde(const OyuncuPtr&) {}
