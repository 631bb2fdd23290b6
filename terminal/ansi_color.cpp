// PC colour pairs as the local screen's colour and as ANSI sequences.
#include "terminal/ansi_color.h"

#include "platform/console.h"
#include "session/door_session.h"
#include "terminal/terminal_state.h"

std::string ansi_sequence(int foreground, int background) {
    bool bold = false;
    bool blink = false;
    int c = foreground;
    if (c >= 16) {
        blink = true;
        c -= 16;
    }
    if (c >= 8) {
        bold = true;
        c -= 8;
    }
    std::string sequence = "\x1b[0;";
    if (bold)
        sequence += "1;";
    if (blink)
        sequence += "5;";
    sequence += "3";
    sequence += static_cast<char>('0' + color_map[c & 7]);
    sequence += ";4";
    sequence += static_cast<char>('0' + color_map[background & 7]);
    sequence += "m";
    return sequence;
}

void ansi_color(DoorSession& s, int& foreground, int& background, bool local_only) {
    if (background == foreground) {
        background = 0;
        if (foreground == 0)
            foreground = 7;
    }
    platform::local_screen().set_color(foreground, background);
    if (local_only)
        return;
    s.terminal->line_pending += ansi_sequence(foreground, background);
    background = 0;
}
