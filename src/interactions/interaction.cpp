#include "interactions/interaction.hpp"

#include "core/json_read.hpp"
#include "core/json_writer.hpp"
#include "core/line_reader.hpp"
#include "core/text.hpp"

namespace pemtic::interactions {

void writeInteractionMembers(core::JsonWriter& w, const AIInteraction& rec) {
    w.member("prompt", rec.Prompt)
        .member("response", rec.Response)
        .member("timestamp", core::formatRFC3339Nano(rec.Timestamp));
    w.key("metadata");
    if (rec.Metadata)
        w.value(*rec.Metadata);
    else
        w.null();
    if (rec.LatencyMs != 0) w.member("latency_ms", rec.LatencyMs);
}

core::Result<std::string> encodeInteraction(const AIInteraction& rec) {
    core::JsonWriter w;
    w.beginObject();
    writeInteractionMembers(w, rec);
    w.endObject();
    return std::move(w).finish();
}

core::Result<AIInteraction> decodeInteractionValue(const core::Json& json) {
    AIInteraction rec;
    core::ObjectReader reader(json, "AIInteraction");
    reader.read("prompt", rec.Prompt)
        .read("response", rec.Response)
        .read("timestamp", rec.Timestamp)
        .readWith("metadata",
                  [&](const core::Json& v) -> core::Status {
                      if (!v.is_object()) return std::unexpected(core::typeError(v, "", "object"));
                      rec.Metadata = v;
                      return {};
                  })
        .read("latency_ms", rec.LatencyMs);
    if (auto st = reader.status(); !st) return core::fail(st.error());
    return rec;
}

core::Result<AIInteraction> decodeInteraction(std::string_view line) {
    auto json = core::parseJson(line);
    if (!json) return core::fail(json.error());
    return decodeInteractionValue(*json);
}

core::Result<std::vector<AIInteraction>> readInteractionsFromStdin(std::istream& in) {
    core::LineReader lines(in, kMaxLineBytes);
    std::vector<AIInteraction> out;
    while (true) {
        auto line = lines.next();
        if (!line) return core::fail(line.error());
        if (!*line) break;
        const std::string_view trimmed = core::trimSpace(**line);
        if (trimmed.empty()) continue;
        auto rec = decodeInteraction(trimmed);
        if (!rec) return core::failWrapped("line decode", rec.error());
        out.push_back(std::move(*rec));
    }
    return out;
}

}  // namespace pemtic::interactions
