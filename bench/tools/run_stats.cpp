// Whole-process figures of one command: starts it RUNS times after WARMUP
// uncounted runs, each with standard input from a file (or /dev/null) and its
// output thrown away, and prints the median wall, user and system time in
// milliseconds and the largest peak resident set in MB:
//
//   run_stats [-n RUNS] [-w WARMUP] [-i INPUT] -- COMMAND [ARG ...]
//   -> wall_ms=12.3 user_ms=8.0 sys_ms=4.0 peak_mb=9.8 runs=11
//
// User and system time are the kernel's accounting of the finished child
// (wait4); wall time is a monotonic clock read around spawn and reap.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Run {
    double wallMs = 0;
    double userMs = 0;
    double sysMs = 0;
    double peakMb = 0;
};

double milliseconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

bool runOnce(const std::string& input, char** argv, Run& out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "run_stats: cannot start %s: %s\n", argv[0], std::strerror(spawned));
        return false;
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) {
        std::perror("run_stats: wait4");
        return false;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "run_stats: %s did not exit with status 0\n", argv[0]);
        return false;
    }
    out.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    out.userMs = milliseconds(usage.ru_utime);
    out.sysMs = milliseconds(usage.ru_stime);
    out.peakMb = static_cast<double>(usage.ru_maxrss) / 1024;  // ru_maxrss is in KB
    return true;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int usage() {
    std::fprintf(stderr, "usage: run_stats [-n RUNS] [-w WARMUP] [-i INPUT] -- COMMAND [ARG ...]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 11, warmup = 1;
    std::string input = "/dev/null";
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (i + 1 >= argc) return usage();
        if (std::strcmp(argv[i], "-n") == 0)
            runs = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-w") == 0)
            warmup = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "-i") == 0)
            input = argv[++i];
        else
            return usage();
    }
    if (i + 1 >= argc || runs < 1 || warmup < 0) return usage();
    char** command = argv + i + 1;

    std::vector<double> wall, user, sys;
    double peak = 0;
    for (int r = 0; r < warmup + runs; ++r) {
        Run run;
        if (!runOnce(input, command, run)) return 1;
        if (r < warmup) continue;
        wall.push_back(run.wallMs);
        user.push_back(run.userMs);
        sys.push_back(run.sysMs);
        peak = std::max(peak, run.peakMb);
    }
    std::printf("wall_ms=%.1f user_ms=%.1f sys_ms=%.1f peak_mb=%.1f runs=%d\n", median(wall), median(user), median(sys),
                peak, runs);
    return 0;
}
