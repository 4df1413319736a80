/*
 * Runs rsyslogd as a child process for the lifetime of one object and gives tests its addresses
 * and parsed output. The constructor writes the configuration, starts the daemon and waits until
 * the stream listeners have reported their ports. A failed start does not throw but leaves a text
 * in error(), so tests need to check that before they use an address. Messages sent to address()
 * end up in one file per listener, which received() and awaitReceived() read back from the scratch
 * directory.
 */
#pragma once
// A real rsyslog (Debian's rsyslogd with its gtls driver) for the syslog sink
// tests: started in the foreground on 127.0.0.1 with its own configuration,
// working directory and pid file in a scratch directory, listening on plain
// TCP, on TLS (server certificate only), on TLS that demands a client
// certificate, and on UDP. Each listener writes what it parsed from every
// message as one JSON line into its own file, which the tests read back.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/temp_dir.hpp"
#include "support/tls_fixture.hpp"

// POSIX leaves it to the program to declare this variable; it is handed to posix_spawn so the
// daemon inherits the test's environment.
extern char** environ;

namespace pemtic::testsupport {

class RsyslogPeer {
public:
    // A new listener needs an entry in address() and outputName(), and an input and a ruleset in
    // config().
    enum class Listener { Tcp, Tls, MutualTls, Udp };

    // Empty when rsyslogd is installed nowhere we look.
    static std::string binary() {
        // The first path that exists and may be executed wins.
        for (const char* p : {"/usr/sbin/rsyslogd", "/sbin/rsyslogd", "/usr/local/sbin/rsyslogd"})
            if (::access(p, X_OK) == 0) return p;
        return {};
    }

    explicit RsyslogPeer(const TlsFixture& tls) {
        // The port must be chosen before config() runs, because the configuration text contains
        // it.
        udpPort_ = freeUdpPort();
        const std::string conf = dir_.file("rsyslog.conf");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the daemon reads it.
        std::ofstream(conf) << config(tls);
        const std::string bin = binary();
        if (bin.empty()) {
            error_ = "rsyslogd not found (scripts/bootstrap.sh installs rsyslog and rsyslog-gnutls)";
            return;
        }
        // With -n the daemon does not fork into the background, so pid_ is the daemon itself and
        // can be waited for. The pid file of its own keeps it apart from an rsyslogd already
        // running on the machine.
        std::vector<std::string> args{bin, "-n", "-f", conf, "-i", dir_.file("rsyslogd.pid")};
        // posix_spawn wants a null-terminated array of mutable pointers. They point into the
        // strings of args, which must therefore stay unchanged until the call is done.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = dir_.file("rsyslogd.out");
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // This has to follow the open: descriptor 2 becomes a copy of 1, which by then is the log
        // file, so errors land there too.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int rc = ::posix_spawn(&pid_, bin.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns the error number itself. After a failure the pid is unspecified, so
        // it is reset to keep the destructor from signalling some other process.
        if (rc != 0) {
            pid_ = 0;
            error_ = "cannot start rsyslogd";
            return;
        }
        // The stream listeners write their ports once they listen.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            tcpPort_ = readPort("tcp.port");
            tlsPort_ = readPort("tls.port");
            mtlsPort_ = readPort("mtls.port");
            // All three ports are needed; until then each pass reads the files again. UDP has no
            // such file, so this wait says nothing about that listener.
            if (tcpPort_ && tlsPort_ && mtlsPort_) return;
            int status = 0;
            // WNOHANG only looks whether the child has ended, for example over a bad
            // configuration, which saves waiting out the 20 s. The call also reaps it, so pid_ is
            // cleared: the system may give that number to another process.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                error_ = "rsyslogd ended: " + pemtic::testing::readFile(log);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // The daemon is still running here and pid_ stays set, so the destructor ends it.
        error_ = "rsyslogd did not start listening: " + pemtic::testing::readFile(log);
    }

    ~RsyslogPeer() {
        // The guard matters because kill with pid 0 would signal the test's whole process group.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            // Waiting after the signal reaps the child and makes sure it has stopped writing
            // before dir_ is destroyed.
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    // A copy would hold the same pid, and both destructors would signal it.
    RsyslogPeer(const RsyslogPeer&) = delete;
    RsyslogPeer& operator=(const RsyslogPeer&) = delete;

    // Empty once it listens; else why not.
    [[nodiscard]] const std::string& error() const { return error_; }

    [[nodiscard]] std::string address(Listener l) const {
        switch (l) {
            // Port 0 stands for a listener that never reported its port.
            case Listener::Tcp: return "tcp://127.0.0.1:" + std::to_string(tcpPort_.value_or(0));
            case Listener::Tls: return "tls://127.0.0.1:" + std::to_string(tlsPort_.value_or(0));
            case Listener::MutualTls: return "tls://127.0.0.1:" + std::to_string(mtlsPort_.value_or(0));
            case Listener::Udp: return "udp://127.0.0.1:" + std::to_string(udpPort_);
        }
        return {};
    }

    // What the listener wrote so far: one object per message.
    [[nodiscard]] std::vector<nlohmann::json> received(Listener l) const {
        std::vector<nlohmann::json> out;
        // A file not yet created simply gives no lines, so the result is empty before the first
        // message.
        std::ifstream in(dir_.file(outputName(l)));
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) out.push_back(nlohmann::json::parse(line));
        return out;
    }

    // Waits up to `within` until the listener wrote at least n messages.
    [[nodiscard]] std::vector<nlohmann::json> awaitReceived(
        Listener l, std::size_t n, std::chrono::milliseconds within = std::chrono::seconds(15)) const {
        const auto until = std::chrono::steady_clock::now() + within;
        // The file is read before the time is checked, so even a zero wait looks once. When time
        // runs out the messages found so far are returned, possibly fewer than n, so callers must
        // check the size.
        for (;;) {
            auto got = received(l);
            if (got.size() >= n || std::chrono::steady_clock::now() >= until) return got;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    [[nodiscard]] std::string log() const { return pemtic::testing::readFile(dir_.file("rsyslogd.out")); }

private:
    // These names must match the files in the rulesets that config() writes.
    static std::string outputName(Listener l) {
        switch (l) {
            case Listener::Tcp: return "tcp.log";
            case Listener::Tls: return "tls.log";
            case Listener::MutualTls: return "mtls.log";
            case Listener::Udp: return "udp.log";
        }
        return {};
    }

    // imudp cannot report a port it chose: take one the system just handed out.
    static int freeUdpPort() {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // Stays 0 if either bind or getsockname fails. The address carries port 0, which asks the
        // system to choose, and getsockname then tells which port it chose.
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port = ntohs(addr.sin_port);
        ::close(fd);
        return port;
    }

    [[nodiscard]] std::optional<int> readPort(const std::string& name) const {
        std::ifstream in(dir_.file(name));
        int port = 0;
        // A file that is missing, empty or holds 0 counts as not ready, and the constructor tries
        // again.
        if (in >> port && port > 0) return port;
        return std::nullopt;
    }

    [[nodiscard]] std::string config(const TlsFixture& tls) const {
        const std::string d = dir_.path().string();
        std::ostringstream c;
        // The TCP inputs use port 0 and write the port they got into a file for readPort(). Mode 1
        // turns TLS on; "anon" asks for no client certificate, while "x509/certvalid" demands one
        // that the CA file vouches for.
        c << "global(workDirectory=\"" << d << "\" maxMessageSize=\"64k\"\n"
          << "  defaultNetstreamDriverCAFile=\"" << tls.caCert() << "\"\n"
          << "  defaultNetstreamDriverCertFile=\"" << tls.serverCert() << "\"\n"
          << "  defaultNetstreamDriverKeyFile=\"" << tls.serverKey() << "\")\n"
          << "module(load=\"imtcp\" maxSessions=\"20\")\n"
          << "module(load=\"imudp\")\n"
          << "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"0\" listenPortFileName=\"" << d
          << "/tcp.port\" ruleset=\"tcp\")\n"
          << "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"0\" listenPortFileName=\"" << d
          << "/tls.port\" ruleset=\"tls\" streamDriver.name=\"gtls\" streamDriver.mode=\"1\""
             " streamDriver.authMode=\"anon\")\n"
          << "input(type=\"imtcp\" address=\"127.0.0.1\" port=\"0\" listenPortFileName=\"" << d
          << "/mtls.port\" ruleset=\"mtls\" streamDriver.name=\"gtls\" streamDriver.mode=\"1\""
             " streamDriver.authMode=\"x509/certvalid\")\n"
          << "input(type=\"imudp\" address=\"127.0.0.1\" port=\"" << udpPort_ << "\" ruleset=\"udp\")\n"
          << "template(name=\"fields\" type=\"list\" option.jsonf=\"on\") {\n";
        // Each pair is the JSON key the tests look up, followed by the rsyslog property that fills
        // it.
        for (const auto& [out, property] : std::vector<std::pair<std::string, std::string>>{
                 {"pri", "pri"},
                 {"facility", "syslogfacility-text"},
                 {"severity", "syslogseverity-text"},
                 {"hostname", "hostname"},
                 {"appname", "app-name"},
                 {"procid", "procid"},
                 {"msgid", "msgid"},
                 {"sd", "structured-data"},
                 {"msg", "msg"},
                 {"raw", "rawmsg"},
             })
            c << "  property(outname=\"" << out << "\" name=\"" << property << "\" format=\"jsonf\")\n";
        // The timestamp stands apart from the list because it alone needs a date format.
        c << "  property(outname=\"timestamp\" name=\"timereported\" dateFormat=\"rfc3339\" format=\"jsonf\")\n"
          << "}\n";
        // The ruleset name links an input to its file: what arrives at the input with ruleset
        // "tls" goes to tls.log and nowhere else.
        for (const char* l : {"tcp", "tls", "mtls", "udp"})
            c << "ruleset(name=\"" << l << "\") { action(type=\"omfile\" file=\"" << d << "/" << l
              << ".log\" template=\"fields\") }\n";
        return c.str();
    }

    pemtic::testing::TempDir dir_;
    // Zero means there is no child to signal or wait for.
    pid_t pid_ = 0;
    std::string error_;
    // Empty until the daemon has written the matching port file.
    std::optional<int> tcpPort_, tlsPort_, mtlsPort_;
    int udpPort_ = 0;
};

}  // namespace pemtic::testsupport
