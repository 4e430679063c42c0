/*
 * Three scene methods that accept a number or a player pointer and leave the scene's state as it
 * is.
 */
#include "GirisSahnesi.h"

void GirisSahnesi::gecidiBaslat(int) {}
void GirisSahnesi::gecideEkle(int) {}
void GirisSahnesi::klasoreDal(const OyuncuPtr&) {}
