// What the caller sees of the horoscope: the title block, the sign menu, one
// sign's horoscope or all twelve, the pause and the closing.
#pragma once

#include <string>
#include <string_view>

struct DoorSession;

// The fixed lines of the title, shared by the title block, the birth-date screen
// and the horoscope files.
inline constexpr std::string_view version_line = "Version 2.1";
inline constexpr std::string_view author_credit = "Written by Orrin Vale";
inline constexpr std::string_view distributor_credit = "Distributed by Vantorine Software";
inline constexpr std::string_view dated_notice = "(C) 1991 Vantorine Software";
inline constexpr std::string_view rights_notice = "All rights reserved.";
inline constexpr std::string_view tagline = "Bringing you another fine Vantorine Program!";

// "Your " + factor_name + " Horoscope!".
std::string horoscope_title(const std::string& factor_name);

void show_title_block(DoorSession& s);
// Never returns: ends in end_session.
[[noreturn]] void horoscope_display(DoorSession& s);
// The menu until a listed key; gives back the sign code 1-14.
int run_sign_menu(DoorSession& s);
void show_sign(DoorSession& s, int sign_code);
void show_all_signs(DoorSession& s);
