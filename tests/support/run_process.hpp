#pragma once
// Runs a program to completion with the given arguments, standard input and
// extra environment, capturing standard output, standard error and the exit
// status. Used by the end-to-end tests that drive the real binary.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pemtic::testing {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string stdinText;
    // Variables to set (value) or remove (nullopt) in the child's environment.
    std::map<std::string, std::optional<std::string>> env;
    std::chrono::seconds timeout{120};  // the child is killed after this
    std::string workDir;                // the child's working directory; empty: this process's
};

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options = {});

// The tool binary built next to the tests.
std::string pemticBinary();

}  // namespace pemtic::testing
