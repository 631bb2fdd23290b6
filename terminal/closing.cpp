// The pause prompt, which holds the screen for one key and then wipes itself, and
// the closing lines that send the caller back to the board.
#include "terminal/closing.h"

#include <string>
#include <string_view>

#include "session/door_session.h"
#include "terminal/exit_door.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/raw_output.h"
#include "terminal/terminal_state.h"

namespace {

// "Press " + "ANY KEY" + " to continue: ".
constexpr int prompt_length = 27;

}  // namespace

void pause_prompt(DoorSession& s) {
    TerminalState& t = *s.terminal;
    t.text_color = 14;
    send_text(s, "Press ");
    t.text_color = 0;
    t.back_color = 7;
    send_text(s, "ANY KEY");
    t.text_color = 14;
    t.back_color = 0;
    send_text(s, " to continue: ");
    read_line(s, "", 1, true, ExtendedKeys::counted);
    std::string wipe;
    for (int i = 0; i < prompt_length; ++i) {
        local_erase();
        wipe += "\b \b";
    }
    line_write(s, wipe);
}

void end_session(DoorSession& s) {
    TerminalState& t = *s.terminal;
    clear_screen(s);
    t.text_color = 9;
    send_line(s, "Returning to " + s.bbs_name);
    t.text_color = 14;
    send_line(s, "Closing the DOOR... Try out some of these boards:");
    send_line(s, "");
    t.text_color = 15;
    send_line(s, "The Starlight Exchange  (555) 010-4477");
    send_line(s, "Harbor Lights Online  (555) 013-2290");
    send_line(s, "");
    t.text_color = 9;
    send_line(s, "Thanks for calling, and may your stars be kind!");
    exit_door(s, ExitKind::close_all);
}
