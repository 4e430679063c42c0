/*
 * Gives the scene's oyunuKur call an empty body, so calling it changes nothing.
 */
#include "GirisOyunu.h"
#include "GirisSahnesi.h"

void GirisSahnesi::oyunuKur(int) {}
