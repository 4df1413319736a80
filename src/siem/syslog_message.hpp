#pragma once
// Events as RFC 5424 syslog messages:
//   <PRI>1 TIMESTAMP HOSTNAME APP-NAME PROCID MSGID [pemtic@32473 ...] {event JSON}
// The structured data carries the fields people filter on; the message is
// the event's JSON with every non-ASCII character escaped, so it is plain
// ASCII and needs no byte order mark.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "siem/event_fields.hpp"

namespace pemtic::siem {

// The structured data element's id: a name of our own under the enterprise
// number RFC 5612 reserves for documentation and examples.
inline constexpr const char* kSyslogSDID = "pemtic@32473";

// Facility number of a name (kern, user, mail, daemon, auth, syslog, lpr,
// news, uucp, cron, authpriv, ftp, ntp, audit, alert, clock, local0..local7).
std::optional<int> syslogFacility(std::string_view name);

// Severity: notice (5) for an authentic verdict or an event without one,
// warning (4) for a failed one.
int syslogSeverity(const EventFields& event);

// APP-NAME, HOSTNAME and MSGID allow printable ASCII only, up to a length.
bool isSyslogHeaderField(std::string_view text, std::size_t maxLength);

struct SyslogOrigin {
    int facility = 16;  // local0
    std::string appName;
    std::string hostName;  // "-" when unknown
    long procID = 0;
};

// One message for the event, without any transport framing.
std::string formatSyslogMessage(const SyslogOrigin& origin, const EventFields& event);

// JSON text with every non-ASCII character written as a \u escape (a pair
// for characters beyond U+FFFF); everything else unchanged.
std::string asciiJson(std::string_view json);

}  // namespace pemtic::siem
