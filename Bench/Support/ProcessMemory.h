// Resident memory of this process, read from /proc (Linux only), for the benchmarks' memory
// figures. Header-only: every benchmark program includes it, none links it.
#pragma once

#include <cstdio>
#include <unistd.h>

namespace Corvane::Bench {

// Resident bytes now.
inline double ResidentBytes() {
    long pages = 0, resident = 0;
    if (FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(file);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// Peak resident bytes so far.
inline double PeakResidentBytes() {
    double peak = 0;
    if (FILE* file = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, file)) {
            long kilobytes = 0;
            if (std::sscanf(line, "VmHWM: %ld kB", &kilobytes) == 1) peak = double(kilobytes) * 1024.0;
        }
        std::fclose(file);
    }
    return peak;
}

inline long ResidentKb() { return long(ResidentBytes() / 1024.0); }

}  // namespace Corvane::Bench
