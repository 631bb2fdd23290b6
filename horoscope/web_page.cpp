// The web page of the bulletin: the PC palette as CSS classes, one span per colour
// block inside an 80-column <pre>.
#include "horoscope/web_page.h"

#include <array>
#include <charconv>
#include <set>
#include <utility>

#include "horoscope/print_wrapped.h"
#include "platform/cp437.h"
#include "session/door_session.h"

namespace {

// The sixteen text colours of the PC's screen, PC colour numbers 0-15.
constexpr std::array<std::string_view, 16> pc_palette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF"};

// A PC colour pair: foreground 0-15, background 0-7.
struct PcColors {
    int foreground = 7;
    int background = 0;
};

// The PC colour of ANSI colour digit `digit` (color_map read backwards).
int pc_color_of(int digit) {
    for (int pc = 0; pc < 8; ++pc)
        if (color_map[pc] == digit)
            return pc;
    return 7;
}

// The colours that ESC "[0;" and `code` ("1;37;40m") set: reset first, then each
// parameter: 1 bright, 30-37 a foreground, 40-47 a background.
PcColors colors_of(std::string_view code) {
    PcColors colors;
    bool bright = false;
    int foreground = 7;
    const char* at = code.data();
    const char* end = code.data() + code.size();
    while (at < end) {
        int parameter = 0;
        auto [next, error] = std::from_chars(at, end, parameter);
        if (error != std::errc())
            break;
        if (parameter == 0) {
            bright = false;
            foreground = 7;
            colors.background = 0;
        } else if (parameter == 1) {
            bright = true;
        } else if (parameter >= 30 && parameter <= 37) {
            foreground = pc_color_of(parameter - 30);
        } else if (parameter >= 40 && parameter <= 47) {
            colors.background = pc_color_of(parameter - 40);
        }
        at = next + 1;  // past ";" or the closing "m"
    }
    colors.foreground = foreground + (bright ? 8 : 0);
    return colors;
}

// Code page 437 bytes as UTF-8 text in which <, > and & are shown, not read.
std::string escaped(std::string_view bytes) {
    std::string text;
    for (char c : platform::cp437_to_utf8(bytes)) {
        if (c == '<')
            text += "&lt;";
        else if (c == '>')
            text += "&gt;";
        else if (c == '&')
            text += "&amp;";
        else
            text += c;
    }
    return text;
}

// 80 columns of a monospace font are about 48 em: 2vw keeps them inside a narrow
// window (a phone's), 18px is the most on a wide one. Lines never wrap; a font wider
// than expected scrolls. Mobile browsers are kept from enlarging the text, which
// would push the lines out of the window.
constexpr std::string_view page_style =
    "html{background:#000000;-webkit-text-size-adjust:100%;text-size-adjust:100%}\n"
    "body{margin:0;padding:1em 0}\n"
    "pre{margin:0 auto;width:80ch;max-width:100%;overflow-x:auto;white-space:pre;"
    "font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",Consolas,monospace;"
    "font-size:min(2vw,18px);line-height:1.25;color:#AAAAAA;background:#000000}\n"
    // The PC's blink: the text goes and comes, the background stays.
    ".blink{animation:blink 1.07s step-end infinite}\n"
    "@keyframes blink{50%{color:transparent}}\n"
    "@media (prefers-reduced-motion:reduce){.blink{animation:none}}\n";

}  // namespace

std::string web_page_title(std::string_view board_name, std::string_view horoscope_title,
                           std::string_view date_words) {
    std::string title;
    if (!board_name.empty())
        title = std::string(board_name) + " - ";
    return title + std::string(horoscope_title) + " - " + std::string(date_words);
}

std::string web_page(const std::vector<BulletinBlock>& blocks, std::string_view title) {
    std::set<int> foregrounds, backgrounds;
    // A line feed right after <pre> is dropped by the reader, so the first line
    // stays the first line whatever it holds.
    std::string body = "<pre>\n";
    for (const BulletinBlock& block : blocks) {
        std::vector<std::string> lines;
        for (const std::string& text : block.texts)
            for (std::string& line : wrapped_lines(text)) lines.push_back(std::move(line));
        if (!lines.empty()) {
            PcColors colors = colors_of(block.color_code);
            foregrounds.insert(colors.foreground);
            backgrounds.insert(colors.background);
            body += "<span class=\"f" + std::to_string(colors.foreground) + " b" +
                    std::to_string(colors.background) + (block.blinking ? " blink" : "") + "\">";
            for (std::size_t i = 0; i < lines.size(); ++i)
                body += (i > 0 ? "\n" : "") + escaped(lines[i]);
            body += "</span>\n";
        }
        if (block.empty_line_after)
            body += "\n";
    }
    body += "</pre>\n";

    std::string style(page_style);
    for (int f : foregrounds)
        style += ".f" + std::to_string(f) + "{color:" + std::string(pc_palette[f]) + "}\n";
    for (int b : backgrounds)
        style += ".b" + std::to_string(b) + "{background-color:" + std::string(pc_palette[b]) +
                 "}\n";
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           escaped(title) +
           "</title>\n"
           "<style>\n" +
           style +
           "</style>\n"
           "</head>\n"
           "<body>\n"
           "<main>\n" +
           body +
           "</main>\n"
           "</body>\n"
           "</html>\n";
}
