// The bulletin that /O writes, as one list of colour blocks: the title block, the
// sysop's line, the moon line and the twelve signs. The text file, the ANSI file and
// the web page are each written from it, so the three cannot come apart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct DoorSession;

// One block: texts shown in one colour, each wrapped and centred as print_wrapped
// prints it, and whether an empty line follows.
struct BulletinBlock {
    std::string_view color_code;  // after ESC "[0;" in the ANSI file: "1;37;40m"
    bool blinking = false;        // blinks, as the title does on the caller's screen
    std::vector<std::string> texts;
    bool empty_line_after = false;
};

// The blocks of the composition in `s`, with its sysop message.
std::vector<BulletinBlock> bulletin_layout(const DoorSession& s);
// Write the blocks into the open print file through print_wrapped: each block led
// by its colour sequence when `ansi`, each empty line CR LF alone.
void print_bulletin(DoorSession& s, const std::vector<BulletinBlock>& blocks, bool ansi);
