// The serial line on Linux: a terminal device opened by name and set up with
// termios, or the caller on standard input and output; a "TELNET:n" port is the
// socket line (socket_line_linux.cpp).
//
// Settings are applied and read back, so what the driver really accepted is known.
// Opening and writing never wait for carrier (O_NONBLOCK, CLOCAL), and HUPCL is
// cleared so that closing the port never drops DTR: the caller goes back to the
// board, which hangs up when it decides to. Carrier is DCD where the line has modem
// signals; on a line without them (a pseudo-terminal, a pipe, standard I/O) it is
// the presence of the far end: no hang-up, no end of file, no EIO or EPIPE. A caller
// who takes no bytes holds a write only for a bounded time (30 seconds without a
// byte taken, and never past the session's next deadline), and not at all once the
// run has been asked to end or has hung up: writes never block, standard output
// included, which is written through a non-blocking descriptor of the line's own.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/device_retry.h"
#include "platform/door_error.h"
#include "platform/linux/line_delivery.h"
#include "platform/linux/line_modes.h"
#include "platform/linux/line_write.h"
#include "platform/linux/socket_line.h"
#include "platform/linux/terminal_restore.h"
#include "platform/rlogin_line.h"
#include "platform/serial_line.h"
#include "platform/system_call.h"

namespace platform {
namespace {

// What a port name stands for: standard I/O, a device path, or the descriptor of
// the board's socket (device "" and socket_fd -1 when the name means neither).
struct PortName {
    bool standard_io = false;
    std::string device;
    int socket_fd = -1;
};

PortName resolve_port(const std::string& port) {
    // The system would see only the part before a NUL byte: a port of another name.
    if (port.find('\0') != std::string::npos)
        return {false, ""};
    if (port == "STDIO")
        return {true, ""};
    if (int fd = telnet_port_descriptor(port); fd >= 0)
        return {false, "", fd};
    if (!port.empty() && port[0] == '/')
        return {false, port};
    if (port.size() > 3 && port.compare(0, 3, "COM") == 0 &&
        port.find_first_not_of("0123456789", 3) == std::string::npos) {
        long number = 0;
        for (std::size_t i = 3; i < port.size() && number < 1000; ++i)
            number = number * 10 + (port[i] - '0');
        if (number >= 1 && number < 1000)
            return {false, "/dev/ttyS" + std::to_string(number - 1)};
    }
    return {false, ""};
}

// A failed open of a device: permission is 70, too many files 67, anything else
// (missing, not a terminal, busy) means the device is not available.
[[noreturn]] void throw_open_failure(int err, const std::string& path) {
    int code = error_code::device_unavailable;
    if (err == EACCES || err == EPERM)
        code = error_code::permission_denied;
    if (err == EMFILE || err == ENFILE)
        code = error_code::too_many_files;
    throw DoorError(code, "cannot open", path, std::strerror(err));
}

// The far end of `fd` has gone (hang-up or error), looked at without waiting. What
// it sent before it went is still read: a hang-up counts once nothing is left.
bool far_end_gone(int fd) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 0) < 0)
        return false;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0)
        return true;
    return (p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0;
}

// Open a device for the line or a modem-register look: never wait for carrier and
// never become the program's controlling terminal.
int open_device(const std::string& path) {
    return retry_on_eintr(
        [&] { return ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
}

// Clear HUPCL so that closing the device leaves DTR as it is.
void keep_dtr_on_close(int fd) {
    termios t{};
    if (::tcgetattr(fd, &t) != 0 || (t.c_cflag & HUPCL) == 0)
        return;
    t.c_cflag &= ~HUPCL;
    ::tcsetattr(fd, TCSANOW, &t);
}

bool modem_carrier(int fd, bool& has_modem_signals) {
    int bits = 0;
    has_modem_signals = ::ioctl(fd, TIOCMGET, &bits) == 0;
    return has_modem_signals && (bits & TIOCM_CAR) != 0;
}

// The descriptors of a line: a device reads and writes one, standard I/O reads fd 0
// and writes fd 1 or a non-blocking descriptor of its own for the same output.
struct LineDescriptors {
    int in_fd = -1;
    int out_fd = -1;
    bool owns_in = false;        // closed with the line
    bool owns_out = false;       // closed with the line (when not in_fd)
    bool out_is_socket = false;  // written with send(MSG_DONTWAIT): it cannot be reopened
};

// A device with modem signals is opened with CLOCAL, so a drop of DCD neither hangs
// it up nor wakes a poll: a waiting door asks the port this often. A caller who hangs
// up is let go within a second, for one TIOCMGET a second.
constexpr int modem_carrier_tick_ms = 1000;

// The line to the caller over its descriptors.
class TerminalLine : public SerialLine {
  public:
    TerminalLine(const LineDescriptors& fds, bool modem_signals)
        : in_fd_(fds.in_fd),
          out_fd_(fds.out_fd),
          owns_in_(fds.owns_in),
          owns_out_(fds.owns_out),
          out_is_socket_(fds.out_is_socket),
          modem_signals_(modem_signals),
          out_reader_(output_reader(fds.out_fd)) {}
    ~TerminalLine() override { close(); }

    // Put back the modes of in_fd when the line is closed.
    void restore_on_close(const termios& original) { original_ = original; }

    void write(std::string_view bytes) override;
    bool input_waiting() override;
    int read_byte() override;
    void discard_input() override;
    bool carrier() override;
    void limit_write_wait(std::chrono::milliseconds longest) override {
        write_deadline_ = std::chrono::steady_clock::now() + longest;
    }
    void raise_dtr() override;
    int wait_fd() override { return open_ && !lost_ ? in_fd_ : -1; }
    int carrier_tick_ms() override { return modem_signals_ ? modem_carrier_tick_ms : 0; }
    void deliver() override;
    void close() override;

  private:
    void fill_buffer();

    int in_fd_;
    int out_fd_;
    bool owns_in_;
    bool owns_out_;
    bool out_is_socket_;
    bool modem_signals_;
    OutputReader out_reader_;  // what tells that the board has taken the door's bytes
    PtyBacklog backlog_;       // on a pseudo-terminal: what a slow board may not have moved
    bool open_ = true;
    bool lost_ = false;  // hang-up, end of file, EIO or EPIPE seen: no carrier any more
    // Past this moment a write waits for room no more (limit_write_wait).
    std::chrono::steady_clock::time_point write_deadline_ =
        std::chrono::steady_clock::time_point::max();
    std::optional<termios> original_;
    unsigned char buffer_[256];
    int buffer_start_ = 0;
    int buffer_end_ = 0;
};

void TerminalLine::write(std::string_view bytes) {
    if (!open_ || lost_)
        return;
    PutBytes put = out_is_socket_ ? send_bytes : write_bytes;
    LineWrite result = write_to_line(*this, out_fd_, bytes, put, write_deadline_);
    if (result == LineWrite::far_end_gone)
        lost_ = true;
    else
        backlog_.wrote(bytes.size(), std::chrono::steady_clock::now());
}

void TerminalLine::deliver() {
    if (!open_ || lost_)
        return;
    deliver_written(in_fd_, out_fd_, out_reader_, backlog_);
}

void TerminalLine::fill_buffer() {
    if (!open_ || lost_ || buffer_start_ < buffer_end_)
        return;
    // Standard I/O is not put in non-blocking mode (its file description is the
    // board's too), so look before reading.
    pollfd p{in_fd_, POLLIN, 0};
    int ready = retry_on_eintr([&] { return ::poll(&p, 1, 0); });
    if (ready <= 0)
        return;
    if ((p.revents & POLLNVAL) != 0) {
        lost_ = true;
        return;
    }
    ssize_t n = retry_on_eintr([&] { return ::read(in_fd_, buffer_, sizeof buffer_); });
    if (n > 0) {
        buffer_start_ = 0;
        buffer_end_ = static_cast<int>(n);
        backlog_.caller_answered();
    } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        // End of file, or EIO from a terminal whose far end has hung up.
        lost_ = true;
    }
}

bool TerminalLine::input_waiting() {
    fill_buffer();
    return buffer_start_ < buffer_end_;
}

int TerminalLine::read_byte() {
    if (!input_waiting())
        return -1;
    return buffer_[buffer_start_++];
}

// A terminal's input queue is flushed by its driver (a hang-up is no byte in it and
// stays); a pipe or a socket is read and dropped as far as it has bytes now, so an
// end of file or an error among them marks the line lost. The reads are bounded: a
// caller who keeps sending cannot hold the door here.
void TerminalLine::discard_input() {
    constexpr int most_reads = 64;
    buffer_start_ = buffer_end_ = 0;
    if (!open_ || lost_)
        return;
    if (::isatty(in_fd_)) {
        ::tcflush(in_fd_, TCIFLUSH);
        return;
    }
    for (int i = 0; i < most_reads && input_waiting(); ++i) buffer_start_ = buffer_end_ = 0;
}

bool TerminalLine::carrier() {
    if (!open_ || lost_)
        return false;
    if (far_end_gone(in_fd_) || (out_fd_ != in_fd_ && far_end_gone(out_fd_))) {
        lost_ = true;
        return false;
    }
    if (!modem_signals_)
        return true;
    bool has_modem_signals = false;
    return modem_carrier(in_fd_, has_modem_signals);
}

void TerminalLine::raise_dtr() {
    if (!open_ || !modem_signals_)
        return;
    int dtr = TIOCM_DTR;
    ::ioctl(in_fd_, TIOCMBIS, &dtr);
}

void TerminalLine::close() {
    if (!open_)
        return;
    open_ = false;
    if (original_) {
        // Put the modes back after what was sent has gone out; HUPCL stays as it was
        // found for standard I/O and cleared for a device.
        if (::tcsetattr(in_fd_, TCSADRAIN, &*original_) != 0)
            ::tcsetattr(in_fd_, TCSANOW, &*original_);
        forget_terminal(in_fd_);
    }
    if (owns_out_ && out_fd_ != in_fd_)
        ::close(out_fd_);
    if (owns_in_)
        ::close(in_fd_);
}

// A pseudo-terminal's master end, which opened anew would be a new pair.
bool is_pty_master(int fd) {
    unsigned int number = 0;
    return ::ioctl(fd, TIOCGPTN, &number) == 0;
}

// How the line writes to standard output without ever blocking. Standard output's
// own file description is the board's too, so it is not made non-blocking: a
// terminal or a pipe is opened anew through /proc as a description of the line's
// own, and a socket is written with MSG_DONTWAIT. Anything else (a file, a
// pseudo-terminal's master end, a failed reopen) is written as it stands.
LineDescriptors standard_io_descriptors() {
    LineDescriptors fds{STDIN_FILENO, STDOUT_FILENO, false, false, false};
    struct stat st;
    if (::fstat(STDOUT_FILENO, &st) != 0)
        return fds;
    if (S_ISSOCK(st.st_mode)) {
        fds.out_is_socket = true;
    } else if ((S_ISCHR(st.st_mode) && !is_pty_master(STDOUT_FILENO)) || S_ISFIFO(st.st_mode)) {
        int fd = retry_on_eintr(
            [] { return ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC); });
        if (fd >= 0) {
            fds.out_fd = fd;
            fds.owns_out = true;
        }
    }
    return fds;
}

// The caller on standard input and output. A standard input that is a terminal is
// put in raw 8-bit mode without echo for the session.
std::unique_ptr<SerialLine> open_standard_io() {
    auto line = std::make_unique<TerminalLine>(standard_io_descriptors(), false);
    termios original{};
    if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &original) == 0) {
        termios raw = original;
        ::cfmakeraw(&raw);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        remember_terminal(STDIN_FILENO, original, -1, "");
        line->restore_on_close(original);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    return line;
}

// A terminal device in raw mode at `speed`, 8N1 or 7E1, no flow control.
std::unique_ptr<SerialLine> open_device_line(const std::string& path, long speed, bool eight_bit) {
    std::optional<speed_t> code = speed_code(speed);
    if (!code)
        throw DoorError(error_code::illegal_function_call, "cannot open", path,
                        "no serial line runs at " + std::to_string(speed) + " bits per second");
    int fd = open_device(path);
    if (fd < 0)
        throw_open_failure(errno, path);
    termios original{};
    if (::tcgetattr(fd, &original) != 0) {
        int err = errno;
        ::close(fd);
        throw DoorError(error_code::device_unavailable, "cannot use", path,
                        std::string("it is no serial line (") + std::strerror(err) + ")");
    }
    termios wanted = line_modes(original, *code, eight_bit);
    termios accepted{};
    // tcsetattr succeeds when any part was applied; only the read-back tells whether
    // the speed was taken. (The framing is not read back: a pseudo-terminal always
    // reports 8N1, and a UART that has the speed has both framings.)
    if (::tcsetattr(fd, TCSANOW, &wanted) != 0 || ::tcgetattr(fd, &accepted) != 0 ||
        ::cfgetospeed(&accepted) != *code || ::cfgetispeed(&accepted) != *code) {
        ::tcsetattr(fd, TCSANOW, &original);
        ::close(fd);
        throw DoorError(error_code::illegal_function_call, "cannot use", path,
                        "it does not take " + std::to_string(speed) + " bits per second");
    }
    bool modem_signals = false;
    modem_carrier(fd, modem_signals);
    auto line =
        std::make_unique<TerminalLine>(LineDescriptors{fd, fd, true, true, false}, modem_signals);
    // Closing puts the board's settings back, except that HUPCL stays cleared.
    original.c_cflag &= ~HUPCL;
    line->restore_on_close(original);
    return line;
}

}  // namespace

std::unique_ptr<SerialLine> open_serial_line(const std::string& port, long speed, bool eight_bit) {
    PortName name = resolve_port(port);
    if (name.standard_io)
        return open_standard_io();
    if (name.socket_fd >= 0)
        return open_socket_line(name.socket_fd);
    if (name.device.empty())
        throw DoorError(error_code::device_unavailable, "cannot open", port,
                        "no such port (COM1, COM2, a device path, STDIO or TELNET:n)");
    return open_device_line(name.device, speed, eight_bit);
}

bool standard_error_reaches_caller(const std::string& port) {
    std::vector<int> caller_fds;
    if (port == "STDIO") {
        caller_fds = {STDIN_FILENO, STDOUT_FILENO};
    } else if (int fd = telnet_port_descriptor(port); fd >= 0) {
        caller_fds = {fd};
    } else if (int fd = rlogin_port_descriptor(port); fd >= 0) {
        caller_fds = {fd};
    }
    struct stat error_file;
    if (::fstat(STDERR_FILENO, &error_file) != 0)
        return false;
    for (int fd : caller_fds) {
        struct stat line_file;
        if (::fstat(fd, &line_file) == 0 && line_file.st_dev == error_file.st_dev &&
            line_file.st_ino == error_file.st_ino)
            return true;
    }
    return false;
}

namespace {

// One file: the same device for device files (a terminal has many names), the same
// inode for anything else.
bool same_file(const struct stat& a, const struct stat& b) {
    if (S_ISCHR(a.st_mode) || S_ISCHR(b.st_mode))
        return S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode) && a.st_rdev == b.st_rdev;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool port_is_console(const std::string& port) {
    PortName name = resolve_port(port);
    if (name.standard_io)
        return true;
    int fd = name.socket_fd >= 0 ? name.socket_fd : rlogin_port_descriptor(port);
    struct stat line_file;
    if (fd >= 0 ? ::fstat(fd, &line_file) != 0
                : name.device.empty() || ::stat(name.device.c_str(), &line_file) != 0)
        return false;
    for (int console_fd : {STDIN_FILENO, STDOUT_FILENO}) {
        struct stat console_file;
        if (::fstat(console_fd, &console_file) == 0 && same_file(line_file, console_file))
            return true;
    }
    return false;
}

bool port_handed_over(const std::string& port) {
    PortName name = resolve_port(port);
    return name.standard_io || name.socket_fd >= 0;
}

bool port_carrier(const std::string& port) {
    PortName name = resolve_port(port);
    if (name.standard_io)
        return !far_end_gone(STDIN_FILENO);
    if (name.socket_fd >= 0)
        return socket_peer_present(name.socket_fd);
    if (name.device.empty())
        return false;
    // Opening a port that nobody holds open raises DTR in the driver; nothing here
    // changes it, and HUPCL is cleared so that closing does not drop it.
    int fd = open_device(name.device);
    if (fd < 0)
        return false;
    keep_dtr_on_close(fd);
    bool has_modem_signals = false;
    bool present = modem_carrier(fd, has_modem_signals);
    if (!has_modem_signals)
        present = !far_end_gone(fd);
    ::close(fd);
    return present;
}

DescriptorLine descriptor_line(int fd) {
    if (fd < 0 || ::fcntl(fd, F_GETFD) < 0)
        return DescriptorLine::none;
    if (is_stream_socket(fd))
        return DescriptorLine::stream_socket;
    return ::isatty(fd) ? DescriptorLine::terminal : DescriptorLine::none;
}

void raise_dtr_on_port(const std::string& port) {
    PortName name = resolve_port(port);
    if (name.device.empty())  // standard I/O and sockets have no modem signals
        return;
    int fd = open_device(name.device);
    if (fd < 0)
        return;
    keep_dtr_on_close(fd);
    int dtr = TIOCM_DTR;
    ::ioctl(fd, TIOCMBIS, &dtr);
    ::close(fd);
}

}  // namespace platform
