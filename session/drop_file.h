// The drop files the boards write: PCBOARD.SYS (PCBoard 12 and 14), CALLINFO.BBS
// (Wildcat!), DORINFOx.DEF (QBBS and others) and MESSAGES (RBBS).
#pragma once

#include <string>

struct DoorSession;

enum class DropFileKind { pcboard_sys, wildcat_callinfo, dorinfo, rbbs_messages };

// The kind by the last three characters of the path.
DropFileKind drop_file_kind(const std::string& path);
void read_drop_file(DoorSession& s);
