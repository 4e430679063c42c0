#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

namespace platform {

// A frame callback at a preferred rate, on the main thread: a precise timer standing in for a
// display's refresh callback. Calls are scheduled against a running deadline, so that a rate
// whose period is not a whole number of milliseconds (60 a second) keeps its average. It runs from
// construction until invalidated; pausing keeps it alive without calls. The callback gets the media time of
// the call.
class DisplayLink final : public QObject {
    Q_OBJECT
public:
    struct Range {
        double minimum = 15;
        double maximum = 60;
        double preferred = 60;
        bool operator==(const Range&) const = default;
    };
    using Callback = std::function<void(double mediaTime)>;

    explicit DisplayLink(Callback callback, QObject* parent = nullptr);

    // The asked rate; the timer runs at `preferred` frames a second (1 to 60).
    void setPreferredFrameRateRange(const Range& range);
    std::optional<Range> preferredFrameRateRange() const { return range_; }

    void setPaused(bool paused);
    bool isPaused() const { return paused_; }

    // Stops for good; a new link takes over.
    void invalidate();
    bool isValid() const { return valid_; }

private:
    void update();
    void fire();
    void arm();

    Callback callback_;
    QTimer timer_;
    double period_ = 0; // seconds between calls
    double next_ = 0;   // media time of the next call
    std::optional<Range> range_;
    bool paused_ = false;
    bool valid_ = true;
};

} // namespace platform
