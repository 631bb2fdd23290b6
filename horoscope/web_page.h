// The bulletin as a web page for the board's web site: one HTML file that shows the
// ANSI file's lines and colours in a browser, with nothing else to fetch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "horoscope/bulletin_layout.h"

// The page of `blocks` under the title `title` (code page 437 bytes, as the blocks'
// texts are): UTF-8 HTML5 in English, its style inline and no script. The lines
// are those print_wrapped prints, centred on 80 columns of a monospace font that
// scales down with a narrow window rather than wrapping; each block is one run in
// the PC colour of its ANSI sequence (bright for bold). A blinking block blinks,
// unless the reader's system asks for reduced motion. Text that looks like markup
// is escaped, never taken as markup.
std::string web_page(const std::vector<BulletinBlock>& blocks, std::string_view title);
// The page's title: the board's name (left out when empty), the horoscope title and
// the date, joined by " - ".
std::string web_page_title(std::string_view board_name, std::string_view horoscope_title,
                           std::string_view date_words);
