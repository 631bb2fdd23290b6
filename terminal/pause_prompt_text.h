// The pause prompt's words and their wipe, shared by the pause prompt and the hold
// on the last screen, so that both show the caller the same prompt.
#pragma once

#include <array>
#include <string_view>

struct DoorSession;

// One piece of the pause prompt in its colours (PC text colours).
struct PromptPiece {
    int text_color;
    int back_color;
    std::string_view text;
};
// "Press " in yellow, "ANY KEY" black on white, " to continue: " in yellow: 27
// characters in all.
inline constexpr std::array<PromptPiece, 3> pause_prompt_pieces = {
    PromptPiece{14, 0, "Press "}, PromptPiece{0, 7, "ANY KEY"},
    PromptPiece{14, 0, " to continue: "}};
// Take the prompt off both screens: the cursor back where it began, the line blank.
void wipe_pause_prompt(DoorSession& s);
