// The door server over TLS end to end on the loopback address, as README sets it
// up: a caller of a board connects to the board's stunnel (client mode, from the
// shipped siderix-stunnel-board.conf), which connects through a recorder that
// keeps every byte to the server's stunnel in inetd mode (from the shipped
// siderix-stunnel-server.conf), started per connection by systemd-socket-activate,
// which starts the door with RLOGIN:0 behind it. Keys and certificates are made at
// each run with README's openssl commands in the test's own directory. The door's
// and the server stunnel's syslog lines reach a socket of the test's (a private
// mount namespace), so the tests see whether a door ran and whom it logged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/byte_recorder.h"
#include "tests/support/child_process.h"
#include "tests/support/door_harness.h"
#include "tests/support/private_syslog.h"
#include "tests/support/rlogin_listener.h"

namespace {

using namespace std::string_literals;
using door_test::DoorDirectory;
using door_test::store_record;
using recorder_test::ByteRecorder;
using recorder_test::Recording;
using rlogin_test::Client;
using rlogin_test::Listener;
using rlogin_test::startup;
using Clock = std::chrono::steady_clock;

const char* const stunnel = "/usr/bin/stunnel4";
const char* const openssl = "/usr/bin/openssl";
const std::string refusal = "This door server does not know your board.\r\n";
const std::string alpha_secret = "3f0c9a1e5b7d24c8e6a0f19b2d4c7e85";
const std::string beta_secret = "9e1d2c3b4a5f60718293a4b5c6d7e8f9";
const std::string gamma_secret = "c0ffee00c0ffee00c0ffee00";
// Two boards with certificates and one without.
const std::string board_file = "ALPHA:" + alpha_secret + " certificate\r\nBETA:" + beta_secret +
                               " certificate\r\nGAMMA:" + gamma_secret + "\r\n";
// Keys the caller types at the sign prompt one at a time, none of them a sign, so
// that each is asked again; in clear they would cross the wire as these bytes.
const std::string typed_keys = "90817263";

// What the caller sees first: the start-up's NUL, the clear and the title's line.
const std::string visit_start = "\0\x1b[2J\x1b[H\r\x1b[0;1;5;37;40m"s + std::string(30, ' ') +
                                "Your Daily Horoscope!\r\x1b[0m\n";

// The words that start a door with `arguments`: the emulator's of a cross build,
// then the door's path.
std::vector<std::string> door_command(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> words = door_test::launcher_words();
    words.push_back(SIDERIX_BINARY);
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// A connection to `port` on the loopback address, or -1.
int connect_loopback(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// The name a caller of board `tag` is stored under.
std::string stored_key(const std::string& name, const std::string& tag) {
    std::string key = name.substr(0, 39 - tag.size());
    key.resize(39 - tag.size(), ' ');
    return key + "@" + tag;
}

std::string joined(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
    return text;
}

// `text` with `from` replaced by `to` where it first stands; a failure of the test
// when it is not there, since the shipped example then lacks a line README names.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "the example has no \"" << from << "\"";
        return text;
    }
    return text.replace(at, from.size(), to);
}

std::string example(const std::string& name) {
    return rlogin_test::file_text(std::string(SIDERIX_SOURCE_DIR) + "/doc/examples/" + name);
}

// Run `words` in `directory` to its end, its output appended to `log`; whether it
// ended with status 0.
bool run(const std::vector<std::string>& words, const std::string& directory,
         const std::string& log) {
    std::vector<std::string> copy = words;
    std::vector<char*> argv;
    for (std::string& w : copy) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        int null_fd = ::open("/dev/null", O_RDONLY);
        ::dup2(null_fd, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
        if (::chdir(directory.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A self-signed certificate and its key as README makes them: `stem`.pem and
// `stem`.key in `directory`, for `subject`, with `host` as its DNS name when given.
bool make_certificate(const std::string& directory, const std::string& stem,
                      const std::string& subject, const std::string& host = "") {
    std::vector<std::string> words = {
        openssl,  "req",   "-x509", "-newkey", "ec",   "-pkeyopt", "ec_paramgen_curve:P-256",
        "-nodes", "-days", "3650",  "-subj",   subject};
    if (!host.empty())
        words.insert(words.end(), {"-addext", "subjectAltName=DNS:" + host});
    words.insert(words.end(), {"-keyout", stem + ".key", "-out", stem + ".pem"});
    return run(words, directory, directory + "/openssl.log");
}

// The board's stunnel, from the shipped example: on a free loopback port, to
// `server_port`, trusting the server certificate in `keys`/server.pem and showing
// `keys`/`certificate`.pem when `certificate` is given. Stopped when destroyed.
class BoardTunnel {
  public:
    BoardTunnel(const DoorDirectory& keys, const std::string& certificate, int server_port) {
        for (int attempt = 0; attempt < 10 && port_ < 0; ++attempt) {
            int port = rlogin_test::free_loopback_port();
            std::string text = example("siderix-stunnel-board.conf");
            text = replaced(text, "accept = 127.0.0.1:4513",
                            "accept = 127.0.0.1:" + std::to_string(port));
            text = replaced(text, "connect = doors.example.org:4513",
                            "connect = 127.0.0.1:" + std::to_string(server_port));
            text = replaced(text, "/etc/stunnel/siderix-server.pem", keys.path_of("server.pem"));
            if (!certificate.empty()) {
                text = replaced(text, ";cert = /etc/stunnel/siderix-board.pem",
                                "cert = " + keys.path_of(certificate + ".pem"));
                text = replaced(text, ";key = /etc/stunnel/siderix-board.key",
                                "key = " + keys.path_of(certificate + ".key"));
            }
            // Its lines in its own log only, not in the machine's.
            own_.write("board.conf", "syslog = no\n" + text);
            if (start())
                port_ = port;
            else
                stop();
        }
    }
    ~BoardTunnel() { stop(); }
    BoardTunnel(const BoardTunnel&) = delete;
    BoardTunnel& operator=(const BoardTunnel&) = delete;

    int port() const { return port_; }
    std::string log() const { return own_.read("board.log"); }

  private:
    // Whether it came up listening.
    bool start() {
        std::string conf = own_.path_of("board.conf");
        std::string log = own_.path_of("board.log");
        own_.write("board.log", "");
        pid_ = ::fork();
        if (pid_ == 0) {
            int out = ::open(log.c_str(), O_WRONLY | O_APPEND);
            int null_fd = ::open("/dev/null", O_RDONLY);
            ::dup2(null_fd, STDIN_FILENO);
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
            ::close_range(STDERR_FILENO + 1, ~0U, 0);
            if (::chdir(own_.path().c_str()) != 0)
                ::_exit(126);
            ::execl(stunnel, stunnel, conf.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return rlogin_test::logs_ready(pid_, log, "Configuration successful",
                                       std::chrono::seconds(20));
    }
    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        if (child_test::wait_child(pid_, 5000) == -1)
            ADD_FAILURE() << "the board's stunnel did not end on SIGTERM";
        pid_ = -1;
    }

    DoorDirectory own_;
    pid_t pid_ = -1;
    int port_ = -1;
};

// The server's stunnel configuration from the shipped example, for the door in
// `door`: board certificates pinned in `keys`/boards.pem, and with `lenient` boards
// without a certificate let in too. Its info lines say when it starts a door.
std::string server_conf(const DoorDirectory& keys, const DoorDirectory& door, bool lenient) {
    std::string text = example("siderix-stunnel-server.conf");
    text = replaced(text, "/var/lib/siderix", door.path());
    text = replaced(text, "/usr/bin/siderix 1", joined(door_command({"1"})));
    text = replaced(text, ";verifyPeer = yes", "verifyPeer = yes");
    text = replaced(text, ";CAfile = /etc/siderix/boards.pem",
                    "CAfile = " + keys.path_of("boards.pem"));
    if (lenient)
        text = replaced(text, ";requireCert = no", "requireCert = no");
    return text + "debug = info\n";
}

// The server stunnel's line that it started a door.
const std::string door_started = "Local mode child started";

class StunnelChainTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* program : {stunnel, openssl, rlogin_test::socket_activate})
            if (::access(program, X_OK) != 0)
                GTEST_SKIP() << program
                             << " is not installed (Debian packages stunnel4, openssl, systemd)";
        if (!syslog_.usable())
            GTEST_SKIP() << "the door's log cannot be read here: " << syslog_.why_not();
        // Read as the entries come: a datagram socket holds only a few, and a writer
        // (stunnel logs much at level info) would wait on it.
        collector_ = std::thread([this] {
            while (!stop_collecting_) {
                std::vector<std::string> got = syslog_.entries(50, 50);
                std::lock_guard<std::mutex> hold(collected_mutex_);
                collected_.insert(collected_.end(), got.begin(), got.end());
            }
        });
        // README's certificates: the server's, two boards' that the server pins, and
        // one that a board made itself with ALPHA's name, which nobody pinned.
        ASSERT_TRUE(
            make_certificate(keys_.path(), "server", "/CN=doors.example.org", "doors.example.org"))
            << keys_.read("openssl.log");
        ASSERT_TRUE(make_certificate(keys_.path(), "alpha", "/CN=ALPHA"));
        ASSERT_TRUE(make_certificate(keys_.path(), "beta", "/CN=BETA"));
        ASSERT_TRUE(make_certificate(keys_.path(), "forged", "/CN=ALPHA"));
        keys_.write("boards.pem", keys_.read("alpha.pem") + keys_.read("beta.pem"));
        ASSERT_TRUE(make_certificate(impostor_.path(), "server", "/CN=doors.example.org",
                                     "doors.example.org"));
    }

    // A door directory with the door server's configuration and board file.
    static void set_up_door(const DoorDirectory& door) {
        door.write("SIDERIX.CFG", door_test::board_config("UNUSED.DEF", "RLOGIN:0"));
        door.write_private("SIDERIX.BRD", board_file);
    }

    // The server's stunnel behind systemd-socket-activate, in `where` (the
    // directory of its certificate and key), for the door in `door`, started as
    // siderix-tls.inetd starts it and with the connection on standard error too, as
    // inetd gives it: a byte that stunnel or the door wrote there would break the
    // TLS or reach the caller.
    std::unique_ptr<Listener> server(const DoorDirectory& where, const DoorDirectory& door,
                                     bool lenient) {
        std::string conf = where.path_of(lenient ? "lenient.conf" : "strict.conf");
        std::ofstream(conf) << server_conf(keys_, door, lenient);
        std::string start =
            "exec 2>&1 /usr/bin/env -C " + where.path() + " " + stunnel + " " + conf;
        return std::make_unique<Listener>(where.path(),
                                          std::vector<std::string>{"/bin/sh", "-c", start},
                                          where.path_of("listener.log"), syslog_.in_child());
    }

    // Every server stunnel and door has ended, within `limit_ms`.
    bool server_side_done(const DoorDirectory& where, const DoorDirectory& door,
                          int limit_ms = 20000) {
        Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
        while (!rlogin_test::processes_in({stunnel}, where.path()).empty() ||
               !rlogin_test::processes_in(door_command(), door.path()).empty()) {
            if (Clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

    // A caller's visit through the pause, the sign menu (the typed keys first, each
    // asked again) and the closing: whether it ran to the door's closing. The caller
    // then hangs up, as a board does when the door closes; only then do the
    // stunnels end the connection between them.
    static bool visit(Client& c, char sign_letter) {
        std::size_t at = c.wait_for("ANY KEY", 0, 30000);
        if (at == std::string::npos || !c.send(" "))
            return false;
        at = c.wait_for("What is your sign? ", at, 30000);
        for (char key : typed_keys) {
            if (at == std::string::npos || !c.send(std::string(1, key)))
                return false;
            at = c.wait_for("What is your sign? ", at, 30000);
        }
        if (at == std::string::npos || !c.send(std::string(1, sign_letter)))
            return false;
        at = c.wait_for("ANY KEY", at, 30000);
        if (at == std::string::npos || !c.send(" "))
            return false;
        bool closed = c.wait_closed(30000);
        c.close();
        return closed;
    }

    void TearDown() override {
        stop_collecting_ = true;
        if (collector_.joinable())
            collector_.join();
    }

    // The syslog entries that have come since the last call, once none has come for
    // a moment, each as its message after "name[pid]: " prefixed with the name
    // ("siderix: ...", "stunnel: ..."), and the facility's number when it is not
    // the authorisation facility of connections' lines ("siderix/1: ..." for the
    // user facility of the door's failure lines).
    std::vector<std::string> log_messages() {
        std::vector<std::string> entries;
        std::size_t seen = 0;
        Clock::time_point quiet_since = Clock::now();
        while (Clock::now() - quiet_since < std::chrono::milliseconds(500)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard<std::mutex> hold(collected_mutex_);
            if (collected_.size() != seen) {
                seen = collected_.size();
                quiet_since = Clock::now();
            }
        }
        {
            std::lock_guard<std::mutex> hold(collected_mutex_);
            entries.swap(collected_);
        }
        // "<priority>Mmm dd hh:mm:ss name[pid]: message", or "name: message".
        std::vector<std::string> messages;
        for (const std::string& entry : entries) {
            std::size_t name_start = entry.find('>');
            if (name_start == std::string::npos || entry.size() < name_start + 17)
                continue;
            name_start += 17;
            std::size_t colon = entry.find(": ", name_start);
            if (colon == std::string::npos)
                continue;
            std::string name = entry.substr(name_start, colon - name_start);
            name = name.substr(0, name.find('['));
            int facility = std::atoi(entry.c_str() + 1) / 8;
            if (facility != 4)
                name += "/" + std::to_string(facility);
            messages.push_back(name + ": " + entry.substr(colon + 2));
        }
        return messages;
    }

    syslog_test::PrivateSyslog syslog_;
    std::thread collector_;
    std::atomic<bool> stop_collecting_{false};
    std::mutex collected_mutex_;
    std::vector<std::string> collected_;
    DoorDirectory keys_;
    DoorDirectory impostor_;  // another server's certificate and key, of the same name
};

// Whether `bytes` hold `part` anywhere.
bool holds(const std::string& bytes, const std::string& part) {
    return bytes.find(part) != std::string::npos;
}

// The whole chain: the visit completes and is stored, nothing of the board's
// secret, the caller's name, his keys or the door's screens crosses the wire in
// clear, and the door's log names the address the server's stunnel took the
// connection from (the recorder's side of it, where the internet would be).
TEST_F(StunnelChainTest, AVisitCrossesTheWireEncryptedAndTheLogNamesTheRealPeer) {
    DoorDirectory door;
    set_up_door(door);
    std::unique_ptr<Listener> listener = server(keys_, door, false);
    ASSERT_GE(listener->port(), 0) << rlogin_test::file_text(keys_.path_of("listener.log"));
    ByteRecorder recorder(listener->port());
    ASSERT_GE(recorder.port(), 0);
    BoardTunnel board(keys_, "alpha", recorder.port());
    ASSERT_GE(board.port(), 0) << board.log();

    Client c(connect_loopback(board.port()));
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(startup("ALPHA:" + alpha_secret, "mary caller", "ansi/9600")));
    bool visited = visit(c, 'G');
    EXPECT_TRUE(server_side_done(keys_, door));
    ASSERT_TRUE(visited) << c.received() << "\n" << board.log();
    EXPECT_EQ(c.received().substr(0, visit_start.size()), visit_start);
    EXPECT_EQ(door.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record(stored_key("Mary Caller", "ALPHA"), 7));
    EXPECT_FALSE(door.exists("QELMO.ERR"));

    std::vector<Recording> wire = recorder.recordings();
    ASSERT_EQ(wire.size(), 1u);
    const Recording& r = wire[0];
    // A TLS handshake record opens each way: the recorder sat in the path.
    EXPECT_EQ(r.to_target.substr(0, 2), "\x16\x03");
    EXPECT_EQ(r.from_target.substr(0, 2), "\x16\x03");
    const std::string to_server_secrets[] = {alpha_secret, "ALPHA:" + alpha_secret, "mary caller",
                                             "ansi/9600", typed_keys};
    const std::string to_board_secrets[] = {"Mary Caller", "mary caller", "Your Daily Horoscope!",
                                            "What is your sign?", typed_keys.substr(0, 1) + "\r\n"};
    for (const std::string& s : to_server_secrets) EXPECT_FALSE(holds(r.to_target, s)) << s;
    for (const std::string& s : to_board_secrets) EXPECT_FALSE(holds(r.from_target, s)) << s;
    EXPECT_GT(r.from_target.size(), c.received().size());
    std::printf(
        "recorded %zu bytes to the server and %zu to the board (the caller received "
        "%zu); none holds the secret, \"ALPHA:<secret>\", the caller's name, his "
        "terminal, his keys \"%s\" or the door's texts\n",
        r.to_target.size(), r.from_target.size(), c.received().size(), typed_keys.c_str());

    // The private keys' bodies, which no log may hold; openssl writes each mode 600
    // itself, so it is never readable by others, even before README's chmod.
    std::vector<std::string> keys;
    for (const char* stem : {"server", "alpha"}) {
        struct stat status {};
        ASSERT_EQ(::stat(keys_.path_of(stem + ".key"s).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0600u) << stem;
        std::string pem = keys_.read(stem + ".key"s);
        std::size_t body = pem.find('\n');
        ASSERT_NE(body, std::string::npos) << stem;
        keys.push_back(pem.substr(body + 1, 40));
        ASSERT_EQ(keys.back().size(), 40u) << stem;
    }
    std::vector<std::string> messages = log_messages();
    const std::string let_in =
        "siderix: rlogin caller \"mary caller\" of board ALPHA from "
        "127.0.0.1 port " +
        std::to_string(r.target_side_port);
    int door_lines = 0, stunnel_accepted = 0;
    for (const std::string& m : messages) {
        if (m.starts_with("siderix: ")) {
            ++door_lines;
            EXPECT_EQ(m, let_in);
            std::printf("log: %s\n", m.c_str());
        }
        if (m.starts_with("stunnel/3: ") &&
            holds(m, "accepted connection from 127.0.0.1:" + std::to_string(r.target_side_port))) {
            ++stunnel_accepted;
            std::printf("log: %s\n", m.c_str());
        }
        EXPECT_FALSE(holds(m, alpha_secret)) << m;
        for (const std::string& key : keys) EXPECT_FALSE(holds(m, key)) << m;
    }
    EXPECT_EQ(door_lines, 1);
    EXPECT_EQ(stunnel_accepted, 1);
    for (const std::string& key : keys) EXPECT_FALSE(holds(board.log(), key));
}

// What a stranger costs the server, through the shipped configuration: a
// connection that never begins its TLS handshake is closed within the handshake's
// 3 seconds (stunnel's own default is 5 minutes), and one that completes it (a
// board's stunnel) but sends no start-up is refused at the door's 3 seconds, every
// server stunnel and door gone within a second more, though the client neither
// sends nor closes; a caller who thinks longer than both at the title goes on to
// his visit's end.
TEST_F(StunnelChainTest, AStrangerIsLetGoWithinTheBoundsAndAThinkingCallerGoesOn) {
    DoorDirectory door;
    set_up_door(door);
    std::unique_ptr<Listener> listener = server(keys_, door, true);
    ASSERT_GE(listener->port(), 0) << rlogin_test::file_text(keys_.path_of("listener.log"));

    Clock::time_point start = Clock::now();
    Client silent(connect_loopback(listener->port()));
    ASSERT_TRUE(silent.connected());
    EXPECT_TRUE(silent.wait_closed(30000));
    long closed_ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    EXPECT_EQ(silent.received(), "");
    EXPECT_GE(closed_ms, 2500);
    EXPECT_LE(closed_ms, 4500);
    EXPECT_TRUE(server_side_done(keys_, door, 2000));

    BoardTunnel board(keys_, "", listener->port());
    ASSERT_GE(board.port(), 0) << board.log();
    start = Clock::now();
    Client quiet(connect_loopback(board.port()));
    ASSERT_TRUE(quiet.connected());
    EXPECT_NE(quiet.wait_for(refusal, 0, 30000), std::string::npos);
    EXPECT_TRUE(server_side_done(keys_, door, 5000));
    long gone_ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    EXPECT_GE(gone_ms, 2500);
    EXPECT_LE(gone_ms, 5500);
    quiet.close();
    std::printf(
        "a silent connection closed after %ld ms; a TLS connection without a start-up "
        "gone from the server after %ld ms\n",
        closed_ms, gone_ms);

    Client c(connect_loopback(board.port()));
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(startup("GAMMA:" + gamma_secret, "ann", "ansi")));
    ASSERT_NE(c.wait_for("ANY KEY", 0, 30000), std::string::npos) << c.received();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    EXPECT_TRUE(visit(c, 'A')) << c.received();
    EXPECT_TRUE(server_side_done(keys_, door));
    EXPECT_EQ(door.read("SIDERIX.DAT"),
              store_record("Sysop Local", 0) + store_record(stored_key("Ann", "GAMMA"), 1));
}

// The recorder's eye, shown on a plain visit through it: the same search finds the
// secret, the name and the keys when nothing encrypts them.
TEST_F(StunnelChainTest, ThePlainDoorServerShowsTheRecorderEverything) {
    DoorDirectory door;
    set_up_door(door);
    DoorDirectory logs;
    Listener listener(door.path(), door_command({"1"}), logs.path_of("listener.log"),
                      syslog_.in_child());
    ASSERT_GE(listener.port(), 0) << rlogin_test::file_text(logs.path_of("listener.log"));
    ByteRecorder recorder(listener.port());
    ASSERT_GE(recorder.port(), 0);
    Client c(connect_loopback(recorder.port()));
    ASSERT_TRUE(c.connected());
    ASSERT_TRUE(c.send(startup("GAMMA:" + gamma_secret, "mary caller", "ansi/9600")));
    ASSERT_TRUE(visit(c, 'G')) << c.received();
    std::vector<Recording> wire = recorder.recordings();
    ASSERT_EQ(wire.size(), 1u);
    EXPECT_TRUE(holds(wire[0].to_target, "GAMMA:" + gamma_secret));
    EXPECT_TRUE(holds(wire[0].to_target, "mary caller"));
    EXPECT_TRUE(holds(wire[0].to_target, typed_keys));
    EXPECT_EQ(wire[0].from_target, c.received());
    // The door's socket is the caller's own here: its peer is logged.
    std::vector<std::string> messages = log_messages();
    EXPECT_EQ(messages, std::vector<std::string>{
                            "siderix: rlogin caller \"mary caller\" of board GAMMA from 127.0.0.1 "
                            "port " +
                            std::to_string(wire[0].target_side_port)});
}

// Over plain rlogin a board that has a certificate is refused, even when the
// door's environment holds stunnel's words naming that very certificate and
// another address (inherited from whoever started the listener): the connection
// is the caller's own, not a relay's, so the door believes neither, logs the
// socket's peer and says why (its failure line in QELMO.ERR and the user facility
// aside).
TEST_F(StunnelChainTest, OverPlainRloginABoardWithACertificateIsRefused) {
    struct Case {
        const char* name;
        bool relay_words;  // the listener's environment holds stunnel's words
        std::string why;
    };
    const Case cases[] = {
        {"a plain listener", false, "board ALPHA came without its certificate"},
        {"a listener with stunnel's words", true,
         "board ALPHA came without its certificate (SSL_CLIENT_DN not believed: the "
         "connection is not that of a relay that started the door)"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DoorDirectory door;
        set_up_door(door);
        DoorDirectory logs;
        std::vector<std::string> command = door_command({"1"});
        if (k.relay_words)
            command.insert(command.begin(), {"/usr/bin/env", "SSL_CLIENT_DN=CN=ALPHA",
                                             "REMOTE_HOST=203.0.113.9", "REMOTE_PORT=4444"});
        Listener listener(door.path(), command, logs.path_of("listener.log"), syslog_.in_child());
        ASSERT_GE(listener.port(), 0) << rlogin_test::file_text(logs.path_of("listener.log"));
        ByteRecorder recorder(listener.port());
        ASSERT_GE(recorder.port(), 0);
        Client c(connect_loopback(recorder.port()));
        ASSERT_TRUE(c.connected());
        ASSERT_TRUE(c.send(startup("ALPHA:" + alpha_secret, "ann", "ansi")));
        EXPECT_TRUE(c.wait_closed(30000));
        c.close();
        EXPECT_EQ(c.received(), "\0"s + refusal);
        std::vector<Recording> wire = recorder.recordings();
        ASSERT_EQ(wire.size(), 1u);
        std::vector<std::string> door_lines;
        for (const std::string& m : log_messages())
            if (m.starts_with("siderix: "))
                door_lines.push_back(m);
        EXPECT_EQ(door_lines, std::vector<std::string>{
                                  "siderix: refused rlogin connection from 127.0.0.1 port " +
                                  std::to_string(wire[0].target_side_port) + ": " + k.why});
        EXPECT_FALSE(door.exists("SIDERIX.DAT"));
    }
}

// Boards that the server must not let in, and one it must, through the whole
// chain: what the caller receives, whether the server's stunnel started a door at
// all, and what the door logged. A board without the required certificate, or with
// one the server did not pin, is refused by stunnel before any door starts; a
// pinned certificate of another board, or none where SIDERIX.BRD says the board
// has one, is refused by the door; a board that cannot prove the server's
// certificate sends nothing.
TEST_F(StunnelChainTest, BoardsWithoutTheirCertificateAreRefused) {
    enum class Server { strict, lenient, impostor };
    struct Case {
        const char* name;
        Server server;
        std::string certificate;  // the board's: "" none, else the files' stem
        std::string credentials;
        bool door_runs;
        std::string logged;  // the door's one line; "" when no door ran
    };
    const std::string refused = "siderix: refused rlogin connection from 127.0.0.1 port PORT: ";
    const Case cases[] = {
        {"no certificate", Server::strict, "", "ALPHA:" + alpha_secret, false, ""},
        {"a certificate nobody pinned", Server::strict, "forged", "ALPHA:" + alpha_secret, false,
         ""},
        {"a certificate nobody pinned, lenient", Server::lenient, "forged", "ALPHA:" + alpha_secret,
         false, ""},
        {"a server with another certificate", Server::impostor, "alpha", "ALPHA:" + alpha_secret,
         false, ""},
        {"another board's pinned certificate", Server::strict, "beta", "ALPHA:" + alpha_secret,
         true, refused + "certificate \"CN=BETA\" is not board ALPHA's"},
        {"no certificate for a board that has one, lenient", Server::lenient, "",
         "ALPHA:" + alpha_secret, true, refused + "board ALPHA came without its certificate"},
        {"its own certificate and a wrong secret", Server::strict, "alpha", "ALPHA:" + beta_secret,
         true, refused + "wrong secret for board ALPHA"},
        {"no certificate for a board without one, lenient", Server::lenient, "",
         "GAMMA:" + gamma_secret, true,
         "siderix: rlogin caller \"ann\" of board GAMMA from 127.0.0.1 port PORT"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        DoorDirectory door;
        set_up_door(door);
        const DoorDirectory& where = k.server == Server::impostor ? impostor_ : keys_;
        std::unique_ptr<Listener> listener = server(where, door, k.server == Server::lenient);
        ASSERT_GE(listener->port(), 0) << rlogin_test::file_text(where.path_of("listener.log"));
        ByteRecorder recorder(listener->port());
        BoardTunnel board(keys_, k.certificate, recorder.port());
        ASSERT_GE(board.port(), 0) << board.log();

        Client c(connect_loopback(board.port()));
        ASSERT_TRUE(c.connected());
        ASSERT_TRUE(c.send(startup(k.credentials, "ann", "ansi")));
        bool let_in = k.door_runs && k.logged.find("rlogin caller") != std::string::npos;
        if (let_in) {
            EXPECT_TRUE(visit(c, 'A')) << c.received();
        } else {
            EXPECT_TRUE(c.wait_closed(30000));
            c.close();
            EXPECT_EQ(c.received(), k.door_runs ? "\0"s + refusal : "");
        }
        EXPECT_TRUE(server_side_done(where, door));

        std::vector<Recording> wire = recorder.recordings();
        ASSERT_EQ(wire.size(), 1u);
        for (const std::string& s : {alpha_secret, beta_secret, gamma_secret, "ann"s})
            EXPECT_FALSE(holds(wire[0].to_target, s)) << s;
        std::string port = std::to_string(wire[0].target_side_port);
        std::vector<std::string> door_lines;
        bool started = false, door_logged = false;
        std::vector<std::string> messages = log_messages();
        for (const std::string& m : messages) {
            if (m.starts_with("siderix: "))
                door_lines.push_back(m);
            door_logged = door_logged || m.starts_with("siderix");
            started = started || (m.starts_with("stunnel/3: ") && holds(m, door_started));
        }
        EXPECT_EQ(started, k.door_runs);
        EXPECT_EQ(door_logged, k.door_runs);
        for (const std::string& m : messages)
            if ((!k.door_runs && m.starts_with("stunnel/3: LOG3")) || m.starts_with("siderix: "))
                std::printf("%s: %s\n", k.name, m.c_str());
        std::vector<std::string> expected_lines;
        if (!k.logged.empty())
            expected_lines.push_back(replaced(k.logged, "PORT", port));
        EXPECT_EQ(door_lines, expected_lines);
        // A wrong secret is a stranger's, counted in the refusal tally alone; a
        // certificate not the board's came with the board's secret.
        bool stranger = k.logged.find("wrong secret") != std::string::npos;
        EXPECT_EQ(door.exists("SIDERIX.REF"), stranger);
        std::vector<std::string> errors = door_test::crlf_lines(door.read("QELMO.ERR"));
        EXPECT_EQ(errors.size(), k.door_runs && !let_in && !stranger ? 1u : 0u);
        if (!errors.empty()) {
            EXPECT_TRUE(door_test::is_error_line(errors[0], 70)) << errors[0];
        }
        EXPECT_EQ(door.exists("SIDERIX.DAT"), let_in);
    }
}

}  // namespace
