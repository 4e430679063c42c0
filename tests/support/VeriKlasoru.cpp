/*
 * Gives a test process its own data folder and settings file by pointing environment variables at
 * temporary folders held in function statics: the redirection happens once, while the data folder
 * is emptied on each call.
 */
#include "support/VeriKlasoru.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cstdlib>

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

QString ayarDosyasiHazirla() {
    static QTemporaryDir dir;
    static const bool hazir = [] {
        ::setenv("XDG_CONFIG_HOME", dir.path().toUtf8().constData(), 1);
        return true;
    }();
    (void)hazir;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Tamsel/Tamsel.conf");
}

QVariant diskteAyar(const QString& anahtar) {
    // Taking the path from ayarDosyasiHazirla means that even a first call here redirects
    // XDG_CONFIG_HOME before the file is looked up.
    QSettings okuyucu(ayarDosyasiHazirla(), QSettings::IniFormat);
    return okuyucu.value(anahtar);
}

} // namespace testsupport
