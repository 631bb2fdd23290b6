// The door server end to end: the real program behind a listener that exists
// (systemd-socket-activate in inetd mode, one door per connection) on a free
// loopback port. A whole visit with a scripted rlogin client and one with the real
// rlogin client; refused boards and secrets, start-ups that are malformed, too
// long, too slow, never finished or hung up; board files others may read or
// change; and 200 callers of 4 boards at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/door_server_fixture.h"
#include "tests/support/rlogin_listener.h"
#include "tests/support/socket_connection.h"

namespace {

using namespace std::string_literals;
using door_test::crlf_lines;
using door_test::DoorDirectory;
using door_test::is_error_line;
using door_test::milliseconds_since;
using door_test::store_record;
using rlogin_test::Client;
using rlogin_test::door_command;
using rlogin_test::startup;
using Clock = std::chrono::steady_clock;

const std::string refusal = "This door server does not know your board.\r\n";
const char* const tags[] = {"ALPHA", "BETA", "GAMMA9", "D-4_x"};

std::string secret_of(int board) {
    return "s3cret-of-board-" + std::to_string(board) + "-0123456789";
}
std::string credentials(int board) {
    return std::string(tags[board]) + ":" + secret_of(board);
}

// The name a caller of board `tag` is stored under.
std::string stored_key(const std::string& name, const std::string& tag) {
    std::string key = name.substr(0, 39 - tag.size());
    key.resize(39 - tag.size(), ' ');
    return key + "@" + tag;
}

// What the caller sees first: the start-up's NUL, the clear and the title's line.
const std::string visit_start = "\0\x1b[2J\x1b[H\r\x1b[0;1;5;37;40m"s + std::string(30, ' ') +
                                "Your Daily Horoscope!\r\x1b[0m\n";
// What he sees last: the closing remark and the reset of his attributes.
const std::string visit_end = "Thanks for calling, and may your stars be kind!\r\x1b[0m\n\x1b[0m";

// The door server of the four boards.
class RloginServerTest : public rlogin_test::DoorServerTest {
  protected:
    void SetUp() override {
        std::string boards = "# the boards of this door server\n";
        for (int b = 0; b < 4; ++b) boards += credentials(b) + "\r\n";
        start_door_server(boards);
    }

    // The codes of QELMO.ERR's lines, sorted; 0 for a line of another form.
    std::vector<int> logged_codes() {
        std::vector<int> codes;
        for (const std::string& line : crlf_lines(door_.read("QELMO.ERR"))) {
            int code = 0;
            for (int c : {24, 62, 70})
                if (is_error_line(line, c))
                    code = c;
            codes.push_back(code);
        }
        std::sort(codes.begin(), codes.end());
        return codes;
    }

    // The count of the refusal tally's first line; -1 when there is no tally of its
    // fixed size.
    long refusals_counted() {
        std::string tally = door_.exists("SIDERIX.REF") ? door_.read("SIDERIX.REF") : "";
        if (tally.size() != 1024 || !tally.starts_with("Refused> "))
            return -1;
        return std::stol(tally.substr(9));
    }

    // A caller's visit through the pause, the sign menu and the closing: whether it
    // ran to the door's closing of the connection.
    static bool visit(Client& c, char sign_letter, const std::string& first_key = " ") {
        std::size_t at = c.wait_for("ANY KEY", 0, 30000);
        if (at == std::string::npos || !c.send(first_key))
            return false;
        at = c.wait_for("What is your sign? ", at, 30000);
        if (at == std::string::npos || !c.send(std::string(1, sign_letter)))
            return false;
        at = c.wait_for("ANY KEY", at, 30000);
        if (at == std::string::npos || !c.send(" "))
            return false;
        return c.wait_closed(30000);
    }
};

TEST_F(RloginServerTest, AScriptedClientsWholeVisit) {
    Client c(listener_->connect());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(startup(credentials(0), "mary caller", "ansi/9600")));
    // 0xFF is an ordinary byte, not a telnet command: 0xFF 0xFB (IAC WILL in telnet,
    // which would take the blank after it as its option) are two keys the prompt
    // passes over, and the blank ends it.
    ASSERT_TRUE(visit(c, 'G', "\xff\xfb "));
    const std::string& got = c.received();
    EXPECT_EQ(got.substr(0, visit_start.size()), visit_start);
    ASSERT_GE(got.size(), visit_end.size());
    EXPECT_EQ(got.substr(got.size() - visit_end.size()), visit_end);
    EXPECT_EQ(got.find("Use COLOR"), std::string::npos);
    EXPECT_EQ(door_.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record(stored_key("Mary Caller", "ALPHA"), 7));
    EXPECT_FALSE(door_.exists("QELMO.ERR"));
    EXPECT_TRUE(doors_gone());
}

// A caller whose terminal sends cursor and function keys, raw over rlogin: Down ends
// the first pause, Up and F1 at the menu show nothing and choose nothing before his
// G, and F5 ends the last pause.
TEST_F(RloginServerTest, AScriptedClientsVisitWithCursorAndFunctionKeys) {
    Client c(listener_->connect());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(startup(credentials(2), "mary caller", "ansi/9600")));
    std::size_t at = c.wait_for("ANY KEY", 0, 30000);
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(c.send("\x1b[B"));
    at = c.wait_for("What is your sign? ", at, 30000);
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(c.send("\x1b[A\x1bOPG"));
    at = c.wait_for("ANY KEY", at, 30000);
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(c.send("\x1b[15~"));
    ASSERT_TRUE(c.wait_closed(30000));
    const std::string& got = c.received();
    std::size_t menu_end = got.find("What is your sign? ");
    ASSERT_NE(menu_end, std::string::npos);
    EXPECT_EQ(got.find("What is your sign? ", menu_end + 1), std::string::npos);
    // After the prompt, its colour step, the echo of G alone and the line end.
    const std::string answered = "What is your sign? \x1b[0m\x1b[0;1;31;40mG\x1b[0;1;31;40m\r";
    EXPECT_EQ(got.substr(menu_end, answered.size()), answered);
    EXPECT_EQ(door_.read("SIDERIX.DAT"), store_record("Sysop Local", 0) +
                                             store_record(stored_key("Mary Caller", "GAMMA9"), 7));
    EXPECT_FALSE(door_.exists("QELMO.ERR"));
    EXPECT_TRUE(doors_gone());
}

// Synchronet's rlogin gate sends the start-up and at once the Enter its caller typed
// at the board's program list.
const std::string gate_startup = startup(credentials(1), "Mary Caller", "ansi") + "\r\0"s;
// How long a page is watched for the door going on by itself, as it did at once when
// it took the gate's Enter for the caller's key.
constexpr int gate_quiet_ms = 700;

// The gate's Enter answers no page: a new caller's title page waits for his key, and
// his visit then runs to its closing lines.
TEST_F(RloginServerTest, TheGatesEnterIsNoKeyAtANewCallersTitlePage) {
    Client c(listener_->connect());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(gate_startup));
    std::size_t at = c.wait_for("ANY KEY", 0, 30000);
    ASSERT_NE(at, std::string::npos) << c.received();
    EXPECT_EQ(c.wait_for("What is your sign? ", at, gate_quiet_ms), std::string::npos);
    ASSERT_TRUE(visit(c, 'G'));
    const std::string& got = c.received();
    EXPECT_EQ(got.substr(0, visit_start.size()), visit_start);
    ASSERT_GE(got.size(), visit_end.size());
    EXPECT_EQ(got.substr(got.size() - visit_end.size()), visit_end);
    EXPECT_EQ(door_.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record(stored_key("Mary Caller", "BETA"), 7));
    EXPECT_FALSE(door_.exists("QELMO.ERR"));
    EXPECT_TRUE(doors_gone());
}

// The gate's Enter answers no page: a returning caller's horoscope waits for his key,
// and his visit then runs to its closing lines.
TEST_F(RloginServerTest, TheGatesEnterIsNoKeyAtAReturningCallersHoroscope) {
    const std::string store =
        store_record("Sysop Local", 0) + store_record(stored_key("Mary Caller", "BETA"), 7);
    door_.write("SIDERIX.DAT", store);
    Client c(listener_->connect());
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(gate_startup));
    std::size_t at = c.wait_for("Leo (Jul 23 - Aug 22)", 0, 30000);
    ASSERT_NE(at, std::string::npos) << c.received();
    at = c.wait_for("ANY KEY", at, 30000);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(c.wait_for("Thanks for calling", at, gate_quiet_ms), std::string::npos);
    EXPECT_FALSE(c.closed_by_door());
    ASSERT_TRUE(c.send(" "));
    ASSERT_TRUE(c.wait_closed(30000));
    const std::string& got = c.received();
    EXPECT_EQ(got.substr(0, visit_start.size()), visit_start);
    EXPECT_EQ(got.find("What is your sign? "), std::string::npos);
    ASSERT_GE(got.size(), visit_end.size());
    EXPECT_EQ(got.substr(got.size() - visit_end.size()), visit_end);
    EXPECT_EQ(door_.read("SIDERIX.DAT"), store);
    EXPECT_FALSE(door_.exists("QELMO.ERR"));
    EXPECT_TRUE(doors_gone());
}

// The rlogin client of Debian's rsh-redone-client on a terminal of the test's,
// its client user name given as the board's credentials (see rlogin_user_preload).
TEST_F(RloginServerTest, TheRealRloginClientsWholeVisit) {
    const char* rlogin = "/usr/bin/rsh-redone-rlogin";
    if (::access(rlogin, X_OK) != 0)
        GTEST_SKIP() << "rsh-redone-rlogin is not installed (Debian package rsh-redone-client)";
    if (::geteuid() != 0)
        GTEST_SKIP() << "the rlogin client binds a privileged port, which needs root";
    pty_test::PtyPair terminal;
    std::string port = std::to_string(listener_->port());
    std::string user = "SIDERIX_TEST_CLIENT_USER=" + credentials(1);
    std::string preload = "LD_PRELOAD="s + SIDERIX_RLOGIN_PRELOAD;
    std::vector<std::string> words = {rlogin, "-p", port, "-l", "ann lee", "127.0.0.1"};
    std::vector<std::string> environment = {user, preload, "TERM=ansi", "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t client = child_test::start_child(
        terminal.slave(), terminal.slave(), {terminal.master()},
        [&] {
            ::execve(argv[0], argv.data(), envp.data());
            return 127;
        },
        true);
    terminal.close_slave();
    door_test::Transcript screen(terminal.master());
    std::size_t at = screen.wait_for("ANY KEY", 0, 15000);
    ASSERT_NE(at, std::string::npos) << screen.text();
    pty_test::write_all(terminal.master(), " ");
    at = screen.wait_for("What is your sign? ", at, 15000);
    ASSERT_NE(at, std::string::npos) << screen.text();
    pty_test::write_all(terminal.master(), "k");
    at = screen.wait_for("ANY KEY", at, 15000);
    ASSERT_NE(at, std::string::npos) << screen.text();
    pty_test::write_all(terminal.master(), " ");
    EXPECT_NE(screen.wait_for(visit_end, at, 15000), std::string::npos);
    // The client ends when the door closes the connection.
    int status = child_test::wait_child(client, 15000);
    EXPECT_NE(status, -1);
    screen.stop();
    EXPECT_EQ(door_.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record(stored_key("Ann Lee", "BETA"), 11));
    EXPECT_FALSE(door_.exists("QELMO.ERR"));
    EXPECT_TRUE(doors_gone());
}

// Each refused connection, all at once: what the client receives, how soon the door
// lets it go, and the error log's codes; no record is touched. Only a refusal that
// came with a board's secret (control bytes in the name) has a line in the error
// log; the others are counted in the refusal tally.
TEST_F(RloginServerTest, RefusedConnectionsGetOneLineAndAreLoggedAndBounded) {
    struct Case {
        const char* name;
        std::function<void(Client&)> client;
        std::string received;
        long at_least_ms;
        long at_most_ms;
        int code;  // 0: a stranger's, counted in the tally alone
    };
    const std::string secret = secret_of(0);
    const Case cases[] = {
        {"unknown board",
         [](Client& c) { c.send(startup("OMEGA:" + secret_of(0), "Bob", "ansi")); },
         "\0"s + refusal, 0, 4000, 0},
        {"wrong secret", [](Client& c) { c.send(startup("ALPHA:" + secret_of(1), "Bob", "ansi")); },
         "\0"s + refusal, 0, 4000, 0},
        {"the secret alone", [&](Client& c) { c.send(startup(secret, "Bob", "ansi")); },
         "\0"s + refusal, 0, 4000, 0},
        {"no leading NUL", [](Client& c) { c.send("GET / HTTP/1.0\r\n\r\n"); }, refusal, 0, 4000,
         0},
        {"over-long client user name", [](Client& c) { c.send("\0"s + std::string(5000, 'x')); },
         refusal, 0, 4000, 0},
        {"over-long server user name",
         [](Client& c) { c.send("\0"s + credentials(0) + "\0"s + std::string(65, 'n')); }, refusal,
         0, 4000, 0},
        {"control bytes in the name",
         [](Client& c) { c.send(startup(credentials(0), "Bob\x1b[2J", "ansi")); }, "\0"s + refusal,
         0, 4000, 70},
        {"missing NULs", [](Client& c) { c.send("\0"s + credentials(0) + "\0Bob\0ansi/2400"s); },
         refusal, 2900, 10000, 0},
        {"a start-up a byte at a time, too slowly",
         [](Client& c) {
             std::string bytes = startup(credentials(0), "Bob", "ansi");
             for (char b : bytes) {
                 if (!c.send(std::string(1, b)))
                     return;
                 std::this_thread::sleep_for(std::chrono::milliseconds(300));
             }
         },
         refusal, 2900, 10000, 0},
        {"nothing at all", [](Client&) {}, refusal, 2900, 10000, 0},
        {"hang-up during the start-up",
         [](Client& c) {
             c.send("\0ALPHA:s3cr"s);
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             c.close();
         },
         "", 0, 4000, 0},
        {"reset during the start-up",
         [](Client& c) {
             c.send("\0"s + credentials(0) + "\0Bo"s);
             std::this_thread::sleep_for(std::chrono::milliseconds(200));
             c.reset();
         },
         "", 0, 4000, 0},
    };
    struct Result {
        std::string received;
        long closed_after_ms = -1;  // -1: not closed by the door within the wait
    };
    std::vector<Result> results(std::size(cases));
    std::vector<std::thread> clients;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        clients.emplace_back([&, i] {
            Clock::time_point start = Clock::now();
            Client c(listener_->connect());
            if (!c.connected())
                return;
            std::thread sender([&] { cases[i].client(c); });
            sender.join();
            if (c.connected() && c.wait_closed(15000))
                results[i].closed_after_ms = milliseconds_since(start);
            results[i].received = c.received();
        });
    }
    for (std::thread& t : clients) t.join();

    std::vector<int> expected_codes;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(results[i].received, cases[i].received);
        if (!cases[i].received.empty()) {
            EXPECT_GE(results[i].closed_after_ms, cases[i].at_least_ms);
            EXPECT_LE(results[i].closed_after_ms, cases[i].at_most_ms);
        }
        if (cases[i].code != 0)
            expected_codes.push_back(cases[i].code);
    }
    EXPECT_TRUE(doors_gone());
    std::sort(expected_codes.begin(), expected_codes.end());
    EXPECT_EQ(logged_codes(), expected_codes);
    EXPECT_EQ(refusals_counted(), static_cast<long>(std::size(cases) - expected_codes.size()));
    EXPECT_FALSE(door_.exists("SIDERIX.DAT"));
    // Nothing of the secret in the door's directory beyond its board file.
    EXPECT_EQ(door_.read("QELMO.ERR").find("s3cret"), std::string::npos);
}

// The board file's mode, a table through the listener: a file that neither group
// nor others may write and others may not read lets every board's caller in; any
// other refuses every board, with the one line, a count in the refusal tally (no
// board's secret can be believed, so none is the board's) and the door's failure
// line (on the listener's standard error) naming the caller's address (PORT stands
// for his port), the file, its mode and what is wanted.
TEST_F(RloginServerTest, ABoardFileOthersMayReadOrChangeRefusesEveryBoard) {
    struct Case {
        mode_t mode;
        bool lets_in;
    };
    const Case cases[] = {{0600, true},  {0640, true},  {0400, true},
                          {0644, false}, {0660, false}, {0602, false}};
    const std::string board_file =
        std::filesystem::canonical(door_.path()).string() + "/SIDERIX.BRD";
    std::vector<std::string> expected_failures;
    long expected_refusals = 0;
    for (const Case& k : cases) {
        char octal[8];
        std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(k.mode));
        ASSERT_EQ(::chmod(board_file.c_str(), k.mode), 0);
        for (int board : {0, 3}) {
            SCOPED_TRACE(std::string(octal) + " " + tags[board]);
            Client c(listener_->connect());
            ASSERT_TRUE(c.connected());
            ASSERT_TRUE(c.send(startup(credentials(board),
                                       "mode " + std::string(octal) + " " + tags[board], "ansi")));
            if (k.lets_in) {
                EXPECT_TRUE(visit(c, 'C'));
                EXPECT_EQ(c.received().substr(0, visit_start.size()), visit_start);
                continue;
            }
            EXPECT_TRUE(c.wait_closed(10000));
            EXPECT_EQ(c.received(), "\0"s + refusal);
            // The door writes its failure line as it ends, after the connection is
            // closed: the next door waits for it, so that the log keeps their order.
            EXPECT_TRUE(doors_gone());
            ++expected_refusals;
            expected_failures.push_back(
                "siderix: node 1: error 70: refused rlogin connection "
                "from 127.0.0.1 port PORT: will not use board file " +
                board_file + ": its mode " + octal +
                " is too open, wanted no write by group or others and "
                "no read by others (chmod 600 or 640)");
        }
    }
    EXPECT_TRUE(doors_gone());
    EXPECT_FALSE(door_.exists("QELMO.ERR"));
    EXPECT_EQ(refusals_counted(), expected_refusals);
    std::vector<std::string> failures;
    std::istringstream listener_log(rlogin_test::file_text(logs_.path_of("listener.log")));
    for (std::string line; std::getline(listener_log, line);) {
        std::size_t port = line.find(" port ");
        std::size_t colon = port == std::string::npos ? port : line.find(':', port);
        if (colon != std::string::npos)
            line.replace(port + 6, colon - port - 6, "PORT");
        if (line.starts_with("siderix: "))
            failures.push_back(line);
    }
    EXPECT_EQ(failures, expected_failures);
}

// 200 callers, 50 of each of 4 boards, all at once through the listener; the same
// 50 names at every board. Every caller waits at the title's pause prompt until
// all 200 doors are there, so that all run at once; then each chooses a sign. Every
// one is stored once under his name and board with his code, and no door is left.
TEST_F(RloginServerTest, TwoHundredCallersOfFourBoardsAtOnce) {
    constexpr int callers = 200;
    std::atomic<int> at_title{0};
    std::atomic<bool> go_on{false};
    std::atomic<int> visits_completed{0};
    std::atomic<int> connect_failures{0};
    Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int i = 0; i < callers; ++i) {
        threads.emplace_back([&, i] {
            Client c(listener_->connect());
            if (!c.connected()) {
                ++connect_failures;
                ++at_title;
                return;
            }
            std::string name = "caller " + std::to_string(i / 4);
            bool started = c.send(startup(credentials(i % 4), name, "ansi")) &&
                           c.wait_for("ANY KEY", 0, 30000) != std::string::npos;
            ++at_title;
            Clock::time_point until = Clock::now() + std::chrono::seconds(40);
            while (!go_on && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (started && visit(c, static_cast<char>('A' + i % 12)))
                ++visits_completed;
        });
    }
    Clock::time_point until = Clock::now() + std::chrono::seconds(40);
    while (at_title < callers && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::vector<pid_t> doors = rlogin_test::processes_in(door_command(), door_.path());
    long doors_kib = rlogin_test::pss_kib(doors);
    go_on = true;
    for (std::thread& t : threads) t.join();
    long took_ms = milliseconds_since(start);
    bool gone = doors_gone(20000);

    std::map<std::string, int> expected;
    for (int i = 0; i < callers; ++i)
        expected[stored_key("Caller " + std::to_string(i / 4), tags[i % 4])] = 1 + i % 12;
    std::string store = door_.read("SIDERIX.DAT");
    std::map<std::string, int> found;
    int records = 0, duplicates = 0;
    for (std::size_t at = 43; at + 43 <= store.size(); at += 43, ++records) {
        std::string name = store.substr(at, 40);
        if (found.count(name) != 0)
            ++duplicates;
        found[name] = static_cast<unsigned char>(store[at + 40]);
    }
    std::printf(
        "%d callers of 4 boards: %zu doors at once at the title (%ld MiB in all), %d visits "
        "completed, %d connections failed, %d records (%d twice), %zu doors left, %ld ms\n",
        callers, doors.size(), doors_kib / 1024, visits_completed.load(), connect_failures.load(),
        records, duplicates, rlogin_test::processes_in(door_command(), door_.path()).size(),
        took_ms);
    EXPECT_EQ(doors.size(), static_cast<std::size_t>(callers));
    EXPECT_EQ(visits_completed, callers);
    EXPECT_EQ(connect_failures, 0);
    EXPECT_EQ(store.size(), 43u * (callers + 1));
    EXPECT_EQ(store.substr(0, 43), store_record("Sysop Local", 0));
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(found, expected);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(door_.exists("QELMO.ERR"));
    EXPECT_LT(took_ms, 60000);
}

// The system log's lines, read from a socket of the test's that stands for /dev/log
// in a mount namespace of the door's own (a tmpfs over /dev holding only null and
// log), since the machine may have no syslog: a refusal names the peer's address
// and port and never the secret; a caller let in is logged too.
TEST(RloginSystemLogTest, RefusalsAndCallersAreLoggedWithThePeerNeverWithTheSecret) {
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "a mount namespace of the door's own needs root and unshare";
    struct Case {
        std::string credentials;
        std::string priority;  // "<facility * 8 + severity>": auth, warning or information
        std::string message;   // after "siderix[pid]: "; PORT stands for the caller's port
    };
    const Case cases[] = {
        {"ALPHA:" + secret_of(1), "<36>",
         "refused rlogin connection from 127.0.0.1 port PORT: wrong secret for board ALPHA"},
        {credentials(0), "<38>", "rlogin caller \"Ann\" of board ALPHA from 127.0.0.1 port PORT"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.message);
        DoorDirectory door;
        door.write("SIDERIX.CFG", door_test::board_config("UNUSED.DEF", "RLOGIN:0"));
        door.write_private("SIDERIX.BRD", credentials(0) + "\r\n");
        DoorDirectory devices;  // only a mount point: nothing is ever written there
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::string log_path = door.path_of("log.sock");
        log_path.copy(address.sun_path, sizeof address.sun_path - 1);
        int log = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::bind(log, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

        socket_test::Connection c(socket_test::Transport::tcp_loopback);
        ASSERT_GE(c.door(), 0);
        sockaddr_in caller{};
        socklen_t size = sizeof caller;
        ::getsockname(c.caller(), reinterpret_cast<sockaddr*>(&caller), &size);
        std::string old_dev = devices.path();
        std::string door_words;
        for (const std::string& word : door_command({"1"})) door_words += " " + word;
        std::string script = "mount --make-rprivate / && mount --rbind /dev " + old_dev +
                             " && mount -t tmpfs tmpfs /dev && touch /dev/null && mount --bind " +
                             old_dev + "/null /dev/null && ln -s " + log_path +
                             " /dev/log && exec" + door_words;
        std::vector<std::string> words = {"/usr/bin/unshare", "--mount", "/bin/sh", "-c", script};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        const char* where = door.path().c_str();
        pid_t pid = child_test::start_child(c.door(), c.door(), {c.caller(), log}, [&] {
            if (::chdir(where) != 0)
                return 126;
            ::execv(argv[0], argv.data());
            return 127;
        });
        Client client(::dup(c.caller()));
        c.close_caller();
        client.send(startup(k.credentials, "Ann", "ansi"));
        client.wait_for_bytes(1);
        client.close();
        EXPECT_NE(child_test::wait_child(pid, 15000), -1);

        std::string expected = k.message;
        expected.replace(expected.find("PORT"), 4, std::to_string(ntohs(caller.sin_port)));
        expected = "siderix[" + std::to_string(pid) + "]: " + expected;
        pollfd p{log, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 5000), 1);
        char line[2048];
        ssize_t n = ::recv(log, line, sizeof line, 0);
        ASSERT_GT(n, 0);
        std::string logged(line, static_cast<std::size_t>(n));
        EXPECT_TRUE(logged.starts_with(k.priority)) << logged;
        EXPECT_TRUE(logged.ends_with(expected)) << logged << "\n" << expected;
        EXPECT_EQ(logged.find("s3cret"), std::string::npos);
        ::close(log);
    }
}

}  // namespace
