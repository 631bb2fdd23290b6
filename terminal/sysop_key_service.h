// The service of the sysop's F8 and F9 at every output operation and in every pass
// of a read. The keyboard queues the presses; this takes them by the rule below and
// runs the handler that arm_sysop_keys installed. The handlers themselves send
// texts through the output layer, which calls this service: the handler is reached
// through the session's terminal state, so that this file needs nothing above it.
#pragma once

#include <deque>

#include "platform/console.h"

struct DoorSession;

// Take the oldest press for service; false when none is waiting. `hold` names a
// key whose handler is running: such a press stays queued, as do all after it, so
// F9 never re-enters F9 and the order of the presses is kept.
bool take_sysop_key(std::deque<platform::SysopKey>& presses, const platform::SysopKey* hold,
                    platform::SysopKey& key);
// Run the handlers of F8 and F9 pressed since the last look, once the set-up has
// finished; before that, presses are taken and dropped.
void service_sysop_keys(DoorSession& s);
