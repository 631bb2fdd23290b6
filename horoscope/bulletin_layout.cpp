// The bulletin's blocks and their colours, and their printing into the text and
// ANSI files.
#include "horoscope/bulletin_layout.h"

#include "horoscope/display.h"
#include "horoscope/horoscope_state.h"
#include "horoscope/print_wrapped.h"
#include "session/door_session.h"

std::vector<BulletinBlock> bulletin_layout(const DoorSession& s) {
    const HoroscopeSet& set = s.horoscope->set;
    auto text = [](std::string_view t) { return std::string(t); };
    std::vector<BulletinBlock> blocks = {
        {"1;37;40m", true, {horoscope_title(set.factor_name)}, false},
        {"34;40m", false, {text(version_line)}, true},
        {"1;31;40m", false, {text(author_credit), text(distributor_credit)}, true},
        {"0;34;40m", false, {text(dated_notice), text(rights_notice)}, true},
        {"1;33;40m", false, {text(tagline)}, true},
        {"1;31;40m", false, {s.sysop_message}, true},
        {"1;32;40m", false, {set.moon_line}, true},
    };
    for (int i = 1; i <= 12; ++i) {
        blocks.push_back({"1;34;40m", false, {s.horoscope->tables.sign_labels[i]}, false});
        blocks.push_back({"1;33;40m", false, {set.horoscopes[i]}, true});
    }
    return blocks;
}

void print_bulletin(DoorSession& s, const std::vector<BulletinBlock>& blocks, bool ansi) {
    platform::TextFileWriter& file = *s.print_file;
    for (const BulletinBlock& block : blocks) {
        if (ansi) {
            file.write("\x1b[0;");
            file.write(block.color_code);
        }
        for (const std::string& text : block.texts) print_wrapped(s, text);
        if (block.empty_line_after)
            file.write("\r\n");
    }
}
