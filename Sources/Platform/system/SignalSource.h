#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace platform {

// Turns a POSIX signal into a call on the main thread: the handler only writes the signal number to
// a pipe, and a socket notifier on the main loop reads it and runs the callback.
class SignalSource : public QObject {
public:
    SignalSource(int signalNumber, std::function<void()> onSignal, QObject* parent = nullptr);
    ~SignalSource() override;

    int signalNumber() const { return signal_; }

private:
    int signal_;
    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

} // namespace platform
