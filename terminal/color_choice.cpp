// The colour question: a caller whose board reports plain text is shown a
// paragraph in colour and asked whether he wants colour in this door.
#include "terminal/color_choice.h"

#include <string>

#include "session/door_session.h"
#include "session/text_conversions.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/session_clock.h"
#include "terminal/terminal_state.h"

void ask_color(DoorSession& s) {
    if (uses_ansi_color(s))
        return;
    // A 7-bit line is not offered colour.
    if (!s.eight_bit_line)
        return;
    float plain_mode = s.color_mode;
    bool plain_ansi = s.ansi_enabled;
    s.color_mode = 2;
    s.ansi_enabled = true;
    start_clock(s);

    TerminalState& t = *s.terminal;
    t.text_color = 6;
    send_line(s, "");
    send_line(s, "Your color selection mode indicates that in the main BBS you prefer plain");
    send_line(s, "ASCII text. Color is recommended for this game.  You may change to color");
    send_line(s, "mode inside this game (affects this game only and this session only)");
    t.text_color = 1;
    send_line(s, "");
    send_line(s, "Your system is capable of supporting Ansi-Color if this paragraph is");
    send_line(s, "a different color than the last  -- or if the question below blinks.");
    send_line(s, "");
    t.text_color = 31;
    send_text(s, "      Use COLOR (Y/n)? ");
    t.text_color = 7;
    send_text(s, "");

    std::string answer = upper_case(read_line(s, "", 1, false));
    if (answer == "N") {
        s.color_mode = plain_mode;
        s.ansi_enabled = plain_ansi;
    } else {
        s.color_mode = 2;
        s.ansi_enabled = true;
    }
}
