// The door server against what a stranger on the network, or a board's caller
// with a program instead of a terminal, may send it: the real program behind a
// listener that exists (systemd-socket-activate in inetd mode). Thousands of
// refused connections leave the door's files as they were but for the refusal
// tally's fixed size; a flood of keys costs a door little time and output and the
// caller still gets his visit; names that differ only in letter case or blanks
// share a record, any other two do not.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_harness.h"
#include "tests/support/door_server_fixture.h"
#include "tests/support/private_syslog.h"
#include "tests/support/rlogin_listener.h"

namespace {

using namespace std::string_literals;
using rlogin_test::Client;
using rlogin_test::door_command;
using rlogin_test::Listener;
using rlogin_test::startup;
using Clock = std::chrono::steady_clock;

const std::string alpha = "ALPHA:s3cret-of-board-alpha-0123456789";
const std::string beta = "BETA:s3cret-of-board-beta-0123456789";

// The bytes of every file in `directory` together.
long long bytes_in(const std::string& directory) {
    long long total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        if (entry.is_regular_file())
            total += static_cast<long long>(entry.file_size());
    return total;
}

// The lines of `text` that hold `words`.
int lines_holding(const std::string& text, const std::string& words) {
    std::istringstream in(text);
    int count = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find(words) != std::string::npos)
            ++count;
    return count;
}

// The CPU seconds (user and system) process `pid` has used so far; -1 when gone.
double cpu_seconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t end = stat.rfind(')');
    if (end == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(end + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stoll(field);
        if (i == 15)
            stime = std::stoll(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Whether `text` is `shape` with each '9' of it any digit: a date and time as
// "99-99-9999/99:99:99".
bool shaped(const std::string& text, const std::string& shape) {
    if (text.size() != shape.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (shape[i] == '9' ? text[i] < '0' || text[i] > '9' : text[i] != shape[i])
            return false;
    return true;
}

// Whether `text` is "127.0.0.1 port N: " and one of the refusals' reasons, then
// blanks only.
bool address_and_reason(const std::string& text) {
    const std::string from = "127.0.0.1 port ";
    if (!text.starts_with(from))
        return false;
    std::size_t digits_end = text.find_first_not_of("0123456789", from.size());
    if (digits_end == from.size() || digits_end == std::string::npos ||
        text.compare(digits_end, 2, ": ") != 0)
        return false;
    std::string reason = text.substr(digits_end + 2);
    reason.erase(reason.find_last_not_of(' ') + 1);
    return reason == "no rlogin start-up" || reason == "wrong secret for board ALPHA" ||
           reason == "unknown board \"OMEGA\"";
}

// The door server of the boards ALPHA and BETA, its doors writing to a system log
// of the test's own where a mount namespace can be made.
class RloginStrangersTest : public rlogin_test::DoorServerTest {
  protected:
    void SetUp() override {
        std::function<bool()> in_child;
        if (syslog_.usable())
            in_child = syslog_.in_child();
        start_door_server(alpha + "\r\n" + beta + "\r\n", in_child);
    }

    syslog_test::PrivateSyslog syslog_;
};

// 2,000 refused connections of four kinds from eight clients at once (200 under an
// emulator): bytes that are no start-up, an HTTP request, a board's tag with
// another's secret, a tag no board has. The door's files grow by no more than the
// tally's 1,024 bytes, while every refusal is told with its reason on the
// listener's standard error and, where the test can give the doors a system log
// of its own, with its reason and address there; the tally names the latest with
// their addresses.
TEST_F(RloginStrangersTest, ThousandsOfRefusalsGrowTheDoorsFilesByTheTallyAtMost) {
    struct Kind {
        std::string bytes;
        std::string reason;
    };
    const Kind kinds[] = {
        {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03garbage"s, "no rlogin start-up"},
        {"GET / HTTP/1.1\r\nHost: doors.example.org\r\n\r\n", "no rlogin start-up"},
        {startup("ALPHA:" + beta.substr(5), "Bob", "ansi"), "wrong secret for board ALPHA"},
        {startup("OMEGA:" + alpha.substr(6), "Bob", "ansi"), "unknown board \"OMEGA\""},
    };
    // Under an emulator, where each door starts a hundred times slower, 200.
    const int connections = door_test::launcher_words().empty() ? 2000 : 200;
    constexpr int clients = 8;
    long long before = bytes_in(door_.path());
    std::atomic<int> next{0};
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    // The system log's entries taken as they come, so that no door waits for room.
    std::atomic<bool> clients_done{false};
    std::vector<std::string> logged;
    std::thread collector([&] {
        if (!syslog_.usable())
            return;
        for (bool last = false; !last;) {
            last = clients_done;
            for (std::string& entry : syslog_.entries(100, 100)) logged.push_back(std::move(entry));
        }
    });
    Clock::time_point start = Clock::now();
    for (int t = 0; t < clients; ++t)
        threads.emplace_back([&] {
            for (int i = next++; i < connections; i = next++) {
                Client c(listener_->connect());
                if (c.send(kinds[i % 4].bytes) && c.wait_closed(10000) &&
                    c.received().ends_with("This door server does not know your board.\r\n"))
                    ++refused;
            }
        });
    for (std::thread& t : threads) t.join();
    bool gone = doors_gone(20000);
    clients_done = true;
    collector.join();
    ASSERT_TRUE(gone);
    long long after = bytes_in(door_.path());
    std::printf("%d refused connections in %lld ms: the door's files grew by %lld bytes\n",
                connections, static_cast<long long>(door_test::milliseconds_since(start)),
                after - before);
    EXPECT_EQ(refused, connections);
    EXPECT_LE(after - before, 1024);
    EXPECT_FALSE(door_.exists("QELMO.ERR"));
    EXPECT_FALSE(door_.exists("SIDERIX.LOG"));

    std::string told = rlogin_test::file_text(logs_.path_of("listener.log"));
    EXPECT_EQ(lines_holding(told, "no rlogin start-up"), connections / 2);
    EXPECT_EQ(lines_holding(told, "wrong secret for board ALPHA"), connections / 4);
    EXPECT_EQ(lines_holding(told, "unknown board \"OMEGA\""), connections / 4);
    EXPECT_EQ(told.find("s3cret"), std::string::npos);
    if (syslog_.usable()) {
        std::string entries;
        for (const std::string& entry : logged) entries += entry + "\n";
        std::istringstream lines(entries);
        int matched = 0;
        const std::string refused = "]: refused rlogin connection from ";
        for (std::string line; std::getline(lines, line);) {
            std::size_t at = line.find(refused);
            if (at != std::string::npos && line.find("siderix[") != std::string::npos &&
                line.find_last_not_of("0123456789", at - 1) == line.find("siderix[") + 7 &&
                address_and_reason(line.substr(at + refused.size())) && !line.ends_with(" "))
                ++matched;
        }
        EXPECT_EQ(matched, connections);
        EXPECT_EQ(entries.find("s3cret"), std::string::npos);
    } else {
        std::printf("no system log of the test's own: %s\n", syslog_.why_not().c_str());
    }

    // The tally: its count, then the latest refusals, newest first, each with its
    // date and time, address and reason, every line blank-filled to 126 bytes.
    std::string tally = door_.read("SIDERIX.REF");
    ASSERT_EQ(tally.size(), 1024u);
    std::vector<std::string> lines = door_test::crlf_lines(tally);
    ASSERT_EQ(lines.size(), 8u);
    const std::string count = "Refused> " + std::to_string(connections) + "  Since> ";
    const std::string stamp = "99-99-9999/99:99:99";
    EXPECT_TRUE(lines[0].starts_with(count) &&
                shaped(lines[0].substr(count.size(), stamp.size()), stamp) &&
                lines[0].find_first_not_of(' ', count.size() + stamp.size()) == std::string::npos)
        << lines[0];
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].size(), 126u);
        EXPECT_TRUE(shaped(lines[i].substr(0, stamp.size() + 2), stamp + "  ") &&
                    address_and_reason(lines[i].substr(stamp.size() + 2)))
            << lines[i];
    }
    EXPECT_EQ(tally.find("s3cret"), std::string::npos);
}

// A board's caller whose program sends a key the sign menu does not list as fast
// as the connection takes it, for seconds on end, while it reads all that comes
// back: the door takes the keys a caller could type and drops the rest, leaving
// the line unread between its answers, so the flood costs it a small part of a
// core (under the quarter the service units grant a door) and a few screens of
// output, and the caller's next key still chooses his sign.
TEST_F(RloginStrangersTest, AFloodOfKeysCostsTheDoorLittleAndTheVisitGoesOn) {
    // Under an emulator, which runs the door a few dozen times slower, a shorter flood.
    const auto flood_time = std::chrono::seconds(door_test::launcher_words().empty() ? 3 : 1);
    Client c(listener_->connect());
    ASSERT_TRUE(c.send(startup(alpha, "Fast Fingers", "ansi")));
    std::size_t at = c.wait_for("ANY KEY", 0, 30000);
    ASSERT_NE(at, std::string::npos);
    ASSERT_TRUE(c.send(" "));
    at = c.wait_for("What is your sign? ", at, 30000);
    ASSERT_NE(at, std::string::npos);
    std::vector<pid_t> doors = rlogin_test::processes_in(door_command(), door_.path());
    ASSERT_EQ(doors.size(), 1u);
    double cpu_before = cpu_seconds(doors[0]);

    // Read apart from the Client, keeping a count and the tail only.
    std::atomic<bool> sent{false};
    std::atomic<long long> flood_bytes{0};
    std::thread sender([&] {
        const std::string keys(65536, 'M');
        Clock::time_point until = Clock::now() + flood_time;
        bool failed = false;
        while (Clock::now() < until) {
            pollfd p{c.fd(), POLLOUT, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            ssize_t n = ::send(c.fd(), keys.data(), keys.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                failed = true;
                break;
            }
            if (n > 0)
                flood_bytes += n;
        }
        sent = !failed;
    });
    Clock::time_point start = Clock::now();
    long long bytes_out = 0;
    std::string tail;
    Clock::time_point last_byte = Clock::now();
    // Until the door has been quiet for 1.5 s, its input all sent.
    while (Clock::now() - last_byte < std::chrono::milliseconds(1500) &&
           Clock::now() - start < std::chrono::seconds(120)) {
        pollfd p{c.fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char chunk[65536];
        ssize_t n = ::recv(c.fd(), chunk, sizeof chunk, 0);
        if (n <= 0)
            break;
        bytes_out += n;
        tail.append(chunk, static_cast<std::size_t>(n));
        if (tail.size() > 65536)
            tail.erase(0, tail.size() - 65536);
        last_byte = Clock::now();
    }
    sender.join();
    double seconds = std::chrono::duration<double>(last_byte - start).count();
    double cpu = cpu_seconds(doors[0]) - cpu_before;
    std::printf(
        "a flood of %lld keys at the menu: the door used %.2f s of CPU time and sent %lld "
        "bytes in %.2f s\n",
        flood_bytes.load(), cpu, bytes_out, seconds);
    ASSERT_TRUE(sent);
    EXPECT_GT(flood_bytes.load(), 0);
    EXPECT_GE(cpu, 0.0);
    // Under an emulator each byte costs the door dozens of times more: less than
    // 70 % of a core there, where reading the flood as it comes takes all of one.
    EXPECT_LT(cpu, (door_test::launcher_words().empty() ? 0.25 : 0.7) * seconds);
    // A screen for each answer the allowance gives: its burst, then its rate while the
    // flood lasted; a menu's redraw is under 3,000 bytes.
    EXPECT_LT(bytes_out, static_cast<long long>((32 + 20 * seconds + 2) * 3000));
    EXPECT_TRUE(tail.ends_with("What is your sign? \x1b[0m\x1b[0;1;31;40m"))
        << tail.substr(tail.size() > 200 ? tail.size() - 200 : 0);

    // The caller's own keys now: C for his sign, the pause, the closing.
    std::size_t mark = c.received().size();
    ASSERT_TRUE(c.send("C"));
    at = c.wait_for("ANY KEY", mark, 30000);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(c.received().substr(mark, 3), "C\x1b[");
    ASSERT_TRUE(c.send(" "));
    EXPECT_TRUE(c.wait_closed(30000));
    std::string store = door_.read("SIDERIX.DAT");
    ASSERT_EQ(store.size(), 86u);
    EXPECT_EQ(store.substr(43),
              door_test::store_record("Fast Fingers" + std::string(22, ' ') + "@ALPHA", 3));
    EXPECT_FALSE(door_.exists("QELMO.ERR"));
}

// A visit as `name` of the board of `credentials`: whether the sign menu was shown
// (a new caller; a returning one sees his stored sign's horoscope at once), with
// `sign_letter` chosen there, and the visit ran to its closing.
bool menu_shown(const Listener& listener, const std::string& credentials, const std::string& name,
                char sign_letter, bool& completed) {
    Client c(listener.connect());
    completed = false;
    if (!c.send(startup(credentials, name, "ansi")))
        return false;
    std::size_t at = c.wait_for("ANY KEY", 0, 30000);
    if (at == std::string::npos || !c.send(" "))
        return false;
    at = c.wait_for("What is your sign? ", at, 30000);
    if (at == std::string::npos) {
        completed = c.closed_by_door();
        return false;
    }
    if (!c.send(std::string(1, sign_letter)))
        return true;
    at = c.wait_for("ANY KEY", at, 30000);
    completed = at != std::string::npos && c.send(" ") && c.wait_closed(30000);
    return true;
}

// Which names share a record: those that differ only in letter case and in blanks
// around and between their words; no two others, however long, and nothing across
// boards. Each visit in turn, a new caller seeing the sign menu and choosing.
TEST_F(RloginStrangersTest, OnlyNamesAlikeButForCaseAndBlanksShareARecord) {
    const std::string long_name = "Ann Montmorency-Featherstonehaugh-Smythe I";
    const std::string longer_name = "Ann Montmorency-Featherstonehaugh-Smith III";
    ASSERT_EQ(long_name.size(), 42u);
    ASSERT_EQ(longer_name.size(), 43u);
    struct Visit {
        std::string credentials;
        std::string name;
        bool new_caller;
    };
    const Visit visits[] = {
        {alpha, "John Smith", true},
        {alpha, "JOHN SMITH", false},
        {alpha, "john smith ", false},
        {alpha, "  John   Smith", false},
        {alpha, "John Smith  Evil Twin", true},
        {alpha, "John Smith Evil Twin", false},
        {beta, "John Smith", true},
        {alpha, long_name, true},
        {alpha, longer_name, true},
        {alpha, long_name, false},
        {alpha, longer_name, false},
    };
    int new_callers = 0;
    for (const Visit& v : visits) {
        SCOPED_TRACE(v.name + " of " + v.credentials.substr(0, v.credentials.find(':')));
        bool completed = false;
        EXPECT_EQ(menu_shown(*listener_, v.credentials, v.name, 'D', completed), v.new_caller);
        EXPECT_TRUE(completed);
        new_callers += v.new_caller ? 1 : 0;
        EXPECT_TRUE(doors_gone(20000));
    }
    std::string store = door_.read("SIDERIX.DAT");
    ASSERT_EQ(store.size(), 43u * static_cast<std::size_t>(1 + new_callers));
    auto key = [](const std::string& name, const std::string& tag) {
        return name + std::string(39 - tag.size() - name.size(), ' ') + "@" + tag;
    };
    EXPECT_EQ(store.substr(43, 43), door_test::store_record(key("John Smith", "ALPHA"), 4));
    EXPECT_EQ(store.substr(86, 43),
              door_test::store_record(key("John Smith Evil Twin", "ALPHA"), 4));
    EXPECT_EQ(store.substr(129, 43), door_test::store_record(key("John Smith", "BETA"), 4));
    // The two long names: each its own field, the front of the name kept, then two
    // blanks and the hash.
    std::string first = store.substr(172, 40), second = store.substr(215, 40);
    EXPECT_NE(first, second);
    for (const std::string& field : {first, second}) {
        EXPECT_TRUE(field.starts_with("Ann Montmorency-  ")) << field;
        EXPECT_TRUE(field.ends_with("@ALPHA")) << field;
    }
    EXPECT_FALSE(door_.exists("QELMO.ERR"));
}

}  // namespace
