// Logging of the platform layer: formatted lines to stderr and, when one is set, to a log file.
// A line has a level; it is written when its level is at or below the current threshold (default 1),
// so level 2 carries the verbose thread and state transitions.
#pragma once

#include <functional>
#include <string>

namespace host {

void setLogLevel(int level);
int logLevel();

// Appends every written line to `path` as well (nullptr or "" closes the file). Returns false when the file
// cannot be opened; stderr output goes on either way.
bool setLogFile(const char* path);

// Sends written lines to `sink` in place of stderr (tests use it); an empty function restores stderr.
void setLogSink(std::function<void(const std::string&)> sink);

void logf(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace host
