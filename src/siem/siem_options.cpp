#include "siem/siem_options.hpp"

#include <string>

#include "siem/spool.hpp"

namespace pemtic::siem {

void declareSIEMOptions(core::FlagSet& flags, SIEMConfig& cfg) {
    flags.bind(cfg.Mode, "siem", std::string(StdoutSinkSettings::kMode), "SIEM mode: " + sinkModeList());
    flags.bind(cfg.TimeoutMs, "siem.timeout-ms", 15000, "HTTP timeout for SIEM requests in milliseconds");
    flags.bind(cfg.MaxRetries, "siem.retries", 5, "Max retries for SIEM shipping");
    flags.bind(cfg.BackoffMs, "siem.backoff-ms", 200, "Base backoff in milliseconds");
    flags.bind(cfg.BackoffMaxMs, "siem.backoff-max-ms", 5000, "Max backoff in milliseconds");
    flags.bind(cfg.RetryAfterMaxMs, "siem.retry-after-max-ms", 60000,
               "Longest pause in milliseconds a collector's Retry-After (on 429 and 503) may ask for");
    flags.bind(cfg.TLSCAFile, "siem.tls.ca", "", "Path to CA bundle (PEM). If empty, system roots are used");
    flags.bind(cfg.TLSCertFile, "siem.tls.cert", "", "Path to client certificate (PEM) for mTLS");
    flags.bind(cfg.TLSKeyFile, "siem.tls.key", "", "Path to client private key (PEM) for mTLS");
    flags.bind(cfg.TLSInsecure, "siem.tls.insecure", false, "Skip TLS verification (NOT recommended)");
    flags.bind(cfg.SpoolDir, "siem.spool", "",
               "Directory keeping events whose delivery failed; later runs re-send them first (at least once)");
    flags.bind(cfg.SpoolMaxMB, "siem.spool-max-mb", kDefaultSpoolMaxMB,
               "Size bound of -siem.spool in MiB; the oldest events are dropped beyond it");
    flags.bind(cfg.Flush, "siem.flush", false, "Only re-send the events kept in -siem.spool, then exit");
    forEachSink(cfg.Sinks, [&](auto& row) { row.declareOptions(flags); });
}

}  // namespace pemtic::siem
