#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Gathers the screenshots lying loose in one folder (normally the Desktop) into
// <folder>/<containerName>/<yyyy-MM-dd>/ and puts them back again. Pure file work: no UI, no shared
// state, safe to run off the main thread (one job at a time).
//
// A file is a screenshot when it has an image extension and a sign that a screenshot tool made it: the
// screen-capture metadata attribute with a true value, a name in a screenshot tool's own shape, or a PNG
// whose text names a screenshot tool. Files are never overwritten: every move refuses to replace an
// existing entry.
namespace ScreenshotTidy {

// The extended attribute that marks a screen capture (a property list holding true or a non-zero number).
inline constexpr const char* captureAttribute = "user.com.apple.metadata:kMDItemIsScreenCapture";

struct Move {
    QString from;
    QString to;
    // Identity of the moved file, so an undo only ever moves back what this tidy moved.
    quint64 device = 0;
    quint64 inode = 0;
    QString rule; // the sign that made it a screenshot
};

struct Result {
    std::vector<Move> moved;
    QStringList createdDirs; // in creation order: the screenshots folder, then the day folder
    std::optional<QString> folder;
    std::optional<QString> error;
};

struct UndoCount {
    int restored = 0;
    int left = 0;
};

// "Ekran Görüntüleri" / "Screenshots", fixed in the interface language of its first use.
QString containerName();
const QSet<QString>& imageTypes();

bool isScreenshot(const QString& path);
// The sign that makes the file a screenshot, named for the log; none when it is no screenshot.
std::optional<QString> screenshotRule(const QString& path);
Result run(const QString& dir, const QDateTime& now);
UndoCount undo(const Result& result);

// Whether property-list bytes (binary or XML) decode to the Boolean true or a non-zero number.
bool plistIsTrue(const QByteArray& bytes);

} // namespace ScreenshotTidy
