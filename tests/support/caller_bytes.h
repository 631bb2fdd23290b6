// What a remote ANSI caller's terminal receives from the door, byte for byte, for
// the parts of a visit that do not depend on the day's composition: the title
// block, the pause prompt, the sign menu and the closing lines. With the sysop
// watching, every text comes in its colour sequence and the time-left refresh after
// it sends that colour again; every line ends in CR, the reset and LF.
#pragma once

#include <string>

#include "horoscope/print_wrapped.h"

namespace caller_bytes {

// The sign labels in menu order, from index 1 (Aquarius) to 12.
inline const std::string sign_labels[13] = {
    "",
    "Aquarius (Jan 20 - Feb 18)",
    "Pisces (Feb 19 - Mar 20)",
    "Aries (Mar 21 - Apr 19)",
    "Taurus (Apr 20 - May 20)",
    "Gemini (May 21 - Jun 20)",
    "Cancer (Jun 21 - Jul 22)",
    "Leo (Jul 23 - Aug 22)",
    "Virgo (Aug 23 - Sep 22)",
    "Libra (Sep 23 - Oct 22)",
    "Scorpio (Oct 23 - Nov 21)",
    "Sagittarius (Nov 22 - Dec 21)",
    "Capricorn (Dec 23 - Jan 19)",
};

// The closing lines after "Returning to " and the board's name.
inline const std::string closing_rows[6] = {
    "Closing the DOOR... Try out some of these boards:",
    "",
    "The Starlight Exchange  (555) 010-4477",
    "Harbor Lights Online  (555) 013-2290",
    "",
    "Thanks for calling, and may your stars be kind!",
};

inline std::string color(const std::string& codes) {
    return "\x1b[0;" + codes + ";40m";
}
inline const std::string reset = "\x1b[0m";
inline const std::string clear = "\x1b[2J\x1b[H\r";
// IAC WILL ECHO, IAC WILL SGA: what a telnet connection that no board negotiated
// opens with.
inline const std::string character_mode_offer = "\xff\xfb\x01\xff\xfb\x03";

inline std::string line(const std::string& codes, const std::string& text) {
    return color(codes) + text + "\r" + reset + "\n" + color(codes);
}
inline std::string text(const std::string& codes, const std::string& text) {
    return color(codes) + text + reset + color(codes);
}
inline std::string printed(const std::string& codes, const std::string& text) {
    std::string bytes;
    for (const std::string& piece : wrapped_lines(text)) bytes += line(codes, piece);
    return bytes;
}

// The pause prompt up to where the caller's key is awaited: the prompt, its colour
// framing and the colour step of the read.
inline std::string pause_prompt() {
    return text("1;33", "Press ") + "\x1b[0;30;47mANY KEY" + reset + color("37") +
           text("1;33", " to continue: ") + color("1;33");
}
// What the key's read sends after it: the prompt wiped.
inline std::string pause_prompt_wiped() {
    std::string bytes;
    for (int i = 0; i < 27; ++i) bytes += "\b \b";
    return bytes;
}

inline std::string title_block(const std::string& sysop_message) {
    return printed("1;5;37", "Your Daily Horoscope!") + printed("37", "Version 2.1") +
           line("37", "") + printed("1;34", "Written by Orrin Vale") +
           printed("1;34", "Distributed by Vantorine Software") + line("1;34", "") +
           printed("34", "(C) 1991 Vantorine Software") + printed("34", "All rights reserved.") +
           line("34", "") + printed("1;31", "Bringing you another fine Vantorine Program!") +
           line("1;31", "") + printed("1;33", sysop_message) + line("1;33", "");
}

// The menu on a cleared screen up to the prompt and the colour step of the read.
inline std::string sign_menu() {
    const std::string blanks(20, ' ');
    std::string bytes = clear +
                        printed("1;37",
                                "This program will need to know your sign.  Once you have input "
                                "your sign, you will not have to do it again and when you "
                                "activate this door, the horoscope sign you choose will be "
                                "displayed everytime you enter this program!") +
                        line("1;37", "");
    for (int i = 1; i <= 12; ++i)
        bytes += line("1;33", blanks + static_cast<char>('A' + i - 1) + " - " + sign_labels[i]);
    bytes += line("1;33", blanks + "Q - Quit this program back to the BBS!") +
             line("1;33", blanks + "X - Show all horoscopes and ask the next time.") +
             line("1;33", "");
    return bytes + text("1;31", blanks + "What is your sign? ") + color("1;31");
}

// The closing lines, sent back to the board named `bbs_name`, and the reset that
// gives his terminal back plain.
inline std::string closing(const std::string& bbs_name) {
    return clear + line("1;34", "Returning to " + bbs_name) + line("1;33", closing_rows[0]) +
           line("1;33", "") + line("1;37", closing_rows[2]) + line("1;37", closing_rows[3]) +
           line("1;37", "") + line("1;34", closing_rows[5]) + reset;
}

}  // namespace caller_bytes
