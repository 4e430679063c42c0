#pragma once

#include <QString>

namespace platform {

// Writes one diagnostic line to standard output. Lines carry their own area tag ("[velu] ...").
// Thread-safe; every line is flushed whole.
void logLine(const QString& line);

// Whether debug lines are written: the environment variable TAMSEL_DEBUG is set (asked at each line).
bool debugLogging();
// A line only someone looking into a fault needs, such as a library's own diagnostics: written as
// `logLine` does while `debugLogging()`, else dropped.
void debugLine(const QString& line);

// Standard output line-buffered and the C library's numeric locale fixed to "C", so that
// "%.1f" prints a dot whatever the user's locale. Called first thing in main and again after
// QApplication is created (Qt switches the C library to the user's locale).
void prepareStandardOutput();

} // namespace platform
