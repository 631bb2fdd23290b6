// The wipe of the pause prompt.
#include "terminal/pause_prompt_text.h"

#include <string>

#include "terminal/raw_output.h"

void wipe_pause_prompt(DoorSession& s) {
    std::size_t length = 0;
    for (const PromptPiece& piece : pause_prompt_pieces) length += piece.text.size();
    std::string wipe;
    for (std::size_t i = 0; i < length; ++i) {
        local_erase();
        wipe += "\b \b";
    }
    line_write(s, wipe);
}
