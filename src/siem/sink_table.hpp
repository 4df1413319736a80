#pragma once
// The one list of SIEM sinks. A row is a sink's settings record (see
// siem/sink_kind.hpp); -siem's help and "valid:" list, the start-up checks,
// the options and the factory all walk this list. Adding a sink: write its
// files (the sink and its settings record) and add the record here.

#include <string>
#include <tuple>
#include <type_traits>

#include "siem/datadog_sink.hpp"
#include "siem/elastic_sink.hpp"
#include "siem/local_sinks.hpp"
#include "siem/loki_sink.hpp"
#include "siem/otlp_sink.hpp"
#include "siem/sentinel_ingest_sink.hpp"
#include "siem/sentinel_sink.hpp"
#include "siem/sink_kind.hpp"
#include "siem/splunk_hec_sink.hpp"
#include "siem/syslog_sink.hpp"
#include "siem/webhook_sink.hpp"

namespace pemtic::siem {

using SinkTable =
    std::tuple<NoneSinkSettings, StdoutSinkSettings, SplunkSettings, SentinelSettings, SentinelIngestSettings,
               DatadogSettings, ElasticSettings, LokiSettings, WebhookSettings, OtlpSettings, SyslogSettings>;

template <typename Table>
struct EveryRowIsASinkKind;
template <SinkKind... Rows>
struct EveryRowIsASinkKind<std::tuple<Rows...>> : std::true_type {};
static_assert(EveryRowIsASinkKind<SinkTable>::value);

// Calls visit(row) for every row, in table order.
template <typename Table, typename Visit>
void forEachSink(Table& table, Visit&& visit) {
    std::apply([&](auto&... rows) { (visit(rows), ...); }, table);
}

// The mode names in table order: "none|stdout|splunk|...".
inline std::string sinkModeList() {
    const SinkTable rows;
    std::string modes;
    forEachSink(rows, [&](const auto& row) {
        if (!modes.empty()) modes += '|';
        modes += row.kMode;
    });
    return modes;
}

}  // namespace pemtic::siem
