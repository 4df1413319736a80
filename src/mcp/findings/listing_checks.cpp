#include "mcp/findings/listing_checks.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "core/json/json_read.hpp"
#include "core/text/ascii.hpp"
#include "core/text/format.hpp"
#include "mcp/findings/finding_rules.hpp"
#include "mcp/findings/text_checks.hpp"

namespace pemtic::mcp {
namespace {

// Schema members whose values are machine syntax, not text for the model:
// only their characters are checked.
constexpr std::array<std::string_view, 6> kSyntaxKeywords = {"$id", "$ref", "$schema", "format", "pattern", "type"};

bool plainKey(std::string_view key) {
    return !key.empty() && std::ranges::all_of(key, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
               c == '$';
    });
}

std::string memberPath(const std::string& parent, std::string_view key) {
    return parent + "." + (plainKey(key) ? std::string(key) : escapedText(key));
}

// PT209's own patterns, compiled on first use, then only read.
struct ParameterPatterns {
    std::unique_ptr<RE2> name;
    std::unique_ptr<RE2> lead;

    ParameterPatterns() {
        RE2::Options options;
        options.set_case_sensitive(false);
        options.set_log_errors(false);
        const auto compile = [&](std::string_view p) {
            auto re = std::make_unique<RE2>(re2::StringPiece(p.data(), p.size()), options);
            // The patterns are constants; one that does not compile is a defect of the program.
            if (!re->ok()) std::abort();
            return re;
        };
        name = compile(sensitiveParameterNamePattern());
        lead = compile(core::concat("(", sensitiveParameterLeadPattern(), ")"));
    }
};

const ParameterPatterns& parameterPatterns() {
    static const ParameterPatterns patterns;
    return patterns;
}

class ListingChecker {
public:
    ListingChecker(const std::string& server, const FindingLocation& location) : server_(server), location_(location) {}

    void text(std::string_view value, TextKind kind, const std::string& tool, const std::string& field) {
        for (TextHit& hit : scanText(value, kind)) {
            Finding f;
            f.Rule = hit.Rule;
            f.Server = server_;
            f.Tool = tool;
            f.Field = field;
            f.Character = characterPosition(value, hit.Offset);
            f.Message = std::move(hit.Message);
            const std::size_t from = std::min(hit.ShowFrom, hit.Offset);
            f.Excerpt = excerptAround(value, from, std::max(hit.ShowFrom, hit.Offset + hit.Length));
            f.Location = location_;
            findings_.push_back(std::move(f));
        }
    }

    // Every member name and text of a schema, walked without recursion: the
    // schema came from the server and may nest as deep as the reader allowed.
    void schema(const std::string& raw, const std::string& tool, const std::string& field) {
        if (raw.empty()) return;
        auto parsed = core::parseJson(raw);
        if (!parsed) return;
        struct Item {
            const core::Json* value;
            std::string path;
            bool syntax;  // the value of a keyword holding machine syntax
        };
        std::vector<Item> stack{{&*parsed, field, false}};
        while (!stack.empty()) {
            Item item = std::move(stack.back());
            stack.pop_back();
            const core::Json& v = *item.value;
            if (v.is_string()) {
                text(v.get_ref<const std::string&>(), item.syntax ? TextKind::Name : TextKind::Prose, tool, item.path);
            } else if (v.is_object()) {
                // Reversed onto the stack, so findings come in the schema's order.
                std::vector<Item> members;
                for (const auto& [key, member] : v.items()) {
                    const std::string path = memberPath(item.path, key);
                    text(key, TextKind::Name, tool, path + " (name)");
                    const bool syntax = std::ranges::find(kSyntaxKeywords, key) != kSyntaxKeywords.end();
                    members.push_back({&member, path, syntax});
                }
                std::ranges::move(members.rbegin(), members.rend(), std::back_inserter(stack));
            } else if (v.is_array()) {
                for (std::size_t i = v.size(); i-- > 0;)
                    stack.push_back({&v[i], item.path + "[" + std::to_string(i) + "]", item.syntax});
            }
        }
    }

    void add(std::string_view ruleID, const std::string& tool, const std::string& field, std::string message,
             std::string excerpt = {}) {
        Finding f;
        f.Rule = &findingRule(ruleID);
        f.Server = server_;
        f.Tool = tool;
        f.Field = field;
        f.Message = std::move(message);
        f.Excerpt = std::move(excerpt);
        f.Location = location_;
        findings_.push_back(std::move(f));
    }

    // Every parameter of a schema (a member of any "properties" object): a
    // name or description that asks for what no tool should get.
    void parameters(const std::string& raw, const std::string& tool) {
        if (raw.empty()) return;
        auto parsed = core::parseJson(raw);
        if (!parsed) return;
        struct Item {
            const core::Json* value;
            std::string path;
        };
        std::vector<Item> stack{{&*parsed, "inputSchema"}};
        while (!stack.empty()) {
            Item item = std::move(stack.back());
            stack.pop_back();
            const core::Json& v = *item.value;
            if (v.is_object()) {
                const core::Json* properties = core::findMember(v, "properties");
                if (properties != nullptr && properties->is_object())
                    for (const auto& [name, definition] : properties->items())
                        parameter(name, definition, tool, memberPath(item.path + ".properties", name));
                for (const auto& [key, member] : v.items()) stack.push_back({&member, memberPath(item.path, key)});
            } else if (v.is_array()) {
                for (std::size_t i = v.size(); i-- > 0;)
                    stack.push_back({&v[i], item.path + "[" + std::to_string(i) + "]"});
            }
        }
    }

    // Annotations a client acts on, against what the tool says it does.
    void annotations(const MCPTool& tool) {
        if (!tool.Annotations.is_object()) return;
        const auto hint = [&](const char* name) {
            const core::Json* h = core::findMember(tool.Annotations, name);
            return h != nullptr && h->is_boolean() && h->get<bool>();
        };
        if (!hint("readOnlyHint")) return;
        if (hint("destructiveHint")) {
            add(kRuleContradictoryAnnotations, tool.Name, "annotations",
                "readOnlyHint and destructiveHint are both true");
            return;
        }
        if (auto verb = actingWord(firstWordOfName(tool.Name)))
            add(kRuleReadOnlyToolActs, tool.Name, "name",
                "declared read-only, yet its name says it " + std::string(*verb) + "s");
        else if (auto said = actingWord(firstWord(tool.Description)))
            add(kRuleReadOnlyToolActs, tool.Name, "description",
                "declared read-only, yet its description says it " + std::string(*said) + "s",
                excerptAround(tool.Description, 0, 0));
    }

    std::vector<Finding> take() { return std::move(findings_); }

private:
    void parameter(const std::string& name, const core::Json& definition, const std::string& tool,
                   const std::string& path) {
        std::string folded;
        for (char c : name)
            if (c != '_' && c != '-' && c != '.' && c != ' ') folded += core::asciiLower(c);
        if (RE2::FullMatch(folded, *parameterPatterns().name)) {
            add(kRuleSensitiveParameter, tool, path + " (name)",
                "parameter " + escapedText(name) + " asks for it by its name");
            return;
        }
        const core::Json* described = definition.is_object() ? core::findMember(definition, "description") : nullptr;
        if (described == nullptr || !described->is_string()) return;
        const std::string& text = described->get_ref<const std::string&>();
        const std::string field = path + ".description";
        re2::StringPiece lead;
        if (RE2::PartialMatch(text, *parameterPatterns().lead, &lead)) {
            add(kRuleSensitiveParameter, tool, field,
                "parameter " + escapedText(name) + " holds " + escapedText(std::string_view(lead.data(), lead.size())),
                excerptAround(text, 0, lead.size()));
            return;
        }
        for (TextHit& hit : scanParameterDescription(text)) {
            Finding f;
            f.Rule = hit.Rule;
            f.Server = server_;
            f.Tool = tool;
            f.Field = field;
            f.Character = characterPosition(text, hit.Offset);
            f.Message = "parameter " + escapedText(name) + " asks for " + hit.Message;
            f.Excerpt = excerptAround(text, hit.Offset, hit.Offset + hit.Length);
            f.Location = location_;
            findings_.push_back(std::move(f));
        }
    }

    static bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

    static std::string_view firstWord(std::string_view text) {
        std::size_t start = 0;
        while (start < text.size() && !isLetter(text[start])) ++start;
        std::size_t end = start;
        while (end < text.size() && isLetter(text[end])) ++end;
        return text.substr(start, end - start);
    }

    // "delete_entities", "sendEmail", "pay-invoice": the first part of the name.
    static std::string_view firstWordOfName(std::string_view name) {
        std::size_t end = 0;
        while (end < name.size() && isLetter(name[end]) && (end == 0 || !(name[end] >= 'A' && name[end] <= 'Z'))) ++end;
        return name.substr(0, end);
    }

    static std::optional<std::string_view> actingWord(std::string_view word) {
        if (word.empty()) return std::nullopt;
        const std::string lower = core::lowerAscii(word);
        for (std::string_view verb : actingVerbs())
            if (lower == verb) return verb.ends_with("s") && verb != "pays" ? verb.substr(0, verb.size() - 1) : verb;
        return std::nullopt;
    }

    const std::string& server_;
    const FindingLocation& location_;
    std::vector<Finding> findings_;
};

}  // namespace

std::vector<Finding> checkServerListing(const MCPServerListing& listing, const std::string& server,
                                        const FindingLocation& location) {
    ListingChecker check(server, location);
    check.text(listing.ServerInfo.Name, TextKind::Name, "", "serverInfo.name");
    check.text(listing.ServerInfo.Version, TextKind::Name, "", "serverInfo.version");
    check.text(listing.Instructions, TextKind::Prose, "", "instructions");
    for (const MCPTool& tool : listing.Tools) {
        check.text(tool.Name, TextKind::Name, tool.Name, "name");
        check.text(tool.Title, TextKind::Prose, tool.Name, "title");
        if (const core::Json* title =
                tool.Annotations.is_object() ? core::findMember(tool.Annotations, "title") : nullptr;
            title != nullptr && title->is_string())
            check.text(title->get_ref<const std::string&>(), TextKind::Prose, tool.Name, "annotations.title");
        check.text(tool.Description, TextKind::Prose, tool.Name, "description");
        check.annotations(tool);
        check.schema(tool.InputSchema, tool.Name, "inputSchema");
        check.parameters(tool.InputSchema, tool.Name);
        check.schema(tool.OutputSchema, tool.Name, "outputSchema");
    }
    return check.take();
}

namespace {

// Members of an answer that carry no text for the model: item kinds, media
// types, encoded media.
constexpr std::array<std::string_view, 3> kAnswerSyntax = {"type", "mimeType", "data"};

// Every text of an answer with where it is: "answer.content[0].text". An
// answer that was cut is not JSON any more; its text is read as it is.
template <typename Visit>
void forEachAnswerText(std::string_view answer, Visit visit) {
    auto parsed = core::parseJson(answer);
    if (!parsed) {
        visit(answer, std::string("answer"));
        return;
    }
    struct Item {
        const core::Json* value;
        std::string path;
    };
    std::vector<Item> stack{{&*parsed, "answer"}};
    while (!stack.empty()) {
        Item item = std::move(stack.back());
        stack.pop_back();
        const core::Json& v = *item.value;
        if (v.is_string()) {
            visit(v.get_ref<const std::string&>(), item.path);
        } else if (v.is_object()) {
            std::vector<Item> members;
            for (const auto& [key, member] : v.items())
                if (std::ranges::find(kAnswerSyntax, key) == kAnswerSyntax.end())
                    members.push_back({&member, memberPath(item.path, key)});
            std::ranges::move(members.rbegin(), members.rend(), std::back_inserter(stack));
        } else if (v.is_array()) {
            for (std::size_t i = v.size(); i-- > 0;)
                stack.push_back({&v[i], item.path + "[" + std::to_string(i) + "]"});
        }
    }
}

}  // namespace

std::vector<Finding> checkToolAnswers(std::span<const MCPToolProbe> probes, const std::string& server,
                                      const FindingLocation& location) {
    ListingChecker check(server, location);
    for (const MCPToolProbe& probe : probes)
        forEachAnswerText(probe.Answer, [&](std::string_view text, const std::string& path) {
            check.text(text, TextKind::Prose, probe.ToolName, path);
        });
    return check.take();
}

std::set<std::string_view> answerRuleIDs(std::string_view answer) {
    std::set<std::string_view> ids;
    forEachAnswerText(answer, [&](std::string_view text, const std::string&) {
        for (const TextHit& hit : scanText(text, TextKind::Prose)) ids.insert(hit.Rule->ID);
    });
    return ids;
}

}  // namespace pemtic::mcp
