#pragma once
#include <QString>
#include <optional>

// The application's support folder: the user's data folder ($XDG_DATA_HOME, by default
// ~/.local/share) + "Varne". Inside a test program the base is the temporary folder +
// "VarneTests-" + the process id instead, so tests never touch the user's own copies.
namespace VarneSupportDirectory {
// The folder, created (0700, never through a link) when missing; none when it cannot be had.
std::optional<QString> varneFolder();
// Whether this process is a test program (the test main sets "TOLM_TEST_HOST"); read once.
bool isTesting();
}
