// Fixtures for in-process tests.
#include "tests/support/session_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "horoscope/horoscope_state.h"
#include "platform/console.h"
#include "platform/serial_line.h"
#include "terminal/session_clock.h"
#include "terminal/sysop_keys.h"
#include "terminal/terminal_state.h"

void FakePlatformTest::SetUp() {
    fake::reset();
    previous_directory_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "siderix-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    directory_ = made;
    std::filesystem::current_path(directory_);
}

void FakePlatformTest::TearDown() {
    std::filesystem::current_path(previous_directory_);
    std::filesystem::remove_all(directory_);
}

void FakePlatformTest::write_file(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary);
    out << bytes;
}

void FakePlatformTest::write_private_file(const std::string& name, const std::string& bytes) {
    write_file(name, bytes);
    std::filesystem::permissions(
        name, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

std::string FakePlatformTest::read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

namespace {

void common_fields(DoorSession& s) {
    s.program_stem = "SIDERIX";
    s.title = "Your Siderix! - Version 2.1";
    s.bbs_name = "DOS";
    s.inactivity_minutes = "3";
    s.max_minutes = 999;
    s.eight_bit_line = true;
    s.sysop_first_name = "SYSOP";
    s.sysop_last_name = "LOCAL";
    s.sysop_message = "Local Workstation Mode Enabled!";
    s.warn_minutes = 5;
    s.terminal->setup_finished = true;
}

}  // namespace

DoorSession new_session() {
    DoorSession s;
    s.terminal = std::make_shared<TerminalState>();
    s.horoscope = std::make_shared<HoroscopeState>();
    arm_sysop_keys(s);
    return s;
}

DoorSession local_session() {
    DoorSession s = new_session();
    common_fields(s);
    s.com_port = "COM0";
    s.user_name = "SYSOP LOCAL";
    s.first_name = "Sysop";
    s.last_name = "Local";
    s.local_mode = true;
    s.snoop = true;
    start_clock(s);
    return s;
}

DoorSession remote_session(bool color, bool snoop) {
    DoorSession s = new_session();
    common_fields(s);
    s.com_port = "COM1";
    s.bbs_name = "The Example Board";
    s.modem_control_port = 1020;
    s.modem_status_port = 1022;
    s.user_name = "JOHN SMITH";
    s.first_name = "John";
    s.last_name = "Smith";
    s.connect_speed = "2400";
    s.color_mode = color ? 2 : 1;
    s.snoop = snoop;
    s.local_mode = false;
    s.serial_port = platform::open_serial_line("COM1", 2400, true);
    start_clock(s);
    platform::local_screen().set_window_shown(snoop);
    return s;
}

DoorSession ending_session(bool keep_last_screen) {
    DoorSession s = remote_session(true, true);
    s.keep_last_screen = keep_last_screen;
    s.max_minutes = 30;
    s.warn_minutes = 0;
    start_clock(s);
    return s;
}

std::vector<std::string> screen_rows() {
    std::vector<std::string> rows;
    for (int r = 1; r <= platform::screen_rows; ++r) {
        std::string row = platform::local_screen().row_text(r);
        row.erase(row.find_last_not_of(' ') + 1);
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::string> used_screen_rows() {
    std::vector<std::string> rows = screen_rows();
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

std::string visible(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c >= 32 && c < 127) {
            text.push_back(static_cast<char>(c));
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "<%02X>", c);
            text += hex;
        }
    }
    return text;
}

void expect_ends_with(const std::string& bytes, const std::string& tail) {
    ASSERT_GE(bytes.size(), tail.size()) << visible(bytes);
    EXPECT_EQ(visible(bytes.substr(bytes.size() - tail.size())), visible(tail));
}
