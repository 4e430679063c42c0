/*
 * Carries a signal from its async handler to the event loop through a pipe kept per signal number.
 * The handler writes one byte, the notifier wakes the loop, and the callback runs there, free of
 * the limits on handler code.
 */
#include "Platform/system/SignalSource.h"

#include <QSocketNotifier>
#include <array>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// One pipe per signal number; written from the async handler, read on the main thread.
std::array<std::array<int, 2>, NSIG> pipes = [] {
    // Zero is a valid descriptor, so -1 marks a pipe not yet opened.
    std::array<std::array<int, 2>, NSIG> p{};
    for (auto& fds : p)
        fds = {-1, -1};
    return p;
}();

void forward(int sig) {
    // The write may change errno under the code the signal interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    [[maybe_unused]] ssize_t n = ::write(pipes[size_t(sig)][1], &byte, 1);
    errno = saved;
}

} // namespace

SignalSource::SignalSource(int signalNumber, std::function<void()> onSignal, QObject* parent)
    : QObject(parent), signal_(signalNumber), onSignal_(std::move(onSignal)) {
    auto& fds = pipes[size_t(signal_)];
    // A later source for the same signal reuses the open pipe. If opening fails, the signal's
    // handling stays unchanged.
    if (fds[0] < 0 && ::pipe2(fds.data(), O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char buffer[64];
        // Emptying the pipe merges signals that arrived together into one callback.
        while (::read(pipes[size_t(signal_)][0], buffer, sizeof buffer) > 0) {
        }
        if (onSignal_) onSignal_();
    });
    // Installed last, since the handler needs the open pipe.
    struct sigaction action {};
    action.sa_handler = forward;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_, &action, nullptr);
}

SignalSource::~SignalSource() {
    struct sigaction action {};
    // Ignored from here on, not reset to the default, which for many signals ends the process.
    action.sa_handler = SIG_IGN;
    ::sigaction(signal_, &action, nullptr);
}

} // namespace platform
