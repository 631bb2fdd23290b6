// Input: read_line, the only way the caller's keys are read. It takes the
// type-ahead queue, the local keyboard and the line, echoes, erases, ends at Enter
// or at the length limit, and enforces the inactivity timeout and the carrier
// watch while it waits (in poll(), never spinning).
#pragma once

#include <string>
#include <string_view>

struct DoorSession;

// The line typed, without its Enter; max_length 0 = no limit. A hidden read echoes
// nothing and queues what follows a ";" as further answers.
std::string read_line(DoorSession& s, std::string_view prompt, int max_length, bool hidden);
