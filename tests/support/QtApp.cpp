/*
 * Creates one QApplication on the first call and returns it afterwards; argc and argv are static
 * because Qt keeps references to them.
 */
#include "support/QtApp.h"

#include <QApplication>

namespace testsupport {

QApplication& ensureQtApp() {
    static int argc = 1;
    static char name[] = "tamsel-tests";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

} // namespace testsupport
