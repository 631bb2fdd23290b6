// The real serial line on pseudo-terminal pairs: the settings it leaves on the
// device, the bytes in both directions, carrier, closing, the failures of opening,
// and the caller on standard input and output (in child processes).
#include "platform/serial_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/door_error.h"
#include "platform/linux/line_modes.h"
#include "platform/process.h"
#include "tests/support/child_process.h"
#include "tests/support/line_reading.h"
#include "tests/support/pty_pair.h"

namespace {

using line_test::read_from_line;
using platform::open_serial_line;
using platform::SerialLine;
using pty_test::Pipe;
using pty_test::PtyPair;

termios modes_of(int fd) {
    termios t{};
    EXPECT_EQ(::tcgetattr(fd, &t), 0);
    return t;
}

std::string all_byte_values() {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
}

int error_code_of_open(const std::string& port, long speed) {
    try {
        open_serial_line(port, speed, true);
    } catch (const DoorError& e) {
        return e.code;
    }
    return 0;
}

// Modes as a board or getty may leave a port: cooked, echoing, hanging up on
// close, with hardware and software flow control and odd parity on two stop bits.
termios board_modes(int fd) {
    termios t = modes_of(fd);
    t.c_cflag |= HUPCL | CRTSCTS | CSTOPB | PARENB | PARODD;
    t.c_iflag |= IXON | IXOFF | ICRNL | ISTRIP;
    t.c_lflag |= ICANON | ECHO | ISIG;
    t.c_oflag |= OPOST;
    return t;
}

void expect_raw_without_flow_control(const termios& t) {
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD | HUPCL | CRTSCTS | CSTOPB), tcflag_t{CLOCAL | CREAD});
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 1);
    EXPECT_EQ(t.c_cc[VTIME], 0);
}

struct FramingCase {
    long speed;
    bool eight_bit;
    speed_t code;
    tcflag_t size_and_parity;  // the CSIZE, PARENB and PARODD bits expected
};

TEST(SerialLineTest, LineModesAreRawAtTheSpeedWithTheFraming) {
    const FramingCase cases[] = {
        {2400, true, B2400, CS8},         {2400, false, B2400, CS7 | PARENB},
        {300, false, B300, CS7 | PARENB}, {19200, true, B19200, CS8},
        {115200, true, B115200, CS8},
    };
    PtyPair pty;
    termios original = board_modes(pty.slave());
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + (c.eight_bit ? " 8N1" : " 7E1"));
        ASSERT_EQ(platform::speed_code(c.speed), c.code);
        termios t = platform::line_modes(original, c.code, c.eight_bit);
        EXPECT_EQ(::cfgetospeed(&t), c.code);
        EXPECT_EQ(::cfgetispeed(&t), c.code);
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD), c.size_and_parity);
        expect_raw_without_flow_control(t);
    }
}

TEST(SerialLineTest, OpeningSetsTheDeviceAsReadBackFromIt) {
    for (bool eight_bit : {true, false}) {
        SCOPED_TRACE(eight_bit ? "8N1" : "7E1");
        PtyPair pty;
        termios board = board_modes(pty.slave());
        ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &board), 0);
        ASSERT_NE(modes_of(pty.slave()).c_cflag & HUPCL, 0u);
        auto line = open_serial_line(pty.path(), 2400, eight_bit);
        termios t = modes_of(pty.slave());
        EXPECT_EQ(::cfgetospeed(&t), speed_t{B2400});
        EXPECT_EQ(::cfgetispeed(&t), speed_t{B2400});
        // A pseudo-terminal always reports 8 bits without parity.
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB), tcflag_t{CS8});
        expect_raw_without_flow_control(t);
    }
}

TEST(SerialLineTest, ASpeedTermiosCannotSetIsIllegalFunctionCall) {
    PtyPair pty;
    termios before = modes_of(pty.slave());
    for (long speed : {0L, -2400L, 2401L, 14400L, 2147483647L}) {
        SCOPED_TRACE(speed);
        EXPECT_EQ(error_code_of_open(pty.path(), speed), error_code::illegal_function_call);
    }
    termios after = modes_of(pty.slave());
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
}

TEST(SerialLineTest, APortThatIsNoSerialDeviceIsDeviceUnavailable) {
    char directory[] = "/tmp/siderix-line-XXXXXX";
    ASSERT_NE(::mkdtemp(directory), nullptr);
    std::string plain_file = std::string(directory) + "/PLAIN.TXT";
    int fd = ::open(plain_file.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    for (const std::string& port :
         {std::string(directory) + "/missing", plain_file, std::string("/dev/null"),
          std::string("COM0"), std::string("COM"), std::string("COMX"), std::string("LPT1"),
          std::string("stdio"), std::string("")}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(error_code_of_open(port, 2400), error_code::device_unavailable);
    }
    ::unlink(plain_file.c_str());
    ::rmdir(directory);
}

TEST(SerialLineTest, BytesWrittenArriveUnchangedAtTheFarEnd) {
    PtyPair pty;
    auto line = open_serial_line(pty.path(), 2400, true);
    std::string text =
        all_byte_values() + "\r\n" + std::string(3000, 'x') + "\n\r" + all_byte_values();
    line->write(text);
    EXPECT_EQ(pty_test::read_bytes(pty.master(), text.size()), text);
    EXPECT_TRUE(line->carrier());
}

// Far more than the device holds: the line waits for room, and every byte arrives
// once and in order.
TEST(SerialLineTest, ATextLongerThanTheDeviceHoldsArrivesWhole) {
    PtyPair pty;
    auto line = open_serial_line(pty.path(), 115200, true);
    std::string text;
    for (int i = 0; text.size() < 300000; ++i) text += std::to_string(i) + ' ';
    std::string received;
    std::thread far_end([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        received = pty_test::read_bytes(pty.master(), text.size(), 5000);
    });
    line->write(text);
    far_end.join();
    EXPECT_EQ(received.size(), text.size());
    EXPECT_TRUE(received == text);
}

TEST(SerialLineTest, BytesFromTheFarEndAreReadOneByOneUnchanged) {
    PtyPair pty;
    auto line = open_serial_line(pty.path(), 2400, true);
    EXPECT_FALSE(line->input_waiting());
    EXPECT_EQ(line->read_byte(), -1);
    // Every value, Ctrl-C, Ctrl-S, Ctrl-Q, CR and DEL included, and more than one
    // read's worth.
    std::string sent = all_byte_values() + all_byte_values() + "\x03\x13\x11\r\x7f";
    pty_test::write_all(pty.master(), sent);
    EXPECT_EQ(read_from_line(*line, sent.size()), sent);
    EXPECT_FALSE(line->input_waiting());
    EXPECT_EQ(line->read_byte(), -1);
}

TEST(SerialLineTest, CarrierHoldsWhileTheFarEndIsOpenAndGoesWithIt) {
    PtyPair pty;
    auto line = open_serial_line(pty.path(), 2400, true);
    EXPECT_TRUE(line->carrier());
    EXPECT_EQ(line->wait_fd() >= 0, true);
    pty_test::write_all(pty.master(), "x");
    EXPECT_EQ(read_from_line(*line, 1), "x");
    EXPECT_TRUE(line->carrier());
    pty.close_master();
    EXPECT_FALSE(line->carrier());
    EXPECT_FALSE(line->carrier());
    // Nothing more is offered, and sending to the gone caller is no failure.
    EXPECT_EQ(line->wait_fd(), -1);
    EXPECT_FALSE(line->input_waiting());
    EXPECT_NO_THROW(line->write("are you there?\r\n"));
    EXPECT_NO_THROW(line->raise_dtr());
    line->close();
    EXPECT_FALSE(line->carrier());
}

TEST(SerialLineTest, AHangUpWithBytesUnreadEndsCarrierWithoutAFailure) {
    PtyPair pty;
    auto line = open_serial_line(pty.path(), 2400, true);
    pty_test::write_all(pty.master(), "ab");
    pty.close_master();
    // The pseudo-terminal drops what was unread when its far end goes, as a modem
    // does when it hangs up: the reads find nothing and raise nothing.
    EXPECT_EQ(read_from_line(*line, 2, 200), "");
    EXPECT_FALSE(line->carrier());
}

// A serial device that the board has open, named by its descriptor: the line opens
// the device anew through /dev/fd, and closing it leaves the board's descriptor open.
TEST(SerialLineTest, ADeviceTheBoardHasOpenIsReachedThroughItsDescriptor) {
    PtyPair pty;
    std::string port = "/dev/fd/" + std::to_string(pty.slave());
    EXPECT_TRUE(platform::port_carrier(port));
    auto line = open_serial_line(port, 2400, true);
    expect_raw_without_flow_control(modes_of(pty.slave()));
    line->write("to the caller\r\n");
    EXPECT_EQ(pty_test::read_bytes(pty.master(), 15), "to the caller\r\n");
    pty_test::write_all(pty.master(), "from him");
    EXPECT_EQ(read_from_line(*line, 8), "from him");
    EXPECT_TRUE(line->carrier());
    line->close();
    ASSERT_NE(::fcntl(pty.slave(), F_GETFD), -1);
    pty_test::write_all(pty.slave(), "board");
    EXPECT_EQ(pty_test::read_bytes(pty.master(), 5), "board");
}

TEST(SerialLineTest, ClosingPutsTheSettingsBackWithHupclCleared) {
    PtyPair pty;
    termios board = board_modes(pty.slave());
    ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &board), 0);
    termios before = modes_of(pty.slave());
    ASSERT_NE(before.c_cflag & HUPCL, 0u);
    auto line = open_serial_line(pty.path(), 2400, false);
    line->write("bye\r\n");
    line->close();
    line->close();
    termios after = modes_of(pty.slave());
    EXPECT_EQ(after.c_cflag, before.c_cflag & ~tcflag_t{HUPCL});
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
    // Sent raw: no CR added before the LF, no LF after the CR.
    EXPECT_EQ(pty_test::read_bytes(pty.master(), 5), "bye\r\n");
    // A closed line offers and takes nothing.
    EXPECT_EQ(line->wait_fd(), -1);
    EXPECT_FALSE(line->carrier());
    EXPECT_EQ(line->read_byte(), -1);
}

TEST(SerialLineTest, PortCarrierLooksWithoutKeepingThePortOrHupcl) {
    PtyPair pty;
    termios board = board_modes(pty.slave());
    ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &board), 0);
    termios before = modes_of(pty.slave());
    EXPECT_TRUE(platform::port_carrier(pty.path()));
    termios after = modes_of(pty.slave());
    EXPECT_EQ(after.c_cflag, before.c_cflag & ~tcflag_t{HUPCL});
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_FALSE(platform::port_carrier("/dev/siderix-no-such-port"));
    EXPECT_FALSE(platform::port_carrier("COM0"));
    // Raising DTR on a line without modem signals changes nothing else.
    EXPECT_NO_THROW(platform::raise_dtr_on_port(pty.path()));
    EXPECT_NO_THROW(platform::raise_dtr_on_port("/dev/siderix-no-such-port"));
    EXPECT_NO_THROW(platform::raise_dtr_on_port("STDIO"));
    EXPECT_EQ(modes_of(pty.slave()).c_lflag, before.c_lflag);
    pty.close_master();
    EXPECT_FALSE(platform::port_carrier(pty.path()));
}

// The caller on standard I/O that is a terminal: raw while the line is open, the
// terminal's own modes back after it is closed.
TEST(SerialLineTest, StandardIoOnATerminalIsRawAndRestored) {
    PtyPair pty;
    termios before = modes_of(pty.slave());
    pid_t child = child_test::start_child(pty.slave(), pty.slave(), {pty.master()}, [] {
        auto line = open_serial_line("STDIO", 2400, true);
        line->write("READY");
        std::string got;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (got.size() < 4 && std::chrono::steady_clock::now() < deadline) {
            int b = line->read_byte();
            if (b < 0)
                platform::wait_for_input(line.get(), 50);
            else
                got += static_cast<char>(b);
        }
        line->write("GOT:" + got);
        line->close();
        return 0;
    });
    EXPECT_EQ(pty_test::read_until(pty.master(), "READY"), "READY");
    termios during = modes_of(pty.slave());
    EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(during.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(during.c_oflag & OPOST, 0u);
    EXPECT_EQ(during.c_cflag & CSIZE, tcflag_t{CS8});
    // Ctrl-C would end the child and CR would become LF if the terminal were cooked.
    pty_test::write_all(pty.master(), "a\r\x03\xff");
    EXPECT_EQ(pty_test::read_until(pty.master(), "\xff"), "GOT:a\r\x03\xff");
    int status = child_test::wait_child(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    termios after = modes_of(pty.slave());
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
}

enum class LineWayOut { destroyed, exit_call, abort_call, fault };

struct LineWayOutCase {
    const char* name;
    LineWayOut way;
};

// A caller's terminal on standard I/O gets its own modes back however the program
// ends: the line destroyed unclosed (the immediate exit), exit() without unwinding,
// abort(), a crash.
TEST(SerialLineTest, StandardIoOnATerminalIsRestoredOnEveryWayOut) {
    const LineWayOutCase cases[] = {
        {"destroyed", LineWayOut::destroyed},
        {"exit", LineWayOut::exit_call},
        {"abort", LineWayOut::abort_call},
        {"fault", LineWayOut::fault},
    };
    for (const LineWayOutCase& c : cases) {
        SCOPED_TRACE(c.name);
        PtyPair pty;
        termios before = modes_of(pty.slave());
        pid_t child = child_test::start_child(pty.slave(), pty.slave(), {pty.master()}, [&] {
            rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            auto line = open_serial_line("STDIO", 2400, true);
            line->write("UP");
            while (!line->input_waiting()) platform::wait_for_input(line.get(), 50);
            switch (c.way) {
                case LineWayOut::destroyed:
                    line.reset();
                    return 0;
                case LineWayOut::exit_call:
                    std::exit(0);
                case LineWayOut::abort_call:
                    std::abort();
                case LineWayOut::fault:
                    ::raise(SIGSEGV);
                    break;
            }
            return 0;
        });
        ASSERT_EQ(pty_test::read_until(pty.master(), "UP"), "UP");
        EXPECT_EQ(modes_of(pty.slave()).c_lflag & (ICANON | ECHO), 0u);
        pty_test::write_all(pty.master(), "g");
        int status = child_test::wait_child(child);
        EXPECT_NE(status, -1);
        termios after = modes_of(pty.slave());
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_cflag, before.c_cflag);
    }
}

// The caller on pipes: his input ends, and the line reports no carrier once what
// he sent has been read.
TEST(SerialLineTest, StandardIoCarrierEndsWithTheCallersInput) {
    Pipe to_door, from_door;
    pid_t child = child_test::start_child(
        to_door.read_end, from_door.write_end, {to_door.write_end, from_door.read_end}, [] {
            auto line = open_serial_line("STDIO", 2400, true);
            if (!line->carrier())
                return 2;
            line->write("UP");
            std::string got;
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (line->carrier() && std::chrono::steady_clock::now() < deadline) {
                platform::wait_for_input(line.get(), 50);
                while (line->input_waiting()) got += static_cast<char>(line->read_byte());
            }
            if (line->carrier())
                return 3;
            ssize_t written = ::write(STDOUT_FILENO, got.data(), got.size());
            return written == static_cast<ssize_t>(got.size()) ? 0 : 4;
        });
    to_door.close_read();
    from_door.close_write();
    EXPECT_EQ(pty_test::read_bytes(from_door.read_end, 2), "UP");
    pty_test::write_all(to_door.write_end, "xyz");
    to_door.close_write();
    EXPECT_EQ(pty_test::drain(from_door.read_end, 3000), "xyz");
    int status = child_test::wait_child(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// The caller stops listening: sending to him is no failure, carrier is gone and
// the SIGPIPE counts as a hang-up.
TEST(SerialLineTest, StandardIoCarrierEndsWhenTheCallerStopsListening) {
    Pipe to_door, from_door;
    pid_t child = child_test::start_child(to_door.read_end, from_door.write_end,
                                          {to_door.write_end, from_door.read_end}, [] {
                                              platform::install_signal_handlers();
                                              auto line = open_serial_line("STDIO", 2400, true);
                                              line->write("UP");
                                              // The test answers once it has stopped reading.
                                              while (!line->input_waiting())
                                                  platform::wait_for_input(line.get(), 50);
                                              line->write("still here\r\n");
                                              if (line->carrier())
                                                  return 3;
                                              return platform::hangup_signalled() ? 0 : 5;
                                          });
    to_door.close_read();
    from_door.close_write();
    EXPECT_EQ(pty_test::read_bytes(from_door.read_end, 2), "UP");
    from_door.close_read();
    pty_test::write_all(to_door.write_end, "g");
    int status = child_test::wait_child(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A board that keeps the terminal side for itself and gives the door the master end
// of a pseudo-terminal: what the door sends reaches that terminal, nowhere else.
TEST(SerialLineTest, StandardOutputOnAPseudoTerminalMasterReachesItsTerminal) {
    PtyPair pty;
    termios raw = modes_of(pty.slave());
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(pty.slave(), TCSANOW, &raw), 0);
    pid_t child = child_test::start_child(pty.master(), pty.master(), {pty.slave()}, [] {
        auto line = open_serial_line("STDIO", 2400, true);
        line->write("over the master\r\n");
        line->close();
        return 0;
    });
    EXPECT_EQ(pty_test::read_bytes(pty.slave(), 17), "over the master\r\n");
    int status = child_test::wait_child(child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

enum class StalledCaller { device, terminal, pipe, socket, telnet };

struct StalledCase {
    const char* name;
    StalledCaller caller;
    int sig;  // what the board sends while the door waits for room
};

// The door's end of a caller who takes no bytes: the device's slave, standard input
// and output on a terminal, on pipes or on a socket, or the board's telnet socket.
struct StalledLine {
    PtyPair pty;
    Pipe to_door, from_door;
    int sockets[2] = {-1, -1};

    explicit StalledLine(StalledCaller caller) {
        bool on_socket = caller == StalledCaller::socket || caller == StalledCaller::telnet;
        if (on_socket && ::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets) != 0)
            sockets[0] = sockets[1] = -1;
    }
    ~StalledLine() {
        for (int fd : sockets)
            if (fd >= 0)
                ::close(fd);
    }
};

// A caller who stops taking bytes holds a long write, on a device or on standard
// I/O of every kind, only until the run is asked to end or hangs up: the door then
// drops what he has not taken and closes the line at once.
TEST(SerialLineTest, AStalledWriteStopsWhenTheRunIsAskedToEnd) {
    const StalledCase cases[] = {
        {"device, SIGTERM", StalledCaller::device, SIGTERM},
        {"device, SIGHUP", StalledCaller::device, SIGHUP},
        {"standard I/O on a terminal, SIGTERM", StalledCaller::terminal, SIGTERM},
        {"standard I/O on pipes, SIGINT", StalledCaller::pipe, SIGINT},
        {"standard I/O on a socket, SIGTERM", StalledCaller::socket, SIGTERM},
        {"telnet socket, SIGHUP", StalledCaller::telnet, SIGHUP},
    };
    const std::string text(4 << 20, 'x');
    for (const StalledCase& c : cases) {
        SCOPED_TRACE(c.name);
        StalledLine stalled(c.caller);
        termios terminal_before = modes_of(stalled.pty.slave());
        Pipe report;
        int null_fd = ::open("/dev/null", O_RDWR);
        ASSERT_GE(null_fd, 0);
        int in_fd = null_fd, out_fd = null_fd;
        if (c.caller == StalledCaller::terminal)
            in_fd = out_fd = stalled.pty.slave();
        if (c.caller == StalledCaller::pipe) {
            in_fd = stalled.to_door.read_end;
            out_fd = stalled.from_door.write_end;
        }
        if (c.caller == StalledCaller::socket) {
            ASSERT_GE(stalled.sockets[0], 0);
            in_fd = out_fd = stalled.sockets[1];
        }
        std::string port = c.caller == StalledCaller::device ? stalled.pty.path() : "STDIO";
        if (c.caller == StalledCaller::telnet) {
            ASSERT_GE(stalled.sockets[0], 0);
            port = "TELNET:" + std::to_string(stalled.sockets[1]);
        }
        pid_t child = child_test::start_child(
            in_fd, out_fd,
            {stalled.pty.master(), stalled.to_door.write_end, stalled.from_door.read_end,
             stalled.sockets[0], report.read_end},
            [&] {
                platform::install_signal_handlers();
                auto line = open_serial_line(port, 115200, true);
                ssize_t written = ::write(report.write_end, "up", 2);
                (void)written;
                line->write(text);
                line->close();
                return 0;
            });
        ::close(null_fd);
        report.close_write();
        ASSERT_EQ(pty_test::read_bytes(report.read_end, 2), "up");
        // Long enough for the write to have filled what the far end holds.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(child, c.sig);
        int status = child_test::wait_child(child, 3000);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        termios terminal_after = modes_of(stalled.pty.slave());
        EXPECT_EQ(terminal_after.c_lflag, terminal_before.c_lflag);
        EXPECT_EQ(terminal_after.c_iflag, terminal_before.c_iflag);
        EXPECT_EQ(terminal_after.c_oflag, terminal_before.c_oflag);
    }
}

// A caller who takes nothing holds a write no longer than the allowance the session
// gave: the write returns with the rest dropped and the caller still there; once the
// allowance is used up, a write that finds no room returns at once.
TEST(SerialLineTest, AStalledWriteEndsAtItsAllowance) {
    PtyPair pty;
    auto line = open_serial_line(pty.path(), 115200, true);
    line->limit_write_wait(std::chrono::milliseconds(400));
    auto start = std::chrono::steady_clock::now();
    line->write(std::string(1 << 20, 'x'));
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(400));
    EXPECT_LT(waited, std::chrono::milliseconds(2000));
    EXPECT_TRUE(line->carrier());
    start = std::chrono::steady_clock::now();
    line->write(std::string(100000, 'y'));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
    line->close();
}

}  // namespace
