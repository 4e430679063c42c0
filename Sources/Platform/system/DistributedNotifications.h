#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace platform {

// Process-wide notifications between programs of the same session: a notification "com.velu.orbit.X"
// with object O travels as the D-Bus session-bus signal /com/velu/orbit, interface com.velu.orbit,
// member X, one string argument O (empty when there is none). Without a session bus a line is
// logged once and posting and observing do nothing.
class DistributedNotifications {
public:
    using Handler = std::function<void(const QString& object)>;

    static DistributedNotifications& shared();

    // Posts immediately; the object may be empty.
    void post(const QString& name, const QString& object = {});

    // Calls handler on the main thread for every notification of that name until context is destroyed.
    // Returns false when the observation could not be installed.
    bool observe(const QString& name, QObject* context, Handler handler);

    // Splits "com.velu.orbit.X" into its D-Bus member "X"; empty for a name outside our prefix.
    static QString memberOf(const QString& name);

private:
    DistributedNotifications() = default;
    bool busAvailable();
    bool warned_ = false;
};

} // namespace platform
