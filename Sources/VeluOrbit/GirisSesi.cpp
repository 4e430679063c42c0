/*
 * Keeps one shared object that remembers whether sound was last switched on or off.
 */
#include "GirisSesi.h"

GirisSesi& GirisSesi::ortak() {
    // Made on first use and not deleted, so references stay valid until the process ends.
    static GirisSesi* tek = new GirisSesi;
    return *tek;
}

GirisSesi::GirisSesi() = default;
void GirisSesi::yukle() {
    yuklendi_ = true;
}
void GirisSesi::ayarla(bool acik) {
    caliyor_ = acik;
}
void GirisSesi::tikla() {}
