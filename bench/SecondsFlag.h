#pragma once

// A benchmark's own "--name_seconds=N" flag, taken out of the arguments before Google Benchmark
// reads them, for a shorter window when trying things out.

#include <algorithm>
#include <cstdlib>
#include <cstring>

// seconds keeps its value when the flag is not given; a given value is at least 1.
inline void TakeSecondsFlag(int &argc, char **argv, const char *flag, int &seconds) {
    const size_t length = std::strlen(flag);
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, length) == 0) {
            seconds = std::max(1, std::atoi(argv[i] + length));
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            return;
        }
    }
}
