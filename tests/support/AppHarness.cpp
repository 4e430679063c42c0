/*
 * Runs the application as a child process in a throwaway home folder, with a D-Bus daemon of its
 * own beside it. The constructor builds one environment, env_, which the daemon, the application
 * and dbus-send each receive as a copy; that is how they come to share folders and bus. A change
 * to it therefore reaches the application only if made before start. Standard output gathers in
 * output_ through drain, and waiting, reading and stopping all work on that one growing text.
 */
#include "support/AppHarness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QSettings>
#include <csignal>
#include <cstdio>

namespace testsupport {

AppHarness::AppHarness() : env_(QProcessEnvironment::systemEnvironment()) {
    const QString h = home_.path();
    QDir(h).mkpath(QStringLiteral(".config"));
    QDir(h).mkpath(QStringLiteral(".local/share"));
    env_.insert(QStringLiteral("HOME"), h);
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), h + QStringLiteral("/.config"));
    env_.insert(QStringLiteral("XDG_DATA_HOME"), h + QStringLiteral("/.local/share"));
    env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), h);
    // One cache for every test's program: the cat is baked once, not by every start.
    env_.insert(QStringLiteral("XDG_CACHE_HOME"), QStringLiteral(TAMSEL_BUILD_DIR "/tests/cache"));
    env_.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    // Values set in the shell that runs the tests must not steer the program. A test that wants
    // one of these sets it with setEnv after construction, so the removal here does not undo it.
    for (const char* name :
         {"TAMSEL_HOME", "TAMSEL_LANG", "TAMSEL_API", "TAMSEL_GIRIS", "VELU_BENCH", "VELU_SNOW",
          "VELU_SNOW_ICONS", "VELU_FRAMES_DIR", "VELU_GIRIS_TEST", "VELU_KOMUT_TEST", "QT_QPA_PLATFORM"})
        env_.remove(QString::fromLatin1(name));

    bus_ = std::make_unique<QProcess>();
    bus_->setProgram(QStringLiteral("dbus-daemon"));
    bus_->setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                        QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    bus_->setProcessEnvironment(env_);
    bus_->start();
    if (bus_->waitForStarted(5000)) {
        QDeadlineTimer deadline(5000);
        // The daemon prints its address as one line. If nothing arrives within 5 s, busAddress_
        // stays empty and busRunning() reports false.
        while (!bus_->canReadLine() && !deadline.hasExpired())
            bus_->waitForReadyRead(100);
        busAddress_ = QString::fromUtf8(bus_->readLine()).trimmed();
    }
    if (!busAddress_.isEmpty()) env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress_);
}

AppHarness::~AppHarness() {
    if (running()) stop(SIGKILL, 3000);
    if (bus_) {
        bus_->kill();
        bus_->waitForFinished(3000);
    }
}

QString AppHarness::dataFolder() const {
    return home_.path() + QStringLiteral("/.local/share/Tamsel");
}

QString AppHarness::configFile() const {
    return home_.path() + QStringLiteral("/.config/Tamsel/Tamsel.conf");
}

void AppHarness::setDefault(const QString& key, const QVariant& value) {
    QSettings settings(configFile(), QSettings::IniFormat);
    // The value reaches the file when the local settings object is destroyed, so it is on disk
    // once this method returns.
    settings.setValue(key, value);
}

QVariant AppHarness::defaultValue(const QString& key) const {
    QSettings settings(configFile(), QSettings::IniFormat);
    return settings.value(key);
}

bool AppHarness::start(const QString& display) {
    env_.insert(QStringLiteral("DISPLAY"), display);
    app_ = std::make_unique<QProcess>();
    app_->setProgram(QStringLiteral(TAMSEL_BINARY));
    app_->setProcessEnvironment(env_);
    app_->setProcessChannelMode(QProcess::SeparateChannels);
    app_->setStandardErrorFile(home_.path() + QStringLiteral("/stderr.txt"));
    app_->start();
    return app_->waitForStarted(10000);
}

bool AppHarness::running() const {
    return app_ && app_->state() != QProcess::NotRunning;
}

void AppHarness::drain() {
    if (app_) output_ += QString::fromUtf8(app_->readAllStandardOutput());
}

QString AppHarness::output() {
    drain();
    return output_;
}

// Counts the text in all output collected since construction, not just what comes after the call:
// to wait for a second occurrence of a line already seen, pass times = 2.
bool AppHarness::waitForLine(const QString& text, int timeoutMs, int times) {
    QDeadlineTimer deadline(timeoutMs);
    while (true) {
        drain();
        if (output_.count(text) >= times) return true;
        // Output may still arrive between the drain above and the exit or time-out, so one last
        // read decides the result.
        if (deadline.hasExpired() || !running()) {
            drain();
            return output_.count(text) >= times;
        }
        app_->waitForReadyRead(50);
    }
}

bool AppHarness::post(const QString& member, const QString& object) {
    QProcess send;
    send.setProcessEnvironment(env_);
    send.start(QStringLiteral("dbus-send"),
               {QStringLiteral("--session"), QStringLiteral("--type=signal"),
                QStringLiteral("/com/velu/orbit"), QStringLiteral("com.velu.orbit.") + member,
                QStringLiteral("string:") + object});
    // Exit code 0 means that dbus-send sent the signal, not that the application acted on it.
    return send.waitForFinished(5000) && send.exitCode() == 0;
}

// An application that has already ended is not signalled; its exit code is returned, or -1 if none
// was ever started. QProcess counts death by an unhandled signal as a crash, so 0 after SIGTERM
// means that the program caught the signal and exited by itself.
int AppHarness::stop(int signalNumber, int timeoutMs) {
    if (!running()) return app_ ? app_->exitCode() : -1;
    ::kill(pid_t(app_->processId()), signalNumber);
    const bool ended = app_->waitForFinished(timeoutMs);
    if (!ended) {
        app_->kill();
        app_->waitForFinished(3000);
    }
    drain();
    if (ended && app_->exitStatus() == QProcess::NormalExit) return app_->exitCode();
    const QString out = output();
    std::fprintf(stderr, "the program %s after signal %d; its last lines:\n%s\n",
                 ended ? "crashed" : qPrintable(QStringLiteral("did not end within %1 ms").arg(timeoutMs)),
                 signalNumber, qPrintable(out.right(3000)));
    return -1;
}

} // namespace testsupport
