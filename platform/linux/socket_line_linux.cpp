// The caller on a connected TCP socket that the board hands the door, in telnet.
//
// The socket is the board's: it negotiated the connection before the door started,
// and it goes on with the caller over its own copy of the descriptor when the door
// ends. So the door changes nothing on it: it is never shut down (that would hang up
// the board's caller), its file status flags stay as they are (the file description
// is shared, and the board may read it blocking), and closing the line only stops
// using it, leaving the descriptor number in place so that nothing opened later in
// the process takes it over. Reads and writes are recv and send with MSG_DONTWAIT;
// send has MSG_NOSIGNAL too, so a caller who has gone is EPIPE, not SIGPIPE.
//
// What the caller sends goes through the telnet decoder: only his data is input. The
// door's bytes go out with 0xFF doubled. Where the door owns the connection (no
// board negotiated it) it offers character mode first. Carrier is the connection: it ends with end
// of file (the caller closed) once every data byte he sent before it has been read,
// with a reset, or with a failed send.
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

#include "platform/door_error.h"
#include "platform/linux/line_delivery.h"
#include "platform/linux/line_write.h"
#include "platform/linux/socket_line.h"
#include "platform/port_descriptor.h"
#include "platform/serial_line.h"
#include "platform/system_call.h"
#include "platform/telnet_codec.h"

namespace platform {
namespace {

// Reads in one look for input, while they bring only telnet commands: a caller who
// sends nothing but negotiation cannot hold the door in one look.
constexpr int reads_per_look = 8;
constexpr std::size_t read_size = 512;

// The telnet line over socket `fd`. A hang-up makes the socket readable, which wakes
// a wait by itself: no carrier tick.
class SocketLine : public SerialLine {
  public:
    explicit SocketLine(int fd) : fd_(fd) {}
    ~SocketLine() override { close(); }

    void write(std::string_view bytes) override;
    bool input_waiting() override;
    int read_byte() override;
    void discard_input() override;
    bool carrier() override;
    // A socket has no modem signals.
    void raise_dtr() override {}
    int wait_fd() override { return open_ && !lost_ ? fd_ : -1; }
    void limit_write_wait(std::chrono::milliseconds longest) override {
        write_deadline_ = std::chrono::steady_clock::now() + longest;
    }
    void offer_character_mode() override;
    // Until the kernel's send queue is empty: a board that closes its copy of the
    // socket at once, with keys of the caller's unread, resets the connection, which
    // throws away whatever is still queued.
    void deliver() override {
        if (open_ && !lost_)
            deliver_written(fd_, fd_, OutputReader::socket, PtyBacklog{});
    }
    void close() override { open_ = false; }

  private:
    void fill();
    void send_replies();
    bool data_waiting() const { return data_start_ < data_.size(); }

    int fd_;
    bool open_ = true;
    bool lost_ = false;  // end of file, a reset or a failed send seen
    TelnetDecoder decoder_;
    std::string data_;  // the caller's decoded bytes not yet read
    std::size_t data_start_ = 0;
    std::string replies_;  // answers to his telnet commands not yet sent
    // Past this moment a write waits for room no more (limit_write_wait).
    std::chrono::steady_clock::time_point write_deadline_ =
        std::chrono::steady_clock::time_point::max();
};

void SocketLine::write(std::string_view bytes) {
    if (!open_ || lost_)
        return;
    // Answers still waiting go first, where they belong in the stream. They are
    // taken before the write, since a wait for room inside it may read more.
    std::string out = std::move(replies_);
    replies_.clear();
    out += telnet_encode(bytes);
    if (write_to_line(*this, fd_, out, send_bytes_quietly, write_deadline_) ==
        LineWrite::far_end_gone)
        lost_ = true;
}

// IAC WILL ECHO, IAC WILL SGA: the client stops echoing and sends each key as it is
// typed. Its answers (DO or DONT) are taken out by the decoder unanswered, as a
// reply to an offer must be.
void SocketLine::offer_character_mode() {
    replies_ += telnet_character_mode_offer();
    send_replies();
}

// Read what the socket has until some data has come, without waiting. Answers to
// the caller's commands are only queued here: this also runs inside a write's wait
// for room, where they would land in the middle of the door's bytes.
void SocketLine::fill() {
    if (!open_ || lost_ || data_waiting())
        return;
    data_.clear();
    data_start_ = 0;
    char chunk[read_size];
    for (int i = 0; i < reads_per_look && data_.empty(); ++i) {
        ssize_t n = retry_on_eintr([&] { return ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT); });
        if (n > 0) {
            decoder_.feed(std::string_view(chunk, static_cast<std::size_t>(n)), data_, replies_);
            continue;
        }
        // End of file, or a failure of the connection (ECONNRESET, ETIMEDOUT, ...).
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            lost_ = true;
        return;
    }
}

// Send the queued answers if the socket takes them now; what it does not take stays
// queued for the next write.
void SocketLine::send_replies() {
    if (replies_.empty() || !open_ || lost_)
        return;
    ssize_t n = retry_on_eintr([&] { return send_bytes_quietly(fd_, replies_); });
    if (n > 0)
        replies_.erase(0, static_cast<std::size_t>(n));
    else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
        lost_ = true;
}

bool SocketLine::input_waiting() {
    fill();
    send_replies();
    return data_waiting();
}

int SocketLine::read_byte() {
    if (!input_waiting())
        return -1;
    return static_cast<unsigned char>(data_[data_start_++]);
}

// What the socket has now goes through the decoder, so that the telnet state stays
// whole (a command split across the end of what is dropped still decodes) and the
// commands among the caller's keys are answered; only his data is dropped. The
// reads are bounded, as in fill().
void SocketLine::discard_input() {
    constexpr int most_reads = 64;
    data_.clear();
    data_start_ = 0;
    char chunk[read_size];
    for (int i = 0; i < most_reads && open_ && !lost_; ++i) {
        ssize_t n = retry_on_eintr([&] { return ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT); });
        if (n > 0) {
            decoder_.feed(std::string_view(chunk, static_cast<std::size_t>(n)), data_, replies_);
            data_.clear();
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            lost_ = true;
        break;
    }
    send_replies();
}

bool SocketLine::carrier() {
    if (!open_)
        return false;
    fill();
    return !lost_;
}

}  // namespace

bool is_stream_socket(int fd) {
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode))
        return false;
    int type = 0;
    socklen_t size = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) == 0 && type == SOCK_STREAM;
}

std::unique_ptr<SerialLine> open_socket_line(int fd) {
    if (!is_stream_socket(fd))
        throw DoorError(error_code::device_unavailable, "cannot use",
                        "TELNET:" + std::to_string(fd),
                        "descriptor " + std::to_string(fd) + " is no open stream socket");
    return std::make_unique<SocketLine>(fd);
}

int telnet_port_descriptor(const std::string& port) {
    return port_descriptor(port, "TELNET:");
}

bool socket_peer_present(int fd) {
    if (!is_stream_socket(fd))
        return false;
    char c;
    ssize_t n = retry_on_eintr([&] { return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT); });
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

}  // namespace platform
