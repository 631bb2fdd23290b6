// The pause prompt, which holds the screen for one key and then wipes itself, and
// the closing lines that send the caller back to the board.
#include "terminal/closing.h"

#include <string>
#include <string_view>

#include "session/door_session.h"
#include "terminal/exit_door.h"
#include "terminal/input.h"
#include "terminal/output.h"
#include "terminal/pause_prompt_text.h"
#include "terminal/raw_output.h"
#include "terminal/terminal_state.h"

void pause_prompt(DoorSession& s) {
    TerminalState& t = *s.terminal;
    for (const PromptPiece& piece : pause_prompt_pieces) {
        t.text_color = piece.text_color;
        t.back_color = piece.back_color;
        send_text(s, piece.text);
    }
    read_line(s, "", 1, true, ExtendedKeys::counted);
    wipe_pause_prompt(s);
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
