/*
 * Takes a player's root layer off its parent layer, skipping a null player or a null root.
 */
#include "GirisSahnesi.h"

void GirisSahnesi::hayvanCikti() {}
void GirisSahnesi::veda() {}
void GirisSahnesi::cikar(const OyuncuPtr& oyuncu) {
    if (oyuncu && oyuncu->kok) oyuncu->kok->removeFromSuperlayer();
}
