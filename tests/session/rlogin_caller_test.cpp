// The door server's caller on the fake platform: what each start-up makes of the
// session, and what a refused one is sent, logged and thrown.
#include "session/rlogin_caller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/door_error.h"
#include "platform/fake/fake_platform.h"
#include "session/door_session.h"
#include "tests/support/session_fixture.h"

namespace {

using namespace std::string_literals;

class RloginCallerTest : public FakePlatformTest {
  protected:
    void SetUp() override {
        FakePlatformTest::SetUp();
        write_private_file("SIDERIX.BRD", "ALPHA:0123456789ab\r\nBETA:zyxwvutsrqpo\r\n");
    }
    DoorSession board_start() {
        DoorSession s = new_session();
        s.program_stem = "SIDERIX";
        s.com_port = "RLOGIN:0";
        return s;
    }
};

// The code read_rlogin_caller throws for `s`, or 0 when it lets the caller in.
int code_of_reading(DoorSession& s) {
    try {
        read_rlogin_caller(s);
    } catch (const DoorError& e) {
        return e.code;
    }
    return 0;
}

// The code and the words of the failure that reading the caller ends in.
std::pair<int, std::string> failure_of_reading(DoorSession& s) {
    try {
        read_rlogin_caller(s);
    } catch (const DoorError& e) {
        return {e.code, e.what()};
    }
    return {0, ""};
}

TEST_F(RloginCallerTest, AKnownBoardsCallerIsTakenFromTheStartup) {
    struct Case {
        std::string startup;
        std::string user_name;
        std::string speed;
        float color_mode;
        std::string tag;
    };
    const Case cases[] = {
        {"\0ALPHA:0123456789ab\0John Smith\0ansi/9600\0"s, "John Smith", "9600", 2, "ALPHA"},
        {"\0BETA:zyxwvutsrqpo\0mary\0vt100/2400\0"s, "mary", "2400", 1, "BETA"},
        {"\0ALPHA:0123456789ab\0Ann Lee\0xterm-256color\0"s, "Ann Lee", "38400", 2, "ALPHA"},
        {"\0ALPHA:0123456789ab\0Ann Lee\0dumb/0\0"s, "Ann Lee", "38400", 1, "ALPHA"},
        {"\0ALPHA:0123456789ab\0SYSOP\0PC-ANSI/115200\0"s, "SYSOP", "115200", 2, "ALPHA"},
        {"\0ALPHA:0123456789ab\0J\x94rg\0ansi\0"s, "J\x94rg", "38400", 2, "ALPHA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user_name);
        fake::reset();
        fake::rlogin_client_sends(c.startup + "keys");
        DoorSession s = board_start();
        read_rlogin_caller(s);
        EXPECT_EQ(s.user_name, c.user_name);
        EXPECT_EQ(s.connect_speed, c.speed);
        EXPECT_EQ(s.color_mode, c.color_mode);
        EXPECT_EQ(s.board_tag, c.tag);
        EXPECT_TRUE(s.eight_bit_line);
        EXPECT_FALSE(s.snoop);
        ASSERT_TRUE(s.serial_port);
        EXPECT_EQ(fake::line_output(), "\0"s);
        EXPECT_EQ(fake::line_port(), "RLOGIN:0");
        EXPECT_FALSE(fake::line_closed());
        // The bytes that came behind the start-up are the caller's first keys.
        std::string keys;
        while (s.serial_port->input_waiting())
            keys += static_cast<char>(s.serial_port->read_byte());
        EXPECT_EQ(keys, "keys");
        EXPECT_EQ(fake::system_log(),
                  std::vector<std::string>{"info: rlogin caller \"" + printable(c.user_name, 40) +
                                           "\" of board " + c.tag + " from 192.0.2.7 port 1023"});
    }
}

TEST_F(RloginCallerTest, ARefusedConnectionGetsOneLineAndALogLineAndNoSecret) {
    struct Case {
        const char* name;
        std::string startup;
        bool hangs_up;
        std::string sent;  // what the client receives
        int code;
        std::string logged;
    };
    const std::string refusal = "This door server does not know your board.\r\n";
    const std::string from = "refused rlogin connection from 192.0.2.7 port 1023: ";
    const Case cases[] = {
        {"unknown board", "\0GAMMA:0123456789ab\0John\0ansi\0"s, false, "\0"s + refusal, 70,
         from + "unknown board \"GAMMA\""},
        {"wrong secret", "\0ALPHA:zyxwvutsrqpo\0John\0ansi\0"s, false, "\0"s + refusal, 70,
         from + "wrong secret for board ALPHA"},
        {"no tag",
         "\0"
         "0123456789ab\0John\0ansi\0"s,
         false, "\0"s + refusal, 70, from + "no board tag"},
        {"control bytes in a tag", "\0AL\x1b[2JPHA:x\0John\0ansi\0"s, false, "\0"s + refusal, 70,
         from + "unknown board \"AL?[2JPHA\""},
        {"blank name", "\0ALPHA:0123456789ab\0   \0ansi\0"s, false, "\0"s + refusal, 70,
         from + "caller's name \"   \" of board ALPHA is blank or holds control bytes"},
        {"control byte in the name", "\0ALPHA:0123456789ab\0Jo\rhn\0ansi\0"s, false,
         "\0"s + refusal, 70,
         from + "caller's name \"Jo?hn\" of board ALPHA is blank or holds control bytes"},
        {"no leading NUL", "ALPHA:0123456789ab\0John\0ansi\0"s, false, refusal, 70,
         from + "no rlogin start-up"},
        {"over-long field", "\0"s + std::string(200, 'x'), false, refusal, 70,
         from + "no rlogin start-up"},
        {"too slow", "\0ALPHA:0123456789ab\0Jo"s, false, refusal, 24,
         from + "start-up not complete within 3 seconds"},
        {"hang-up", "\0ALPHA:0123456789ab\0Jo"s, true, "", 62,
         "rlogin connection from 192.0.2.7 port 1023 ended before its start-up was complete"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::reset();
        fake::rlogin_client_sends(c.startup, c.hangs_up);
        DoorSession s = board_start();
        // The failure's words, which the listener's standard error shows, name the
        // caller's address as the system log does.
        auto [code, words] = failure_of_reading(s);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(words,
                  c.hangs_up ? "rlogin start-up from 192.0.2.7 port 1023 cut short" : c.logged);
        EXPECT_EQ(fake::line_output(), c.sent);
        EXPECT_TRUE(fake::line_closed());
        EXPECT_EQ(fake::system_log(), std::vector<std::string>{"warning: " + c.logged});
        EXPECT_TRUE(s.board_tag.empty());
        EXPECT_TRUE(s.user_name.empty());
    }
}

// The certificate a TLS relay names: a board that has one in the board file comes
// with it, its subject the tag's common name alone; any board that shows one shows
// its own. The secret is checked first, whatever the certificate.
TEST_F(RloginCallerTest, ABoardsCertificateMustBeItsOwnAndComeWhenTheFileSaysSo) {
    write_private_file("SIDERIX.BRD", "ALPHA:0123456789ab certificate\r\nBETA:zyxwvutsrqpo\r\n");
    struct Case {
        std::string credentials;
        std::string certificate;  // the subject the relay names; "" none
        int code;                 // 0: let in
        std::string logged;
        bool believed = true;  // false: the connection is not the relay's
    };
    const std::string from = "warning: refused rlogin connection from 192.0.2.7 port 1023: ";
    const std::string let_in = "info: rlogin caller \"John\" of board ";
    const Case cases[] = {
        {"ALPHA:0123456789ab", "CN=ALPHA", 0, let_in + "ALPHA from 192.0.2.7 port 1023"},
        {"BETA:zyxwvutsrqpo", "", 0, let_in + "BETA from 192.0.2.7 port 1023"},
        {"BETA:zyxwvutsrqpo", "CN=BETA", 0, let_in + "BETA from 192.0.2.7 port 1023"},
        {"ALPHA:0123456789ab", "", 70, from + "board ALPHA came without its certificate"},
        {"ALPHA:0123456789ab", "CN=BETA", 70,
         from + "certificate \"CN=BETA\" is not board ALPHA's"},
        {"BETA:zyxwvutsrqpo", "CN=ALPHA", 70,
         from + "certificate \"CN=ALPHA\" is not board BETA's"},
        {"ALPHA:0123456789ab", "CN=alpha", 70,
         from + "certificate \"CN=alpha\" is not board ALPHA's"},
        {"ALPHA:0123456789ab", "O=Boards, CN=ALPHA", 70,
         from + "certificate \"O=Boards, CN=ALPHA\" is not board ALPHA's"},
        {"ALPHA:0123456789ab", "CN=ALPHA, O=x", 70,
         from + "certificate \"CN=ALPHA, O=x\" is not board ALPHA's"},
        {"ALPHA:zyxwvutsrqpo", "CN=ALPHA", 70, from + "wrong secret for board ALPHA"},
        {"ALPHA:zyxwvutsrqpo", "", 70, from + "wrong secret for board ALPHA"},
        {"ALPHA:0123456789ab", "CN=\x1b[2J" + std::string(50, 'x'), 70,
         from + "certificate \"CN=?[2J" + std::string(33, 'x') + "...\" is not board ALPHA's"},
        // A certificate the environment names on a connection that is not the relay's
        // counts as none, and the log says why.
        {"ALPHA:0123456789ab", "CN=ALPHA", 70,
         from + "board ALPHA came without its certificate (SSL_CLIENT_DN not believed: the "
                "connection is not that of a relay that started the door)",
         false},
        {"BETA:zyxwvutsrqpo", "CN=ALPHA", 0, let_in + "BETA from 192.0.2.7 port 1023", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.credentials + " " + c.certificate);
        fake::reset();
        fake::rlogin_client_sends("\0"s + c.credentials + "\0John\0ansi\0"s);
        fake::rlogin_relay_certificate(c.certificate, c.believed);
        DoorSession s = board_start();
        EXPECT_EQ(code_of_reading(s), c.code);
        EXPECT_EQ(fake::line_output(),
                  c.code == 0 ? "\0"s : "\0This door server does not know your board.\r\n"s);
        EXPECT_EQ(fake::line_closed(), c.code != 0);
        EXPECT_EQ(fake::system_log(), std::vector<std::string>{c.logged});
        EXPECT_EQ(s.board_tag.empty(), c.code != 0);
    }
}

TEST_F(RloginCallerTest, WithoutABoardFileEveryBoardIsRefused) {
    std::remove("SIDERIX.BRD");
    fake::rlogin_client_sends("\0ALPHA:0123456789ab\0John\0ansi\0"s);
    DoorSession s = board_start();
    EXPECT_THROW(read_rlogin_caller(s), DoorError);
    EXPECT_EQ(fake::line_output(), "\0This door server does not know your board.\r\n"s);
    EXPECT_EQ(fake::system_log(),
              std::vector<std::string>{"warning: refused rlogin connection from 192.0.2.7 port "
                                       "1023: no board file SIDERIX.BRD"});
}

TEST_F(RloginCallerTest, ABoardFileThatOthersMayReadOrChangeRefusesEveryBoard) {
    const std::string wanted =
        " is too open, wanted no write by group or others and no read by others (chmod 600 or "
        "640)";
    for (mode_t mode : {0644, 0620, 0602}) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(mode));
        ASSERT_EQ(::chmod("SIDERIX.BRD", mode), 0);
        for (std::string credentials : {"ALPHA:0123456789ab", "BETA:zyxwvutsrqpo"}) {
            SCOPED_TRACE(std::string(octal) + " " + credentials);
            fake::reset();
            fake::rlogin_client_sends("\0"s + credentials + "\0John\0ansi\0"s);
            DoorSession s = board_start();
            EXPECT_EQ(code_of_reading(s), 70);
            EXPECT_EQ(fake::line_output(), "\0This door server does not know your board.\r\n"s);
            EXPECT_TRUE(fake::line_closed());
            EXPECT_EQ(fake::system_log(),
                      std::vector<std::string>{
                          "warning: refused rlogin connection from 192.0.2.7 port 1023: will not "
                          "use board file " +
                          std::filesystem::current_path().string() + "/SIDERIX.BRD: its mode " +
                          octal + wanted});
            EXPECT_TRUE(s.board_tag.empty());
        }
    }
}

TEST(AnsiTerminalTest, TerminalTypesThatShowColour) {
    for (const char* type : {"ansi", "ANSI-BBS", "pcansi", "xterm", "xterm-256color", "linux",
                             "screen.xterm", "tmux-256color", "rxvt-unicode", "putty", "syncterm"})
        EXPECT_TRUE(ansi_terminal(type)) << type;
    for (const char* type : {"", "dumb", "vt100", "vt52", "tty", "network", "unknown"})
        EXPECT_FALSE(ansi_terminal(type)) << type;
}

}  // namespace
