#include "siem/http_post.hpp"

#include <algorithm>

#include "core/ascii.hpp"
#include "core/crypto.hpp"
#include "core/log.hpp"

namespace pemtic::siem {

core::Result<HttpClientPtr> newHTTPClient(const std::string& caFile, const std::string& certFile,
                                          const std::string& keyFile, bool insecure, std::chrono::nanoseconds timeout) {
    core::HttpClientOptions options;
    options.timeout = timeout > std::chrono::nanoseconds::zero() ? timeout : kDefaultSinkTimeout;
    options.tls.caFile = caFile;
    // Half a key pair is quietly ignored rather than refused.
    if (!certFile.empty() && !keyFile.empty()) {
        options.tls.certFile = certFile;
        options.tls.keyFile = keyFile;
    }
    options.tls.insecure = insecure;
    auto client = core::HttpClient::create(options);
    if (!client) return core::fail(client.error());
    if (insecure) core::log::warn("siem: TLS verification disabled (insecure)");
    return std::move(*client);
}

core::HttpRequest buildPost(const std::string& url, const HttpHeaders& headers, const std::string& body) {
    core::HttpRequest req;
    req.method = "POST";
    req.url = url;
    req.headers = headers;
    std::ranges::stable_sort(req.headers, core::AsciiCaseLess{}, &core::HttpHeader::name);
    for (auto& h : req.headers) h.name = canonicalHeaderKey(h.name);
    req.body = body;
    // The reply only matters through its status; its body is read and dropped.
    req.onBody = [](std::string_view) { return true; };
    return req;
}

core::Status doPost(const core::Context& ctx, const core::HttpClient& client, const std::string& url,
                    const HttpHeaders& headers, const std::string& body, const retryConfig& retry) {
    const core::HttpRequest req = buildPost(url, headers, body);
    return withRetry(
        ctx, [&] { return client.send(ctx, req); }, retry);
}

std::string basicAuth(const std::string& username, const std::string& password) {
    return "Basic " + core::base64Encode(username + ":" + password);
}

std::string trimTrailingSlashes(std::string url) {
    while (!url.empty() && url.back() == '/') url.pop_back();
    return url;
}

}  // namespace pemtic::siem
