// What the caller sees of the horoscope: the title block, the sign menu, one
// sign's horoscope or all twelve, the pause and the closing.
#pragma once

struct DoorSession;

void show_title_block(DoorSession& s);
// Never returns: ends in end_session.
[[noreturn]] void horoscope_display(DoorSession& s);
// The menu until a listed key; gives back the sign code 1-14.
int run_sign_menu(DoorSession& s);
void show_sign(DoorSession& s, int sign_code);
void show_all_signs(DoorSession& s);
