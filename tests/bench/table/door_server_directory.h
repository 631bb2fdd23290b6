// What the door server's measures share: a door server's directory as README sets
// it up (SIDERIX.CFG with RLOGIN:0, a board file only its owner may read), the
// credentials of its one board, a listener for a command in a directory, and the
// room the machine must have for many doors at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tests/bench/table/scratch_directory.h"
#include "tests/support/rlogin_listener.h"

namespace bench {

// The client user of the one board of a prepared directory: its tag and secret.
extern const std::string door_server_credentials;

// SIDERIX.CFG and SIDERIX.BRD of a door server in `directory`.
void prepare_door_directory(const ScratchDirectory& directory);

// A listener in `directory` for `command`; throws when it does not listen.
std::unique_ptr<rlogin_test::Listener> listener_for(const ScratchDirectory& directory,
                                                    const std::vector<std::string>& command);

// Throws unless systemd-socket-activate is installed.
void require_socket_activate();

// Room for `count` doors at once and their connections (see rlogin_test::
// room_for_storm), each door taken to need at most `kib_per_door`; throws when
// there is none.
void make_room_for(int count, long kib_per_door);

}  // namespace bench
