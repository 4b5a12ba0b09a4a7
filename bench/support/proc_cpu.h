// CPU time a process has used so far, for the idle-CPU benchmarks: the time its one thread
// has run, from /proc/PID/schedstat, to the nanosecond (stat's clock ticks are 10 ms).
#pragma once

#include <sys/types.h>

#include <fstream>
#include <string>

inline double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    double ns = 0;
    in >> ns;
    return ns / 1e9;
}
