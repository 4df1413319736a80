#pragma once
// Starts the OpenAI-compatible replay server (tools/replay_server) as a child process
// on 127.0.0.1 and stops it on destruction.

#include <sys/types.h>
#include <string>
#include <vector>

namespace pemtic::testing {

class ReplayServer {
public:
    // extraArgs: e.g. {"--latency-ms", "50", "--log", path}.
    explicit ReplayServer(const std::string& answersFile, const std::vector<std::string>& extraArgs = {});
    ~ReplayServer();
    ReplayServer(const ReplayServer&) = delete;
    ReplayServer& operator=(const ReplayServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string endpoint() const;

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace pemtic::testing
