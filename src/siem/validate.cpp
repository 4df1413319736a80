#include "siem/validate.hpp"

#include "core/text.hpp"
#include "core/url.hpp"

namespace pemtic::siem {

core::Status validateURL(std::string_view text) {
    auto url = core::parseUrl(text);
    if (!url) return core::fail(url.error());
    if (url->scheme != "http" && url->scheme != "https")
        return core::fail("scheme must be http or https, got " + core::quote(url->scheme));
    if (url->host.empty()) return core::fail("must include host (e.g. https://siem.example.com:8088/path)");
    return {};
}

core::Status validateSinkURL(std::string_view url, std::string_view prefix) {
    if (auto st = validateURL(url); !st) return core::failWrapped(prefix, st.error());
    return {};
}

}  // namespace pemtic::siem
