#pragma once

#include <QObject>

namespace platform {

// Tells when a system tray comes up while the application runs (a desktop panel that starts after it, a
// tray that is restarted): an XEmbed tray taking its selection, or a StatusNotifier host registering on the
// session bus. Whether an icon can now be shown is still the toolkit's to answer.
class TrayWatcher : public QObject {
    Q_OBJECT
public:
    explicit TrayWatcher(QObject* parent = nullptr);

signals:
    void trayAppeared();
};

} // namespace platform
