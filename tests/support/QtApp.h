#pragma once

class QApplication;

namespace testsupport {

// The process's one QApplication, made on first use (tests link gtest_main, so there is no main of our own).
QApplication& ensureQtApp();

} // namespace testsupport
