#pragma once

#include <functional>

namespace testsupport {

// Runs the Qt event loop until `kosul` holds; false when it still does not after `enCokMs`
// (a guard against a hang, not a measure of speed).
bool bekle(const std::function<bool()>& kosul, int enCokMs = 30000);

// Runs the Qt event loop for at least ms milliseconds, until every timer of this thread due by then
// has fired. Only for giving something the chance to go wrong before a check that it did not; what
// must happen is waited for with bekle.
void waitMs(int ms);

} // namespace testsupport
