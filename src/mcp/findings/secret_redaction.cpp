#include "mcp/findings/secret_redaction.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/base/redaction.hpp"
#include "core/text/format.hpp"
#include "mcp/findings/finding_rules.hpp"

namespace pemtic::mcp {
namespace {

struct RedactionPatterns {
    std::vector<std::unique_ptr<RE2>> shapes;
    std::unique_ptr<RE2> namedValue;

    static std::unique_ptr<RE2> compile(std::string_view p) {
        RE2::Options options;
        options.set_log_errors(false);
        auto re = std::make_unique<RE2>(re2::StringPiece(p.data(), p.size()), options);
        // The patterns are constants; one that does not compile is a defect of the program.
        if (!re->ok()) std::abort();
        return re;
    }

    RedactionPatterns() {
        for (std::string_view p : secretValueShapes()) shapes.push_back(compile(core::concat("(", p, ")")));
        // NAME=value, NAME: value, "NAME": "value" (JSON printed as text).
        namedValue = compile(R"(([A-Za-z_][A-Za-z0-9_.-]*)("?\s*[=:]\s*"?)([^\s"',;&}\]]{8,}))");
    }
};

const RedactionPatterns& patterns() {
    static const RedactionPatterns compiled;
    return compiled;
}

bool secretName(std::string_view name) { return core::secretLookingName(name); }

// Replaces group `group` of every match of re in text.
std::string replaceGroup(const std::string& text, const RE2& re, int group, bool (*keep)(const re2::StringPiece*)) {
    std::string out;
    re2::StringPiece input(text);
    const int n = re.NumberOfCapturingGroups() + 1;
    std::vector<re2::StringPiece> m(static_cast<std::size_t>(n));
    std::size_t at = 0;
    while (at <= text.size() && re.Match(input, at, text.size(), RE2::UNANCHORED, m.data(), n)) {
        const auto start = static_cast<std::size_t>(m[0].data() - text.data());
        const auto end = start + m[0].size();
        const auto& g = m[static_cast<std::size_t>(group)];
        if (keep != nullptr && keep(m.data())) {
            out.append(text, at, end - at);
        } else {
            const auto gStart = static_cast<std::size_t>(g.data() - text.data());
            out.append(text, at, gStart - at);
            out += core::kRedacted;
            out.append(text, gStart + g.size(), end - gStart - g.size());
        }
        at = end > start ? end : end + 1;
        if (end == start && start < text.size()) out += text[start];
    }
    if (at < text.size()) out.append(text, at, std::string::npos);
    return out;
}

// Under a secret-looking name, what could be the secret: not a count
// ("sessions": 21), and not the name of a setting in a key/value listing
// ("key": "blockedCommands"), which tools that print their configuration
// use.
bool maySecret(std::string_view name, const core::Json& value) {
    if (value.is_number_integer()) return value.dump().size() >= 6;
    if (!value.is_string()) return false;
    const auto& text = value.get_ref<const std::string&>();
    if (name == "key" || name == "keys") {
        const bool word = !text.empty() && std::ranges::all_of(text, [](char c) {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.';
        });
        return !word;
    }
    return true;
}

}  // namespace

std::string redactSecretText(std::string_view text) {
    // What every output gets (the run's own secrets, URL passwords, bearer
    // tokens, secret query values), then what a tool's output adds.
    std::string out = core::redact(text);
    for (const auto& shape : patterns().shapes)
        out = replaceGroup(out, *shape, 1, [](const re2::StringPiece* m) {
            return std::string_view(m[0].data(), m[0].size()).find(core::kRedacted) != std::string_view::npos;
        });
    out = replaceGroup(out, *patterns().namedValue, 3, [](const re2::StringPiece* m) {
        return !secretName(std::string_view(m[1].data(), m[1].size())) ||
               std::string_view(m[3].data(), m[3].size()) == core::kRedacted;
    });
    return out;
}

core::Json redactSecrets(const core::Json& value) {
    // Iterative: the value came from a server and may nest as deep as the reader allowed.
    core::Json out = value;
    std::vector<core::Json*> stack{&out};
    while (!stack.empty()) {
        core::Json& v = *stack.back();
        stack.pop_back();
        if (v.is_string()) {
            v = redactSecretText(v.get_ref<const std::string&>());
        } else if (v.is_object()) {
            for (auto& [key, member] : v.items()) {
                if (secretName(key) && maySecret(key, member))
                    member = std::string(core::kRedacted);
                else
                    stack.push_back(&member);
            }
        } else if (v.is_array()) {
            for (auto& item : v) stack.push_back(&item);
        }
    }
    return out;
}

}  // namespace pemtic::mcp
