// Taking the sysop's key presses for service, and handing each to its handler.
#include "terminal/sysop_key_service.h"

#include "session/door_session.h"
#include "terminal/terminal_state.h"

bool take_sysop_key(std::deque<platform::SysopKey>& presses, const platform::SysopKey* hold,
                    platform::SysopKey& key) {
    if (presses.empty())
        return false;
    if (hold != nullptr && presses.front() == *hold)
        return false;
    key = presses.front();
    presses.pop_front();
    return true;
}

void service_sysop_keys(DoorSession& s) {
    TerminalState& t = *s.terminal;
    std::deque<platform::SysopKey>& presses = platform::console_sysop_keys();
    // Before set-up has finished there is no line, no status line and possibly no
    // board name to act on: presses are taken and dropped.
    if (!t.setup_finished || t.sysop_key_handler == nullptr) {
        presses.clear();
        return;
    }
    // The error trap is showing its line and writing the log, then ends the run:
    // presses stay queued so that nothing comes between the failure and its record.
    if (t.in_trap)
        return;
    const platform::SysopKey f9 = platform::SysopKey::f9;
    platform::SysopKey key;
    while (take_sysop_key(platform::console_sysop_keys(), t.f9_running ? &f9 : nullptr, key))
        t.sysop_key_handler(s, key);
}
