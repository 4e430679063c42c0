#pragma once

#include <QString>

namespace platform {

// True exactly when the power supply information can be read and the computer runs from a
// battery: no mains (or USB) supply is online and a battery is present. `root` is the kernel's
// power-supply class folder.
bool onBatteryPower(const QString& root = QStringLiteral("/sys/class/power_supply"));

// The power-saving profile is active (power-profiles-daemon's ActiveProfile is "power-saver");
// false when the daemon is absent or does not answer quickly.
bool lowPowerMode();

} // namespace platform
