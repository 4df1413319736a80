// The HTML page of -diff: what changed from one fingerprint to the other.

#include <cmath>
#include <set>

#include "core/base/time.hpp"
#include "core/base/version.hpp"
#include "core/io/atomic_file.hpp"
#include "core/report/chart_scale.hpp"
#include "core/report/html_escape.hpp"
#include "core/report/html_file.hpp"
#include "core/report/html_page.hpp"
#include "core/report/svg_bar_chart.hpp"
#include "core/report/svg_diverging_chart.hpp"
#include "core/text/format.hpp"
#include "model/engine/fingerprint_file.hpp"
#include "model/run/html_pages.hpp"
#include "model/verification/verdict_headline.hpp"

namespace pemtic::model {
namespace {

struct Figure {
    std::string label;
    double first = 0, second = 0;
};

std::vector<Figure> figuresOf(const engine::TrelkFingerprint& a, const engine::TrelkFingerprint& b) {
    const auto& sa = a.BehavioralSignature;
    const auto& sb = b.BehavioralSignature;
    std::vector<Figure> out = {
        {"Avg Response Length", sa.AvgResponseLength, sb.AvgResponseLength},
        {"Vocabulary Complexity", sa.VocabularyComplexity, sb.VocabularyComplexity},
        {"Sentence Avg Length", sa.SentenceStructure.AvgLength, sb.SentenceStructure.AvgLength},
        {"Sentence Complexity", sa.SentenceStructure.ComplexityScore, sb.SentenceStructure.ComplexityScore},
        {"Variability Index", sa.SentenceStructure.VariabilityIndex, sb.SentenceStructure.VariabilityIndex},
        {"Burstiness", sa.SentenceStructure.Burstiness, sb.SentenceStructure.Burstiness},
    };
    const engine::FloatMap none;
    const auto& ma = sa.StyleMarkers ? *sa.StyleMarkers : none;
    const auto& mb = sb.StyleMarkers ? *sb.StyleMarkers : none;
    std::set<std::string> keys;
    for (const auto& [k, v] : ma) keys.insert(k);
    for (const auto& [k, v] : mb) keys.insert(k);
    const auto at = [](const engine::FloatMap& m, const std::string& k) {
        const auto it = m.find(k);
        return it == m.end() ? 0.0 : it->second;
    };
    for (const auto& k : keys) out.push_back({k, at(ma, k), at(mb, k)});
    return out;
}

// A change relative to the first value; from zero, the sign of the change
// at the chart's limit (the figure says what it is).
constexpr double kLimit = 1;  // ±100 %

double relativeChange(const Figure& f) {
    const double delta = f.second - f.first;
    if (f.first != 0) return delta / std::abs(f.first);
    if (delta == 0) return 0;
    return delta > 0 ? 2 * kLimit : -2 * kLimit;
}

std::string changeText(const Figure& f) {
    const double delta = f.second - f.first;
    if (delta == 0) return "unchanged";
    if (f.first == 0) return core::concat("0 \xE2\x86\x92 ", core::chartNumber(f.second));
    const double ratio = delta / std::abs(f.first);
    if (std::abs(ratio) >= 10) return core::concat(delta > 0 ? "+" : "-", "\xC3\x97", "10+");
    return core::strformat("%+.1f %%", 100 * ratio);
}

std::string scoresSection(const engine::TrelkFingerprint& a, const engine::TrelkFingerprint& b,
                          const verification::VerifierSettings& settings) {
    const auto details = verification::compareFingerprints(a, b);
    core::ThresholdBarChart chart;
    chart.title = "The second fingerprint's scores against the first";
    for (std::size_t i = 0; i < verification::kModelAspects.size(); ++i)
        chart.bars.push_back(
            {std::string(verification::kModelAspects[i].label), details.Scores[i], settings.Thresholds[i]});
    chart.bars.push_back(
        {"Weighted overall", verification::overallScore(details, settings), settings.OverallThreshold});
    return core::htmlSection("Scores of the second against the first", core::svgThresholdBars(chart));
}

}  // namespace

std::string diffPage(const engine::TrelkFingerprint& first, const engine::TrelkFingerprint& second,
                     const verification::VerifierSettings& settings, const core::Headline& headline) {
    const auto figures = figuresOf(first, second);
    core::DivergingChart chart;
    chart.title = "Relative changes from the first fingerprint to the second";
    chart.lowerCaption = "lower in the second";
    chart.higherCaption = "higher in the second";
    chart.limit = kLimit;
    chart.percent = true;
    std::string table =
        "<table>\n<tr><th>figure</th><th>first</th><th>second</th><th>difference</th><th>change</th></tr>\n";
    for (const auto& f : figures) {
        chart.bars.push_back({f.label, relativeChange(f), changeText(f)});
        table += core::concat("<tr><td>", core::htmlText(f.label, 80), "</td><td class=\"num\">",
                              core::chartNumber(f.first), "</td><td class=\"num\">", core::chartNumber(f.second),
                              "</td><td class=\"num\">", core::strformat("%+.4g", f.second - f.first),
                              "</td><td class=\"num\">", core::htmlText(changeText(f)), "</td></tr>\n");
    }
    table += "</table>\n";
    const std::string header =
        core::concat("<table>\n<tr><th></th><th>first</th><th>second</th></tr>\n<tr><td>model</td><td>",
                     core::htmlText(first.ModelID, 80), "</td><td>", core::htmlText(second.ModelID, 80),
                     "</td></tr>\n<tr><td>answers</td><td class=\"num\">", std::to_string(first.SampleSize),
                     "</td><td class=\"num\">", std::to_string(second.SampleSize),
                     "</td></tr>\n<tr><td>generated</td><td>", core::htmlText(core::formatRFC3339(first.GeneratedAt)),
                     "</td><td>", core::htmlText(core::formatRFC3339(second.GeneratedAt)), "</td></tr>\n</table>\n");
    core::HtmlPage page;
    page.title = "Pemtic fingerprint comparison";
    page.headline = headline;
    page.body = core::concat(
        header,
        core::htmlSection("What changed",
                          core::concat(core::svgDivergingBars(chart),
                                       "<p class=\"note\">Each bar is the change relative to the first fingerprint, "
                                       "cut at \xC2\xB1"
                                       "100 % (an arrow marks a longer one); the figure at the "
                                       "right says how large it is.</p>\n")),
        scoresSection(first, second, settings), core::htmlSection("Every figure", table));
    page.footer = core::concat("Pemtic ", core::kVersion, ", ", core::formatRFC3339(core::Time::now()));
    return core::renderHtmlPage(page);
}

core::Status writeDiffPage(const std::string& path1, const std::string& path2,
                           const verification::VerifierSettings& settings, const std::string& path,
                           bool followSymlinks) {
    auto first = engine::LoadFingerprintFromFile(path1);
    if (!first) return core::failWrapped(core::concat("load ", path1), first.error());
    auto second = engine::LoadFingerprintFromFile(path2);
    if (!second) return core::failWrapped(core::concat("load ", path2), second.error());
    const auto headline = verification::diffHeadline(*first, *second, settings);
    return core::saveHtmlReport(path, diffPage(*first, *second, settings, headline),
                                {.followSymlinks = followSymlinks});
}

}  // namespace pemtic::model
