// A door server's directory, its listener and the room for its doors.
#include "tests/bench/table/door_server_directory.h"

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "tests/support/rlogin_storm.h"

namespace bench {

const std::string door_server_credentials = "BENCH:bench-secret-0123456789";

void prepare_door_directory(const ScratchDirectory& directory) {
    directory.write("SIDERIX.CFG",
                    "Sam\r\nSysop\r\nUNUSED.DEF\r\nRLOGIN:0\r\nBench Board\r\n"
                    "30\r\n60\r\nBenchmarks.\r\n");
    directory.write("SIDERIX.BRD", door_server_credentials + "\r\n");
    std::filesystem::permissions(
        directory.file("SIDERIX.BRD"),
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::unique_ptr<rlogin_test::Listener> listener_for(const ScratchDirectory& directory,
                                                    const std::vector<std::string>& command) {
    auto listener = std::make_unique<rlogin_test::Listener>(directory.path(), command,
                                                            directory.file("listener.log"));
    if (listener->port() < 0)
        throw std::runtime_error("systemd-socket-activate did not listen: " +
                                 rlogin_test::file_text(directory.file("listener.log")));
    return listener;
}

void require_socket_activate() {
    if (::access(rlogin_test::socket_activate, X_OK) != 0)
        throw std::runtime_error("systemd-socket-activate is not installed (package systemd)");
}

void make_room_for(int count, long kib_per_door) {
    std::string no_room = rlogin_test::room_for_storm(count, kib_per_door);
    if (!no_room.empty())
        throw std::runtime_error(no_room);
}

}  // namespace bench
