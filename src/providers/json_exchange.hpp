#pragma once
// The request/reply exchange the three provider clients share: one JSON POST,
// the body of a successful reply back, a vendor-labelled error otherwise.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/context.hpp"
#include "core/error.hpp"
#include "core/http.hpp"
#include "core/json_read.hpp"
#include "core/json_writer.hpp"

namespace pemtic::providers {

// Of an error reply, only this much body is kept for the message.
inline constexpr std::size_t kMaxErrorBodyBytes = 1 << 20;

// The request body as text, or "marshal request body: <cause>".
core::Result<std::string> finishBody(core::JsonWriter&& writer);

// {"max_tokens":1024,"messages":[{"role":"user","content":prompt}],"model":...,"temperature":...,"top_p":...}
core::Result<std::string> chatMessagesBody(std::string_view prompt, std::string_view model, double temperature,
                                           double topP);

// A URL that cannot carry a request fails here with the URL parser's error,
// before anything is built or sent.
core::Status checkRequestURL(const std::string& url);

// POSTs body to url and decodes a reply below 300 as JSON. Transport, context and decode errors come back unchanged; a
// reply of 300 or above fails with "<label> http <status>: <body>", the body cut to kMaxErrorBodyBytes.
core::Result<core::Json> postJson(const core::Context& ctx, const core::HttpClient* http, const std::string& url,
                                  core::HttpHeaders headers, std::string body, std::string_view label);

// The elements of an optional array member, or a decode error when the value
// is not an array.
core::Status forEachElement(const core::Json& array, const std::function<core::Status(const core::Json&)>& visit);

}  // namespace pemtic::providers
