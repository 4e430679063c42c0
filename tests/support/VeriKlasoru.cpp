#include "support/VeriKlasoru.h"

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

QString veriKlasoruHazirla() {
    static QTemporaryDir klasor;
    const QString yol = klasor.path() + QStringLiteral("/veri");
    static const bool ayarlandi = [&] {
        qputenv("TAMSEL_HOME", yol.toUtf8());
        qputenv("TAMSEL_LANG", "en");
        qunsetenv("TAMSEL_API");
        return true;
    }();
    Q_UNUSED(ayarlandi);
    QDir(yol).removeRecursively();
    QDir().mkpath(yol);
    return yol;
}

} // namespace testsupport
