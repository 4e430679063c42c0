#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>
#include <vector>

class QProcess;

// Where the icons on the desktop are, so that snow can pile up on their tops. The positions come from a query
// that answers the desktop's icon size and then x, y and kind of every item, as numbers separated by a comma
// and a blank, in desktop coordinates (points from the top-left corner of the first screen, y down): by
// default the running desktop's own records, read in the background; a test may give a child process. It
// runs at most every 30 s and shortly after each mouse release, never while a button is down and never twice
// at once; a failed query stops the polling until the feature is set again.
class DesktopIcons {
public:
    // One desktop icon as a snow edge: key 0x80000000 | (x << 16) | (y & 0xFFFF) of its reported position;
    // minX, maxX and y (its top edge) in global points, y up.
    struct Icon {
        quint32 key = 0;
        double minX = 0;
        double maxX = 0;
        double y = 0;
        bool operator==(const Icon&) const = default;
    };

    DesktopIcons();
    ~DesktopIcons();
    DesktopIcons(const DesktopIcons&) = delete;
    DesktopIcons& operator=(const DesktopIcons&) = delete;

    std::vector<Icon> icons;
    bool enabled = false;
    bool denied = false;
    int version = 0;
    double nextPoll = 0;
    bool running = false;
    bool mouseWasDown = false;
    QString signature;
    bool loggedOnce = false;
    int pollCount = 0;
    bool anchorTopLeft = false;
    double nudgeX = 0;
    double nudgeY = 0;

    // The query as a child process: a program and its arguments. Empty (the default): the positions are read
    // where the running desktop keeps them.
    QString program;
    QStringList arguments;
    // The first screen's height in points; none without a screen.
    std::function<std::optional<double>()> firstScreenHeight;

    void setEnabled(bool on);
    // Once per snow frame; starts a query when due.
    void tick(double now, bool mouseDown);
    // A finished query's exit status, standard output, standard error and duration in seconds.
    void finish(int status, const QString& text, const QString& problem, double took);

private:
    void launch();

    void readInBackground();

    QObject guard_; // ends the delivery of a background answer when the instance is gone
    QPointer<QProcess> process_;
    QElapsedTimer launchedAt_;
};
