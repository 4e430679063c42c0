/*
 * Holds the score and emits skorDegisti() only when the new value differs from the stored one.
 */
#include "GirisPencereDurumu.h"

#include "Dil.h"

GirisPencereDurumu::GirisPencereDurumu(QObject* parent) : QObject(parent) {}

void GirisPencereDurumu::setSkor(int skor) {
    if (skor_ == skor) return;
    skor_ = skor;
    emit skorDegisti();
}

void GirisPencereDurumu::dilSec(const QString&) {}
void GirisPencereDurumu::muzigiCevir() {}
