/*
 * Answers the lookups with nothing and hands hazirla's callback an empty map before hazirla
 * returns, so callers must cope with having no pictures.
 */
#include "GirisVarliklari.h"

QList<QImage> OyuncuDizisi::sira() const {
    return kareler;
}
double OyuncuDizisi::sure() const {
    // 24 frames at a rate of 12 last 2; a rate of 0 or below gives 0 instead of a division by
    // zero.
    return kareHizi > 0 ? kareler.size() / kareHizi : 0;
}

namespace GirisVarliklari {
std::optional<QString> kok() {
    return std::nullopt;
}
void hazirla(const QStringList&, std::function<void(QHash<QString, OyuncuDizisi>)> sonra) {
    sonra({});
}
std::optional<OyuncuDizisi> yukle(const QString&) {
    return std::nullopt;
}
void yalnizcaTut(const QSet<QString>&) {}
} // namespace GirisVarliklari
