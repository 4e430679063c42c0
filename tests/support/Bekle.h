#pragma once

#include <functional>

namespace testsupport {

// Runs the Qt event loop until `kosul` holds; false when it still does not after `enCokMs`
// (a guard against a hang, not a measure of speed).
bool bekle(const std::function<bool()>& kosul, int enCokMs = 30000);

// Runs the Qt event loop for ms milliseconds.
void waitMs(int ms);

} // namespace testsupport
