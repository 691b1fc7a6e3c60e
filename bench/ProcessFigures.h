#pragma once

// What the benchmarks that start the client in a process of its own measure
// and how they report it: the monotonic clock both sides read, the process's
// CPU time and memory, the RESULT line a client prints and the parent
// reads, medians, and one line of the summary per target.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace ProcessFigures {

inline double Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

struct TUsage {
    double CpuSeconds;
    double PeakMB;
};

// User and system CPU of the process so far, and its peak resident memory.
inline TUsage Usage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) * 1e-6 +
                       double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) * 1e-6;
    return {cpu, double(usage.ru_maxrss) / 1024.0};
}

// Resident memory right now, from /proc, beside getrusage's peak.
inline double ResidentMB() {
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The client's figures, one line, for the parent to read.
inline void PrintResult(const std::map<std::string, double>& values) {
    std::printf("RESULT");
    for (const auto& [key, value] : values)
        std::printf(" %s=%.6f", key.c_str(), value);
    std::printf("\n");
    std::fflush(stdout);
}

// Adds the figures of a RESULT line to values; other lines change nothing.
inline void ReadResult(const char* text, std::map<std::string, double>& values) {
    std::istringstream line(text);
    std::string word;
    line >> word;
    if (word != "RESULT")
        return;
    while (line >> word) {
        const auto equals = word.find('=');
        values[word.substr(0, equals)] = std::stod(word.substr(equals + 1));
    }
}

inline double Median(std::vector<double> runs) {
    if (runs.empty())
        return 0;
    std::sort(runs.begin(), runs.end());
    const std::size_t middle = runs.size() / 2;
    return runs.size() % 2 ? runs[middle] : (runs[middle - 1] + runs[middle]) / 2;
}

// One line of the summary: what is measured, its figure, the bound, and
// whether the figure keeps it.
inline void Target(const char* what, double figure, const char* unit, double bound, bool met) {
    std::printf("  %-76s %10.3f %-6s (bound %g): %s\n", what, figure, unit, bound,
                met ? "met" : "NOT MET");
}

} // namespace ProcessFigures
