#pragma once

// Whether a program's arguments ask for its usage: "--help" or "-h" as the first argument.
// Checked before any application object exists, so help needs no display.
namespace CommandLineHelp {

bool asked(int argc, char **argv);

// Writes the usage to standard output for a reader who asked; answers the exit status 0.
int answer(const char *usage);

} // namespace CommandLineHelp
