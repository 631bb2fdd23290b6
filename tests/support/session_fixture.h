// Fixtures for in-process tests: a fresh fake platform in a temporary working
// directory, and sessions as the start-up leaves them, local or remote.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "horoscope/horoscope_state.h"
#include "platform/fake/fake_platform.h"
#include "session/door_session.h"
#include "terminal/terminal_state.h"

// Runs each test in a new empty directory (removed afterwards) on a fresh fake
// platform whose clock reads 21 December 1990 14:05:09.
class FakePlatformTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Write a file in the test's directory.
    void write_file(const std::string& name, const std::string& bytes);
    // Write a file that only its owner may read and write, as the board file must be.
    void write_private_file(const std::string& name, const std::string& bytes);
    std::string read_file(const std::string& name);
    std::string directory_;

  private:
    std::string previous_directory_;
};

// A blank record with the run-wide state of the terminal and horoscope layers, as
// the visit creates it.
DoorSession new_session();
// A local session as a local start leaves it: SYSOP LOCAL, 999 minutes, plain text.
DoorSession local_session();
// A remote session on the fake line (COM1 at 2400, 8N1) with a caller John Smith;
// `color` sets color_mode 2 and ansi_enabled; `snoop` mirrors it locally.
DoorSession remote_session(bool color, bool snoop = false);
// A remote ANSI session mirrored locally, with 30 minutes to go and no warning
// before their end, its clock started: the one each ending of a session is tried
// on; `keep_last_screen` as /K sets it.
DoorSession ending_session(bool keep_last_screen);

// Runs `body` and swallows the DoorExit that ends it; true when it ended that way.
template <typename Body>
bool ends_session(Body body);

// The rows of the local screen, trailing blanks removed: all 25, or up to the last
// row that holds anything.
std::vector<std::string> screen_rows();
std::vector<std::string> used_screen_rows();

// Bytes as a readable string: printable ASCII as is, everything else as <hh>.
std::string visible(const std::string& bytes);
// Checks that `bytes` end with the whole of `tail`, shown as visible shows them.
void expect_ends_with(const std::string& bytes, const std::string& tail);

#include "tests/support/session_fixture_impl.h"
