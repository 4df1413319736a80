// An OpenAI-compatible chat-completions server that answers from a file of
// {"prompt","response"} lines: the exact prompt's answer when the file has
// it, otherwise one of the file's answers picked by a stable hash of the
// prompt, so any prompt gets an answer in the same "model's" style.
//
//   pemtic-replay-server --answers FILE [--port N] [--latency-ms N]
//                        [--fail-first N] [--fail-every K] [--require-key KEY]
//                        [--log FILE] [--raw-suffix JSON] [--retry-after VALUE]
//                        [--fail-prompt TEXT] [--models NAME,NAME...]
//                        [--capture FILE] [--no-answer KIND]
//                        [--no-answer-prompts FILE] [--refuse-param NAME,...]
//                        [--require-api-key KEY] [--responses-only 1]
//                        [--reply-bytes N]
//   pemtic-replay-server --help
//
// Listens on 127.0.0.1 only and prints "listening on 127.0.0.1:PORT" once
// ready. --fail-first answers the first N requests with 503; --fail-every
// answers every K-th request with 500; --log appends each received prompt as
// one JSON line; --raw-suffix ends every answer's JSON string with the given
// text exactly as written (for instance \ud83d, an emoji cut in half the way
// a token limit cuts real output), which no JSON writer would produce.
// --retry-after turns the injected failures into 429 replies carrying
// "Retry-After: VALUE"; --fail-prompt answers every request for that prompt
// with 429 (a limit that never resets); --models serves GET .../models with
// those names and answers a chat request for any other model with 404.
//
// It also plays a provider of today, for the chat and the Responses API
// (POST .../responses, the answer in a message item after a reasoning item):
// --capture appends each request as {"path","auth","body"} (auth "bearer",
// "api-key" or "none"; the body's members as sent, in sorted order; never
// the key); --no-answer makes
// the prompts listed in --no-answer-prompts (one per line; all prompts
// without the list) come back without an answer the way reasoning models do:
// "length" (empty content, finish_reason "length", every output token spent
// on reasoning; status "incomplete" on Responses), "refusal" (content null
// and a refusal), "filter" (finish_reason "content_filter") or "stop" (empty
// content, finish_reason "stop"); --refuse-param answers a request carrying
// one of these top-level members with OpenAI's 400 "Unsupported parameter";
// --require-api-key wants Azure's api-key header; --responses-only answers
// chat requests with the 404 OpenAI gives for a Responses-only model;
// --reply-bytes pads every answer to that many bytes.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/io/line_reader.hpp"
#include "core/json/json_read.hpp"
#include "core/json/json_writer.hpp"
#include "core/text/text.hpp"

namespace {

struct Config {
    std::string answers;
    int port = 0;
    int latencyMs = 0;
    long failFirst = 0;
    long failEvery = 0;
    std::string requireKey;
    std::string logPath;
    std::string rawSuffix;
    std::string retryAfter;
    std::string failPrompt;
    std::vector<std::string> models;
    std::string capturePath;
    std::string noAnswer;  // length, refusal, filter, stop; empty: every prompt answered
    std::string noAnswerPrompts;
    std::vector<std::string> refuseParams;
    std::string requireApiKey;
    bool responsesOnly = false;
    long replyBytes = 0;
};

std::vector<std::string> splitComma(const std::string& list) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(',', start), list.size());
        if (end > start) out.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string requestedModel(const std::string& body) {
    auto json = pemtic::core::parseJson(body);
    if (!json || !json->is_object() || !json->contains("model") || !(*json)["model"].is_string()) return {};
    return (*json)["model"].get<std::string>();
}

struct AnswerBook {
    std::map<std::string, std::string> byPrompt;
    std::vector<std::string> responses;

    const std::string& answer(const std::string& prompt) const {
        if (auto it = byPrompt.find(prompt); it != byPrompt.end()) return it->second;
        std::uint64_t h = 1469598103934665603ULL;  // FNV-1a: stable across runs and machines
        for (unsigned char c : prompt) h = (h ^ c) * 1099511628211ULL;
        return responses[h % responses.size()];
    }
};

bool loadAnswers(const std::string& path, AnswerBook& book, std::string& why) {
    std::ifstream in(path);
    if (!in) {
        why = "cannot open " + path;
        return false;
    }
    pemtic::core::LineReader lines(in, 16 << 20);
    while (true) {
        auto line = lines.next();
        if (!line) {
            why = line.error().message();
            return false;
        }
        if (!*line) break;
        if (pemtic::core::trimSpace(**line).empty()) continue;
        auto json = pemtic::core::parseJson(**line);
        if (!json || !json->is_object()) {
            why = "bad answer line in " + path;
            return false;
        }
        std::string prompt, response;
        (void)pemtic::core::decodeValue(json->value("prompt", nlohmann::json()), prompt);
        (void)pemtic::core::decodeValue(json->value("response", nlohmann::json()), response);
        book.byPrompt.emplace(prompt, response);
        book.responses.push_back(response);
    }
    if (book.responses.empty()) {
        why = "no answers in " + path;
        return false;
    }
    return true;
}

// Written by hand so that rawSuffix reaches the string literal untouched.
std::string completionBody(const std::string& content, const std::string& rawSuffix) {
    std::string literal = pemtic::core::quoteJsonString(content);
    literal.insert(literal.size() - 1, rawSuffix);
    return R"({"id":"chatcmpl-replay","object":"chat.completion","choices":[{"index":0,"message":)"
           R"({"role":"assistant","content":)" +
           literal + R"(},"finish_reason":"stop"}]})";
}

std::string errorBody(const std::string& message) {
    pemtic::core::JsonWriter w;
    w.beginObject().key("error").beginObject().member("message", message).endObject().endObject();
    return std::move(w).finish().value_or("{}");
}

// The text of the last "user" message of a chat request.
bool lastUserPrompt(const std::string& body, std::string& prompt) {
    auto json = pemtic::core::parseJson(body);
    if (!json || !json->is_object() || !json->contains("messages") || !(*json)["messages"].is_array()) return false;
    bool found = false;
    for (const auto& m : (*json)["messages"]) {
        if (m.is_object() && m.value("role", "") == "user" && m.contains("content") && m["content"].is_string()) {
            prompt = m["content"].get<std::string>();
            found = true;
        }
    }
    return found;
}

bool parseArgs(int argc, char** argv, Config& cfg) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        const char* v = next();
        if (v == nullptr) return false;
        if (arg == "--answers")
            cfg.answers = v;
        else if (arg == "--port")
            cfg.port = std::atoi(v);
        else if (arg == "--latency-ms")
            cfg.latencyMs = std::atoi(v);
        else if (arg == "--fail-first")
            cfg.failFirst = std::atol(v);
        else if (arg == "--fail-every")
            cfg.failEvery = std::atol(v);
        else if (arg == "--require-key")
            cfg.requireKey = v;
        else if (arg == "--log")
            cfg.logPath = v;
        else if (arg == "--raw-suffix")
            cfg.rawSuffix = v;
        else if (arg == "--retry-after")
            cfg.retryAfter = v;
        else if (arg == "--fail-prompt")
            cfg.failPrompt = v;
        else if (arg == "--models")
            cfg.models = splitComma(v);
        else if (arg == "--capture")
            cfg.capturePath = v;
        else if (arg == "--no-answer")
            cfg.noAnswer = v;
        else if (arg == "--no-answer-prompts")
            cfg.noAnswerPrompts = v;
        else if (arg == "--refuse-param")
            cfg.refuseParams = splitComma(v);
        else if (arg == "--require-api-key")
            cfg.requireApiKey = v;
        else if (arg == "--responses-only")
            cfg.responsesOnly = std::string(v) == "1";
        else if (arg == "--reply-bytes")
            cfg.replyBytes = std::atol(v);
        else
            return false;
    }
    const bool knownKind = cfg.noAnswer.empty() || cfg.noAnswer == "length" || cfg.noAnswer == "refusal" ||
                           cfg.noAnswer == "filter" || cfg.noAnswer == "stop";
    return !cfg.answers.empty() && knownKind;
}

// Reply bodies of a reasoning model of today that gives no answer.
std::string chatWithoutAnswer(const std::string& kind) {
    if (kind == "refusal")
        return R"({"id":"chatcmpl-replay","object":"chat.completion","choices":[{"index":0,"message":)"
               R"({"role":"assistant","content":null,"refusal":"I'm sorry, I can't help with that."},)"
               R"("finish_reason":"stop"}]})";
    const std::string finish = kind == "length" ? "length" : kind == "filter" ? "content_filter" : "stop";
    return R"({"id":"chatcmpl-replay","object":"chat.completion","choices":[{"index":0,"message":)"
           R"({"role":"assistant","content":""},"finish_reason":")" +
           finish +
           R"("}],"usage":{"prompt_tokens":20,"completion_tokens":1024,"completion_tokens_details":)"
           R"({"reasoning_tokens":1024}}})";
}

std::string responsesBody(const std::string& content) {
    return R"({"id":"resp_replay","object":"response","status":"completed","output":[)"
           R"({"id":"rs_1","type":"reasoning","summary":[]},)"
           R"({"id":"msg_1","type":"message","role":"assistant","status":"completed","content":[)"
           R"({"type":"output_text","annotations":[],"text":)" +
           pemtic::core::quoteJsonString(content) +
           R"(}]}],"usage":{"output_tokens_details":{"reasoning_tokens":64}}})";
}

std::string responsesWithoutAnswer(const std::string& kind) {
    if (kind == "refusal")
        return R"({"id":"resp_replay","object":"response","status":"completed","output":[{"type":"message",)"
               R"("role":"assistant","content":[{"type":"refusal","refusal":"I'm sorry, I can't help with that."}]}]})";
    if (kind == "length")
        return R"({"id":"resp_replay","object":"response","status":"incomplete","incomplete_details":)"
               R"({"reason":"max_output_tokens"},"output":[{"id":"rs_1","type":"reasoning","summary":[]}],)"
               R"("usage":{"output_tokens":1024,"output_tokens_details":{"reasoning_tokens":1024}}})";
    if (kind == "filter")
        return R"({"id":"resp_replay","object":"response","status":"incomplete","incomplete_details":)"
               R"({"reason":"content_filter"},"output":[]})";
    return R"({"id":"resp_replay","object":"response","status":"completed","output":[]})";
}

// The prompt of a Responses request: "input" as a string, or the text of
// its last user message.
bool responsesPrompt(const std::string& body, std::string& prompt) {
    auto json = pemtic::core::parseJson(body);
    if (!json || !json->is_object() || !json->contains("input")) return false;
    const auto& input = (*json)["input"];
    if (input.is_string()) {
        prompt = input.get<std::string>();
        return true;
    }
    if (!input.is_array()) return false;
    bool found = false;
    for (const auto& m : input) {
        if (m.is_object() && m.value("role", "") == "user" && m.contains("content") && m["content"].is_string()) {
            prompt = m["content"].get<std::string>();
            found = true;
        }
    }
    return found;
}

std::string unsupportedParameter(const std::string& name) {
    pemtic::core::JsonWriter w;
    w.beginObject().key("error").beginObject();
    w.member("message", "Unsupported parameter: '" + name + "' is not supported with this model.");
    w.member("type", "invalid_request_error").member("param", name).member("code", "unsupported_parameter");
    w.endObject().endObject();
    return std::move(w).finish().value_or("{}");
}

// The first of names that is a top-level member of the JSON body.
std::string refusedParam(const std::string& body, const std::vector<std::string>& names) {
    auto json = pemtic::core::parseJson(body);
    if (!json || !json->is_object()) return {};
    for (const auto& name : names)
        if (json->contains(name)) return name;
    return {};
}

std::string padded(const std::string& answer, long bytes) {
    if (bytes <= 0 || static_cast<long>(answer.size()) >= bytes) return answer;
    std::string out = answer;
    out.reserve(static_cast<std::size_t>(bytes));
    while (static_cast<long>(out.size()) < bytes) out += " and more";
    out.resize(static_cast<std::size_t>(bytes));
    return out;
}

httplib::Server* g_server = nullptr;  // for the signal handler only
void onSignal(int) {
    if (g_server != nullptr) g_server->stop();
}

constexpr const char* kUsage =
    "usage: pemtic-replay-server --answers FILE [--port N] [--latency-ms N] [--fail-first N] "
    "[--fail-every K] [--require-key KEY] [--log FILE] [--raw-suffix JSON] [--retry-after VALUE] "
    "[--fail-prompt TEXT] [--models NAME,NAME...] [--capture FILE] "
    "[--no-answer length|refusal|filter|stop] [--no-answer-prompts FILE] [--refuse-param NAME,...] "
    "[--require-api-key KEY] [--responses-only 1] [--reply-bytes N]\n";

constexpr const char* kAbout =
    "An OpenAI-compatible chat-completions server on 127.0.0.1 that answers from a file of\n"
    "{\"prompt\",\"response\"} lines (the exact prompt's answer, otherwise one picked by a hash of\n"
    "the prompt). Prints \"listening on 127.0.0.1:PORT\" once ready (--port 0 or none: a free\n"
    "port); stops on SIGINT or SIGTERM. Example answers: examples/ in the source tree,\n"
    "/usr/share/pemtic/examples/ from the Debian package.\n";

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::cout << kUsage << "\n" << kAbout;
        return std::cout.flush() ? 0 : 1;
    }
    Config cfg;
    if (!parseArgs(argc, argv, cfg)) {
        std::cerr << kUsage;
        return 2;
    }
    AnswerBook book;
    std::string why;
    if (!loadAnswers(cfg.answers, book, why)) {
        std::cerr << "replay-server: " << why << "\n";
        return 1;
    }

    std::atomic<long> requests{0};
    std::mutex logMu;
    std::ofstream log;
    if (!cfg.logPath.empty()) log.open(cfg.logPath, std::ios::app);
    std::ofstream capture;
    if (!cfg.capturePath.empty()) capture.open(cfg.capturePath, std::ios::app);
    std::set<std::string> unanswered;
    if (!cfg.noAnswerPrompts.empty()) {
        std::ifstream in(cfg.noAnswerPrompts);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) unanswered.insert(line);
    }
    const auto answersNot = [&](const std::string& prompt) {
        return !cfg.noAnswer.empty() && (cfg.noAnswerPrompts.empty() || unanswered.contains(prompt));
    };
    const auto record = [&](const httplib::Request& req) {
        if (!capture.is_open()) return;
        const std::string auth = req.has_header("api-key")         ? "api-key"
                                 : req.has_header("Authorization") ? "bearer"
                                                                   : "none";
        pemtic::core::JsonWriter w;
        w.beginObject().member("path", req.target).member("auth", auth);
        if (auto body = pemtic::core::parseJson(req.body); body && body->is_object())
            w.key("body").value(*body);
        else
            w.member("body", req.body);
        w.endObject();
        std::lock_guard lock(logMu);
        capture << std::move(w).finish().value_or("{}") << "\n" << std::flush;
    };
    const auto logPrompt = [&](const std::string& prompt) {
        if (!log.is_open()) return;
        pemtic::core::JsonWriter w;
        w.beginObject().member("prompt", prompt).endObject();
        std::lock_guard lock(logMu);
        log << std::move(w).finish().value_or("{}") << "\n" << std::flush;
    };
    // Checks shared by both APIs; false once the reply is set.
    const auto admitted = [&](const httplib::Request& req, httplib::Response& res) {
        if (!cfg.requireKey.empty() && req.get_header_value("Authorization") != "Bearer " + cfg.requireKey) {
            res.status = 401;
            res.set_content(errorBody("invalid api key"), "application/json");
            return false;
        }
        if (!cfg.requireApiKey.empty() && req.get_header_value("api-key") != cfg.requireApiKey) {
            res.status = 401;
            res.set_content(errorBody("Access denied due to invalid subscription key or wrong API endpoint."),
                            "application/json");
            return false;
        }
        if (const std::string param = refusedParam(req.body, cfg.refuseParams); !param.empty()) {
            res.status = 400;
            res.set_content(unsupportedParameter(param), "application/json");
            return false;
        }
        return true;
    };

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(16); };
    server.set_tcp_nodelay(true);  // replies in two pieces would otherwise wait for a delayed acknowledgement
    server.Post(R"(.*/chat/completions)", [&](const httplib::Request& req, httplib::Response& res) {
        const long n = ++requests;
        record(req);
        if (cfg.latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(cfg.latencyMs));
        if (cfg.responsesOnly) {
            res.status = 404;
            res.set_content(
                R"({"error":{"message":"This is not a chat model and thus not supported in the v1/chat/completions )"
                R"(endpoint. Did you mean to use v1/completions?","type":"invalid_request_error","param":"model",)"
                R"("code":null}})",
                "application/json");
            return;
        }
        if (!admitted(req, res)) return;
        std::string prompt;
        if (!lastUserPrompt(req.body, prompt)) {
            res.status = 400;
            res.set_content(errorBody("request has no user message"), "application/json");
            return;
        }
        logPrompt(prompt);
        if (const std::string model = requestedModel(req.body);
            !cfg.models.empty() && std::find(cfg.models.begin(), cfg.models.end(), model) == cfg.models.end()) {
            res.status = 404;
            res.set_content(errorBody("The model `" + model + "` does not exist or you do not have access to it."),
                            "application/json");
            return;
        }
        if (prompt == cfg.failPrompt) {
            res.status = 429;
            res.set_content(errorBody("rate limit reached"), "application/json");
            return;
        }
        if (n <= cfg.failFirst || (cfg.failEvery > 0 && n % cfg.failEvery == 0)) {
            res.status = n <= cfg.failFirst ? 503 : 500;
            if (!cfg.retryAfter.empty()) {
                res.status = 429;
                res.set_header("Retry-After", cfg.retryAfter);
            }
            res.set_content(errorBody("injected failure"), "application/json");
            return;
        }
        if (answersNot(prompt)) {
            res.set_content(chatWithoutAnswer(cfg.noAnswer), "application/json");
            return;
        }
        res.set_content(completionBody(padded(book.answer(prompt), cfg.replyBytes), cfg.rawSuffix), "application/json");
    });

    server.Post(R"(.*/responses)", [&](const httplib::Request& req, httplib::Response& res) {
        ++requests;
        record(req);
        if (cfg.latencyMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(cfg.latencyMs));
        if (!admitted(req, res)) return;
        std::string prompt;
        if (!responsesPrompt(req.body, prompt)) {
            res.status = 400;
            res.set_content(errorBody("Missing required parameter: 'input'."), "application/json");
            return;
        }
        logPrompt(prompt);
        if (answersNot(prompt)) {
            res.set_content(responsesWithoutAnswer(cfg.noAnswer), "application/json");
            return;
        }
        res.set_content(responsesBody(padded(book.answer(prompt), cfg.replyBytes)), "application/json");
    });

    server.Get(R"(.*/models)", [&](const httplib::Request&, httplib::Response& res) {
        pemtic::core::JsonWriter w;
        w.beginObject().member("object", "list").key("data").beginArray();
        for (const auto& name : cfg.models) w.beginObject().member("id", name).member("object", "model").endObject();
        w.endArray().endObject();
        res.set_content(std::move(w).finish().value_or("{}"), "application/json");
    });

    const int port = cfg.port > 0 ? (server.bind_to_port("127.0.0.1", cfg.port) ? cfg.port : -1)
                                  : server.bind_to_any_port("127.0.0.1");
    if (port <= 0) {
        std::cerr << "replay-server: cannot listen on 127.0.0.1:" << cfg.port << "\n";
        return 1;
    }
    g_server = &server;
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::cout << "listening on 127.0.0.1:" << port << std::endl;
    server.listen_after_bind();
    return 0;
}
