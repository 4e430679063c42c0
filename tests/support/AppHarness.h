#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace testsupport {

// The line the application prints once it has started.
inline const QString kStarted =
    QStringLiteral("[velu] başladı. Menü çubuğundaki 🐾 simgesinden çıkabilirsin.");

// Runs the real tamsel binary for a whole-application test: a private HOME and XDG folders, a private
// D-Bus session daemon, the X display the test names, its standard output collected; notifications
// posted on that bus; the process stopped by a signal.
class AppHarness {
public:
    AppHarness();
    ~AppHarness();

    QString home() const { return home_.path(); }
    QString dataFolder() const; // where the app keeps durum.json by default
    QString configFile() const; // the user defaults file
    QString busAddress() const { return busAddress_; }
    bool busRunning() const { return !busAddress_.isEmpty(); }

    void setEnv(const QString& name, const QString& value) { env_.insert(name, value); }
    void unsetEnv(const QString& name) { env_.remove(name); }
    // Writes a user default before the app starts.
    void setDefault(const QString& key, const QVariant& value);
    QVariant defaultValue(const QString& key) const;

    // Starts the app on the display (":N"); false when it could not be started.
    bool start(const QString& display);
    // Waits until a line containing text has been printed (`times` times); false on time-out or exit. The
    // default wait is for a machine loaded several times over, where a start alone was seen to take 15 s.
    bool waitForLine(const QString& text, int timeoutMs = 30000, int times = 1);
    // Everything printed so far on standard output.
    QString output();
    // Posts com.velu.orbit.<member> with an object on the private bus.
    bool post(const QString& member, const QString& object = {});
    // Sends the signal and waits for the exit; returns the exit code, or -1 when it did not end normally
    // (and then says on standard error how it ended and what it printed last).
    int stop(int signalNumber, int timeoutMs = 10000);
    bool running() const;
    // The running program's process id; 0 when it is not running.
    qint64 pid() const { return app_ ? app_->processId() : 0; }

private:
    void drain();

    QTemporaryDir home_;
    QProcessEnvironment env_;
    std::unique_ptr<QProcess> bus_;
    std::unique_ptr<QProcess> app_;
    QString busAddress_;
    QString output_;
};

} // namespace testsupport
