#include "siem/network_sink.hpp"

namespace pemtic::siem {

core::Status NetworkSink::Close() {
    client_->close();
    return {};
}

core::Status NetworkSink::EmitBatch(const core::Context& ctx, EventBatch events) {
    for (const Event* e : events)
        if (auto st = Emit(ctx, *e); !st) return st;
    return {};
}

core::Status NetworkSink::post(const core::Context& ctx, const std::string& url, const HttpHeaders& headers,
                               const std::string& body) const {
    return doPost(ctx, *client_, url, headers, body, retry_);
}

}  // namespace pemtic::siem
