// The HTML page of a fingerprint just trained (-trainonly): there is no
// verdict yet, only what the fingerprint holds.

#include "core/base/time.hpp"
#include "core/base/version.hpp"
#include "core/report/html_escape.hpp"
#include "core/report/html_page.hpp"
#include "core/text/format.hpp"
#include "model/run/html_pages.hpp"

namespace pemtic::model {

std::string trainingPage(const engine::TrelkFingerprint& fp, const core::Headline& headline) {
    const auto row = [](std::string_view name, const std::string& value) {
        return core::concat("<tr><th>", name, "</th><td class=\"t\">", value, "</td></tr>\n");
    };
    std::string table = "<table>\n";
    table += row("model", core::htmlText(fp.ModelID, 200));
    table += row("answers", std::to_string(fp.SampleSize));
    table += row("confidence", core::strformat("%.1f %%", fp.ConfidenceScore));
    table += row("generated", core::htmlText(core::formatRFC3339(fp.GeneratedAt)));
    table += row("hash", core::htmlText(fp.CryptographicHash, 80));
    table += row("identity test", fp.AnswerFeatures ? "per-answer features stored" : "no per-answer features");
    table += "</table>\n<p class=\"note\">Verify the model against it later with -loadfp.</p>\n";
    core::HtmlPage page;
    page.title = "Pemtic fingerprint trained";
    page.headline = headline;
    page.body = core::htmlSection("Fingerprint", table);
    page.footer = core::concat("Pemtic ", core::kVersion, ", ", core::formatRFC3339(core::Time::now()));
    return core::renderHtmlPage(page);
}

}  // namespace pemtic::model
