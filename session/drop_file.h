// The drop files the boards write: PCBOARD.SYS (PCBoard 12 and 14), CALLINFO.BBS
// (Wildcat!), DORINFOx.DEF (QBBS and others), MESSAGES (RBBS), and the three that
// boards on Linux write today: DOOR32.SYS (which also names the caller's line),
// DOOR.SYS and WWIV's CHAIN.TXT.
#pragma once

#include <string>

struct DoorSession;

enum class DropFileKind {
    pcboard_sys,
    wildcat_callinfo,
    dorinfo,
    rbbs_messages,
    door32_sys,
    door_sys,
    chain_txt,
};

// The kind by the file name at the end of the path (DOOR32.SYS, DOOR.SYS,
// CHAIN.TXT, in any case), otherwise by the last three characters of the path.
DropFileKind drop_file_kind(const std::string& path);
void read_drop_file(DoorSession& s);
