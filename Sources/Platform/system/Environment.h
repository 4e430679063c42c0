#pragma once

#include <QString>
#include <optional>

namespace platform {

// Environment switches. Most are tested for presence only; values are read as UTF-8.
bool envPresent(const char* name);
std::optional<QString> envValue(const char* name);
// A non-empty value, or nothing.
std::optional<QString> envNonEmpty(const char* name);
// A finite decimal number, or nothing.
std::optional<double> envNumber(const char* name);

} // namespace platform
