#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// Writes a file and marks it as a screen capture the way the screenshot tidy recognises one.
// False when the file or its attribute could not be written.
bool writeScreenshot(const QString& path, const QByteArray& content = "img");

} // namespace testsupport
