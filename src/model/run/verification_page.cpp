// The HTML page of one model verification.

#include <cmath>

#include "core/base/time.hpp"
#include "core/base/version.hpp"
#include "core/report/chart_scale.hpp"
#include "core/report/html_escape.hpp"
#include "core/report/html_page.hpp"
#include "core/report/svg_bar_chart.hpp"
#include "core/report/svg_diverging_chart.hpp"
#include "core/report/svg_histogram.hpp"
#include "core/text/format.hpp"
#include "model/run/html_pages.hpp"
#include "model/verification/report.hpp"

namespace pemtic::model {
namespace {

using verification::IdentityTestResult;
using verification::VerificationResult;

std::string aspectSection(const VerificationResult& r) {
    core::ThresholdBarChart chart;
    chart.title = "Aspect scores against their thresholds";
    for (std::size_t i = 0; i < verification::kModelAspects.size(); ++i)
        chart.bars.push_back({std::string(verification::kModelAspects[i].label), r.Details.Scores[i], r.Thresholds[i]});
    chart.bars.push_back({"Weighted overall", r.MatchPercentage / 100, r.OverallThreshold});
    std::string body = core::svgThresholdBars(chart);
    body += core::concat(
        "<p class=\"note\">How closely the answers' style, patterns and word sequences match the "
        "fingerprint; ",
        r.Verdict == verification::verdictRuleName(verification::VerdictRule::Test)
            ? "informative here: the identity test decides (-verdict test)."
            : "each bar must reach its threshold.",
        "</p>\n");
    return core::htmlSection("Aspect scores", body);
}

std::string differencesChart(const IdentityTestResult& t) {
    core::DivergingChart chart;
    chart.title = "Largest feature differences (standardised, current minus fingerprint)";
    chart.lowerCaption = "lower now than in the fingerprint";
    chart.higherCaption = "higher now";
    chart.limit = 8;
    for (const auto& d : t.ChartedDifferences)
        chart.bars.push_back({d.Feature, d.Score, core::concat(core::strformat("t = %+.1f", d.Score))});
    std::string body = core::svgDivergingBars(chart);
    if (!t.ChartedDifferences.empty()) {
        body += "<table><tr><th>feature</th><th>fingerprint</th><th>now</th><th>in words</th></tr>\n";
        for (const auto& d : t.ChartedDifferences)
            body +=
                core::concat("<tr><td>", core::htmlText(d.Feature), "</td><td class=\"num\">",
                             core::chartNumber(d.Reference), "</td><td class=\"num\">", core::chartNumber(d.Current),
                             "</td><td>", core::htmlText(d.Description), "</td></tr>\n");
        body += "</table>\n";
    }
    return body;
}

std::string distributionChart(const IdentityTestResult& t) {
    if (t.Distribution.Counts.empty()) return "<p class=\"note\">No permutation was drawn.</p>\n";
    core::HistogramChart chart;
    chart.title = "Permutation distribution of the test statistic";
    chart.low = t.Distribution.Low;
    chart.high = t.Distribution.High;
    chart.counts.assign(t.Distribution.Counts.begin(), t.Distribution.Counts.end());
    chart.marked = t.Statistic;
    chart.markedLabel = core::concat("observed ", core::chartNumber(t.Statistic));
    chart.xCaption = "statistic (sum of squared standardised rank differences)";
    chart.yCaption = "permutations";
    std::string body = core::svgHistogram(chart);
    const auto atLeast = static_cast<long long>(std::llround(t.PValue * static_cast<double>(t.Permutations + 1))) - 1;
    body += core::concat(
        "<p class=\"note\">The answers were relabelled ", std::to_string(t.Permutations), " times (",
        t.Method == verification::IdentityMethod::Paired ? "the two answers of each pair swapped at random"
                                                         : "current and stored answers shuffled together",
        "), as if the same model had given them all; each bar counts the relabellings whose statistic falls in its "
        "range. The red line is the statistic the answers gave, and red bars lie at or above it. p = (1 + ",
        std::to_string(std::max(atLeast, 0LL)), ") / (1 + ", std::to_string(t.Permutations),
        ") = ", core::strformat("%.4g", t.PValue), ": the share of relabellings at least as extreme.</p>\n");
    return body;
}

std::string identitySection(const VerificationResult& r) {
    if (!r.IdentityTest)
        return core::htmlSection("Identity test",
                                 core::concat("<p>Not run: ", core::htmlText(r.IdentityTestUnavailable), "</p>\n"));
    const IdentityTestResult& t = *r.IdentityTest;
    std::string body =
        core::concat("<p><b>", t.Passed ? "Passed" : "Failed", "</b>: p = ", core::strformat("%.4g", t.PValue),
                     t.Passed ? " &gt; " : " \xE2\x89\xA4 ", "\xCE\xB1 = ", core::strformat("%g", t.Alpha), " (",
                     verification::identityMethodName(t.Method), ", ", std::to_string(t.N), " answers against ",
                     std::to_string(t.ReferenceN), " stored, ", std::to_string(t.Features), " features, ",
                     std::to_string(t.Permutations), " permutations).</p>\n");
    if (t.Method == verification::IdentityMethod::TwoSample)
        body += core::concat("<p class=\"note\">The two-sample test ",
                             core::htmlText(verification::kTwoSampleAssumption), ".</p>\n");
    body += "<h3>Largest feature differences</h3>\n" + differencesChart(t);
    body += "<h3>What the p-value means</h3>\n" + distributionChart(t);
    return core::htmlSection("Identity test", body);
}

std::string otherSection(const VerificationResult& r) {
    std::string body;
    if (r.StaleDays)
        body += core::concat("<p><b>Stale fingerprint</b>: ", std::to_string(*r.StaleDays),
                             " days old; the model behind it may have moved on. Retrain it.</p>\n");
    if (r.Identification)
        body += core::concat("<p>", core::htmlText(verification::identificationSummary(*r.Identification)), "</p>\n");
    if (!r.Anomalies.empty()) {
        body += "<ul>\n";
        for (const auto& a : r.Anomalies) body += core::concat("<li>", core::htmlText(a), "</li>\n");
        body += "</ul>\n";
    }
    if (body.empty()) body = "<p>No anomalies.</p>\n";
    return core::htmlSection("Anomalies and notes", body);
}

}  // namespace

std::string verificationPage(const VerificationResult& result, const core::Headline& headline) {
    core::HtmlPage page;
    page.title = "Pemtic model verification";
    page.headline = headline;
    page.body = core::concat("<p>Confidence ", core::strformat("%.1f %%", result.ConfidenceScore), ", weighted match ",
                             core::strformat("%.1f %%", result.MatchPercentage), ", decided by ",
                             core::htmlText(result.Verdict), ".</p>\n", identitySection(result), aspectSection(result),
                             otherSection(result));
    page.footer = core::concat("Pemtic ", core::kVersion, ", ", core::formatRFC3339(result.Timestamp));
    return core::renderHtmlPage(page);
}

std::string uncheckedPage(const core::Headline& headline) {
    core::HtmlPage page;
    page.title = "Pemtic model verification";
    page.headline = headline;
    page.body = core::htmlSection("No verdict",
                                  "<p>The model could not be checked; the log on standard error says more.</p>\n");
    page.footer = core::concat("Pemtic ", core::kVersion, ", ", core::formatRFC3339(core::Time::now()));
    return core::renderHtmlPage(page);
}

}  // namespace pemtic::model
