#include "siem/siem_options.hpp"

#include <string>

namespace pemtic::siem {

void declareSIEMOptions(core::FlagSet& flags, SIEMConfig& cfg) {
    flags.bind(cfg.Mode, "siem", std::string(StdoutSinkSettings::kMode), "SIEM mode: " + sinkModeList());
    flags.bind(cfg.TimeoutMs, "siem.timeout-ms", 15000, "HTTP timeout for SIEM requests in milliseconds");
    flags.bind(cfg.MaxRetries, "siem.retries", 5, "Max retries for SIEM shipping");
    flags.bind(cfg.BackoffMs, "siem.backoff-ms", 200, "Base backoff in milliseconds");
    flags.bind(cfg.BackoffMaxMs, "siem.backoff-max-ms", 5000, "Max backoff in milliseconds");
    flags.bind(cfg.TLSCAFile, "siem.tls.ca", "", "Path to CA bundle (PEM). If empty, system roots are used");
    flags.bind(cfg.TLSCertFile, "siem.tls.cert", "", "Path to client certificate (PEM) for mTLS");
    flags.bind(cfg.TLSKeyFile, "siem.tls.key", "", "Path to client private key (PEM) for mTLS");
    flags.bind(cfg.TLSInsecure, "siem.tls.insecure", false, "Skip TLS verification (NOT recommended)");
    forEachSink(cfg.Sinks, [&](auto& row) { row.declareOptions(flags); });
}

}  // namespace pemtic::siem
