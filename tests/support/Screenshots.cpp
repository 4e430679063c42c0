/*
 * Writes the bytes to a file, then tags it through an extended attribute, so the result depends on
 * both steps.
 */
#include "support/Screenshots.h"

#include "Komutlar/ScreenshotTidy.h"

#include <QFile>
#include <sys/xattr.h>

namespace testsupport {

bool writeScreenshot(const QString& path, const QByteArray& content) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) return false;
    f.close();
    const QByteArray marked("<plist version=\"1.0\"><true/></plist>");
    // Flags of 0 create the attribute or replace one already there.
    return ::setxattr(QFile::encodeName(path).constData(), ScreenshotTidy::captureAttribute,
                      marked.constData(), size_t(marked.size()), 0) == 0;
}

} // namespace testsupport
