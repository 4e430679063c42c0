#pragma once

#include <QString>
#include <QVariant>

namespace testsupport {

// A private data folder for this test process: TAMSEL_HOME points at a temporary folder (set before the
// application first asks for its data folder), the interface language is English and no pet service is
// configured. Each call empties the folder and returns its path.
QString veriKlasoruHazirla();

// A private user-defaults file for this test process, never the developer's: XDG_CONFIG_HOME points at a
// temporary folder (set on the first call, which must come before the defaults are first opened). Returns
// the defaults file's path.
QString ayarDosyasiHazirla();
// What a fresh reader of the defaults file finds under `anahtar`: proves a value reached the disk.
QVariant diskteAyar(const QString& anahtar);

} // namespace testsupport
