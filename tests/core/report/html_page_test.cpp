/*
 * Checks the HTML page around a report: renderHtmlPage builds the whole document, and htmlHeadline
 * and htmlSection build single pieces of it. Title, headline and footer are escaped on the way in,
 * whereas the body arrives as finished HTML and is inserted as it stands. Whoever builds a body
 * must therefore escape outside text first, for instance with htmlText.
 */
#include "core/report/html_page.hpp"

#include <gtest/gtest.h>

namespace pemtic::core {
namespace {

TEST(HtmlPage, FrameCarriesThePolicyAndEscapesItsText) {
    const HtmlPage page{"Model <check>",
                        {Verdict::NotAuthentic, "p = 0.0004 < \xCE\xB1 = 0.01", "evil\"><script>x</script>"},
                        "<p>body</p>\n",
                        "pemtic & co"};
    const std::string html = renderHtmlPage(page);
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n"));
    EXPECT_TRUE(html.ends_with("</html>\n"));
    // With this policy the browser loads nothing and runs no script; only inline styles are let
    // through.
    EXPECT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; style-src "
                        "'unsafe-inline'\">"),
              std::string::npos);
    EXPECT_NE(html.find("<title>Model &lt;check&gt;</title>"), std::string::npos);
    // The class name ends in the same key that verdictKey gives, so renaming a key also breaks the
    // style rules that use it.
    EXPECT_NE(html.find("<span class=\"verdict v-not_authentic\">NOT AUTHENTIC</span>"), std::string::npos);
    EXPECT_NE(html.find("evil&quot;&gt;&lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    EXPECT_EQ(html.find("<script"), std::string::npos);
    EXPECT_NE(html.find("<p>body</p>"), std::string::npos);
    EXPECT_NE(html.find("<footer>pemtic &amp; co</footer>"), std::string::npos);
    // The headline comes before anything the body shows.
    EXPECT_LT(html.find("class=\"headline\""), html.find("<p>body</p>"));
}

TEST(HtmlPage, HeadlineLeavesOutWhatIsEmpty) {
    // With neither reason nor subject the header holds the verdict alone, without empty elements.
    EXPECT_EQ(htmlHeadline({Verdict::New, "", ""}),
              "<header class=\"headline\"><span class=\"verdict v-new\">NEW</span></header>\n");
    EXPECT_EQ(htmlSection("Findings & fixes", "<p>x</p>\n"),
              "<section>\n<h2>Findings &amp; fixes</h2>\n<p>x</p>\n</section>\n");
}

}  // namespace
}  // namespace pemtic::core
