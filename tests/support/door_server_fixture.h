// The fixture of the door server's end-to-end tests: the real program behind the
// listener of rlogin_listener.h, one door for each connection, in a directory of
// the test's with a board file of the fixture's choosing, and a way to see that
// every door has gone.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/rlogin_listener.h"

namespace rlogin_test {

// The words that start a door with `arguments`: the emulator's of a cross build,
// then the door's path.
inline std::vector<std::string> door_command(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> words = door_test::launcher_words();
    words.push_back(SIDERIX_BINARY);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// A door directory whose SIDERIX.CFG takes its callers over rlogin, a directory
// for the listener's log, and the listener running "siderix 1" there for each
// connection once a fixture's SetUp has called start_door_server. The listener
// and its doors are stopped in TearDown, before any member of a derived fixture
// (a system log the doors write to) goes.
class DoorServerTest : public ::testing::Test {
  protected:
    // Write `boards` as SIDERIX.BRD, readable by its owner alone, and start the
    // listener, with `in_child` as Listener takes it; the test is skipped where
    // systemd-socket-activate is not installed.
    void start_door_server(const std::string& boards, std::function<bool()> in_child = {}) {
        if (::access(socket_activate, X_OK) != 0)
            GTEST_SKIP() << "systemd-socket-activate is not installed (Debian package systemd)";
        door_.write("SIDERIX.CFG", door_test::board_config("UNUSED.DEF", "RLOGIN:0"));
        door_.write_private("SIDERIX.BRD", boards);
        listener_ = std::make_unique<Listener>(door_.path(), door_command({"1"}),
                                               logs_.path_of("listener.log"), std::move(in_child));
        ASSERT_GE(listener_->port(), 0) << file_text(logs_.path_of("listener.log"));
    }

    void TearDown() override { listener_.reset(); }

    // Every door has gone within `limit_ms`.
    bool doors_gone(int limit_ms = 10000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        while (!processes_in(door_command(), door_.path()).empty()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    door_test::DoorDirectory door_;
    door_test::DoorDirectory logs_;
    std::unique_ptr<Listener> listener_;
};

}  // namespace rlogin_test
