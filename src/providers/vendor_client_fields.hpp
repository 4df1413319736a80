#pragma once
// The settings of a client for a vendor's own hosted API (Anthropic, Gemini).

#include <memory>
#include <string>

#include "core/http.hpp"

namespace pemtic::providers {

struct VendorClientFields {
    std::string APIKey{};  // required; checked when a request is made
    std::string Model{};
    std::shared_ptr<core::HttpClient> HTTP{};
    double Temperature = 0;
    double TopP = 0;
};

}  // namespace pemtic::providers
