#pragma once

#include <QString>

namespace testsupport {

// A private data folder for this test process: TAMSEL_HOME points at a temporary folder (set before the
// application first asks for its data folder), the interface language is English and no pet service is
// configured. Each call empties the folder and returns its path.
QString veriKlasoruHazirla();

} // namespace testsupport
