#pragma once

#include <QString>

#include <functional>

// Whether a file can be opened for reading, asked the way the reading page asks: a read-only,
// non-blocking open (so a FIFO or a device cannot hang the window), closed again at once.
namespace TolmFileProbe {

struct Outcome {
    int error = 0;            // errno of the failed open; 0 when it opened
    bool regularFile = false; // what was opened
    bool executable = false;  // any execute bit set
    bool operator==(const Outcome &) const = default;
};

Outcome probe(const QString &path);

// Tests stand in for the file system (permission refusals cannot be made when running as root).
// An empty function restores the real probe.
void setForTesting(std::function<Outcome(const QString &path)> probe);

}
