// The three ways the program ends. exit_door does the closing of its kind and
// unwinds to run_session, which returns exit status 0.
#pragma once

struct DoorSession;

enum class ExitKind {
    close_all,            // close every file and the line
    close_all_raise_dtr,  // the same, then raise DTR on the configured port
    immediate,            // end now; what is still open is closed on the way out
};

// Thrown by exit_door; caught only by run_session.
struct DoorExit {
    ExitKind kind;
};

[[noreturn]] void exit_door(DoorSession& s, ExitKind kind);
