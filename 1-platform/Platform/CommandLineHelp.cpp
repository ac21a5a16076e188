/*
 * Recognises a help request in the first argument and prints the usage, flushed before the status
 * is returned.
 */
#include "Platform/CommandLineHelp.h"

#include <cstdio>
#include <cstring>

namespace CommandLineHelp {

bool asked(int argc, char **argv)
{
    return argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
}

int answer(const char *usage)
{
    std::fputs(usage, stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace CommandLineHelp
