// The web page of a bulletin, byte for byte: the palette classes of the colours it
// uses, one span per block, the lines centred as print_wrapped centres them, the
// blinking block, markup and code page 437 bytes in the text, and its title.
#include "horoscope/web_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "horoscope/bulletin_layout.h"

namespace {

const std::string page_head =
    "<!DOCTYPE html>\n"
    "<html lang=\"en\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";

const std::string page_style =
    "<style>\n"
    "html{background:#000000;-webkit-text-size-adjust:100%;text-size-adjust:100%}\n"
    "body{margin:0;padding:1em 0}\n"
    "pre{margin:0 auto;width:80ch;max-width:100%;overflow-x:auto;white-space:pre;"
    "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,monospace;"
    "font-size:min(2vw,18px);line-height:1.25;color:#AAAAAA;background:#000000}\n"
    ".blink{animation:blink 1.07s step-end infinite}\n"
    "@keyframes blink{50%{color:transparent}}\n"
    "@media (prefers-reduced-motion:reduce){.blink{animation:none}}\n";

TEST(WebPage, BlocksBecomeColourRunsOfCentredEscapedLines) {
    const std::vector<BulletinBlock> blocks = {
        {"1;37;40m", true, {"Your Daily Horoscope!"}, false},
        {"34;40m", false, {"Version 2.1"}, true},
        {"0;34;40m", false, {"<b>Caf\x82</b> & \xb1", "second"}, true},
        {"1;31;40m", false, {""}, true},  // an empty sysop's line: no run, its empty line
        {"1;33;40m", false,
         {"Rest and good food will cure what ails you. Avoid signing anything you have "
          "not read twice."},
         true},
    };
    const std::string expected =
        page_head + "<title>B&amp;B &lt;1&gt; - Your Daily Horoscope! - Friday, December 21, 1990" +
        "</title>\n" + page_style +
        ".f1{color:#0000AA}\n"
        ".f14{color:#FFFF55}\n"
        ".f15{color:#FFFFFF}\n"
        ".b0{background-color:#000000}\n"
        "</style>\n"
        "</head>\n"
        "<body>\n"
        "<main>\n"
        "<pre>\n"
        "<span class=\"f15 b0 blink\">" +
        std::string(30, ' ') + "Your Daily Horoscope!</span>\n" +
        "<span class=\"f1 b0\">" + std::string(34, ' ') + "Version 2.1</span>\n" + "\n" +
        "<span class=\"f1 b0\">" + std::string(32, ' ') +
        "&lt;b&gt;Caf\u00E9&lt;/b&gt; &amp; \u2592\n" + std::string(37, ' ') + "second</span>\n" +
        "\n" + "\n" + "<span class=\"f14 b0\">" + std::string(12, ' ') +
        "Rest and good food will cure what ails you. Avoid signing\n" + std::string(24, ' ') +
        "anything you have not read twice.</span>\n" + "\n" +
        "</pre>\n"
        "</main>\n"
        "</body>\n"
        "</html>\n";
    EXPECT_EQ(web_page(blocks, web_page_title("B&B <1>", "Your Daily Horoscope!",
                                              "Friday, December 21, 1990")),
              expected);
}

TEST(WebPage, TitleLeavesOutABoardNameThatIsNotKnown) {
    EXPECT_EQ(web_page_title("The Test Board", "Your Hourly Horoscope!", "Saturday, March 14, 2026"),
              "The Test Board - Your Hourly Horoscope! - Saturday, March 14, 2026");
    EXPECT_EQ(web_page_title("", "Your Daily Horoscope!", "Friday, December 21, 1990"),
              "Your Daily Horoscope! - Friday, December 21, 1990");
}

}  // namespace
