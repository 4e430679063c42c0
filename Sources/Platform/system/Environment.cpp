/*
 * Reads environment variables with getenv afresh at each call; the typed readers build on
 * envValue, so an unset variable gives nothing.
 */
#include "Platform/system/Environment.h"

#include <cmath>
#include <cstdlib>

namespace platform {

bool envPresent(const char* name) {
    return std::getenv(name) != nullptr;
}

std::optional<QString> envValue(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return QString::fromUtf8(v);
}

std::optional<QString> envNonEmpty(const char* name) {
    auto v = envValue(name);
    if (!v || v->isEmpty()) return std::nullopt;
    return v;
}

std::optional<double> envNumber(const char* name) {
    auto v = envValue(name);
    if (!v) return std::nullopt;
    bool ok = false;
    // Blanks around the number are tolerated, but "2x" or an empty value fails.
    const double d = v->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(d)) return std::nullopt;
    return d;
}

} // namespace platform
