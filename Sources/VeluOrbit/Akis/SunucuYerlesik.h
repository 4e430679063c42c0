#pragma once

#include <QCoreApplication>
#include <QString>
#include <QVariant>

// The pet service address a packaged build names (the build's TAMSEL_API setting), put where the client
// looks for it: the application property "TamselAPI". The environment's TAMSEL_API still comes first.
// Call once the application object exists; a build that names no service sets nothing.
inline void yerlesikSunucuyuKur() {
#ifdef TAMSEL_YERLESIK_API
    QCoreApplication* uygulama = QCoreApplication::instance();
    const QString adres = QStringLiteral(TAMSEL_YERLESIK_API);
    if (uygulama && !adres.isEmpty()) uygulama->setProperty("TamselAPI", adres);
#endif
}
