// Records read by number, and the sign store's record file with its lock.
#include "platform/record_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/door_error.h"
#include "platform/dos_path.h"
#include "platform/file_io.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "platform/system_call.h"

namespace platform {

std::string read_record(const std::string& name, std::size_t record_size, long n) {
    if (n < 1)
        throw DoorError(error_code::bad_record_number, "bad record number");
    std::string path = host_path(name);
    int fd = open_or_throw(name, path, O_RDONLY);
    std::string record(record_size, '\0');
    std::size_t got = 0;
    off_t offset = static_cast<off_t>(n - 1) * static_cast<off_t>(record_size);
    while (got < record_size) {
        ssize_t r = retry_on_eintr([&] {
            return ::pread(fd, record.data() + got, record_size - got,
                           offset + static_cast<off_t>(got));
        });
        if (r < 0) {
            int err = errno;
            ::close(fd);
            throw_errno(err, "cannot read", shown_path(path));
        }
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    std::size_t length = file_length(fd);
    ::close(fd);
    if (got < record_size)
        throw DoorError(error_code::input_past_end,
                        "cannot read record " + std::to_string(n) + " of", shown_path(path),
                        only_so_many(length / record_size, length, "record"));
    return record;
}

RecordFile::RecordFile(const std::string& name, std::size_t record_size)
    : path_(host_path(name)),
      fd_(open_or_throw(name, path_, O_RDWR | O_CREAT)),
      record_size_(record_size) {}

RecordFile::~RecordFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

RecordFile::RecordFile(RecordFile&& other) noexcept
    : path_(std::move(other.path_)),
      fd_(std::exchange(other.fd_, -1)),
      record_size_(other.record_size_) {}

RecordFile& RecordFile::operator=(RecordFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        path_ = std::move(other.path_);
        fd_ = std::exchange(other.fd_, -1);
        record_size_ = other.record_size_;
    }
    return *this;
}

long RecordFile::count() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        throw_errno(errno, "cannot read", shown_path(path_));
    return static_cast<long>(static_cast<std::size_t>(st.st_size) / record_size_);
}

std::string RecordFile::read(long n) const {
    std::string record = read_block(n, 1);
    if (record.size() < record_size_)
        throw DoorError(error_code::input_past_end,
                        "cannot read record " + std::to_string(n) + " of", shown_path(path_),
                        only_so_many(file_length(fd_) / record_size_, file_length(fd_), "record"));
    return record;
}

std::string RecordFile::read_block(long first, long max_records) const {
    if (first < 1)
        throw DoorError(error_code::bad_record_number, "bad record number");
    std::size_t wanted = static_cast<std::size_t>(max_records) * record_size_;
    std::string bytes(wanted, '\0');
    std::size_t got = 0;
    off_t offset = static_cast<off_t>(first - 1) * static_cast<off_t>(record_size_);
    while (got < wanted) {
        ssize_t r = retry_on_eintr([&] {
            return ::pread(fd_, bytes.data() + got, wanted - got, offset + static_cast<off_t>(got));
        });
        if (r < 0)
            throw_errno(errno, "cannot read", shown_path(path_));
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    bytes.resize(got - got % record_size_);
    return bytes;
}

void RecordFile::write(long n, std::string_view record) {
    if (n < 1)
        throw DoorError(error_code::bad_record_number, "bad record number");
    off_t offset = static_cast<off_t>(n - 1) * static_cast<off_t>(record_size_);
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        throw_errno(errno, "cannot read", shown_path(path_));
    std::size_t done = 0;
    while (done < record.size()) {
        ssize_t w = retry_on_eintr([&] {
            return ::pwrite(fd_, record.data() + done, record.size() - done,
                            offset + static_cast<off_t>(done));
        });
        if (w < 0) {
            int err = errno;
            // A part written beyond the old end (a file-size limit or a full disk
            // stopped the rest) is cut off again.
            if (done > 0 && offset + static_cast<off_t>(record.size()) > st.st_size)
                (void)!::ftruncate(fd_, st.st_size);
            throw_errno(err, "cannot write", shown_path(path_));
        }
        done += static_cast<std::size_t>(w);
    }
}

void RecordFile::lock(std::chrono::milliseconds longest_wait, SerialLine* caller_line) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // Tried without waiting, again and again, so that the wait has its bound. The
    // pause between tries grows: a node holds the lock for milliseconds, so the first
    // tries come soon, and a holder that stays is asked only twice a second. Signals
    // end a pause at once (no SA_RESTART), and so does the caller's hang-up where
    // the line's descriptor shows it; a modem's carrier is asked at every try.
    constexpr int first_pause_ms = 10;
    constexpr int longest_pause_ms = 500;
    int pause_ms = first_pause_ms;
    bool watch_line = caller_line != nullptr;
    auto give_up = std::chrono::steady_clock::now() + longest_wait;
    for (;;) {
        if (retry_on_eintr([&] { return ::fcntl(fd_, F_SETLK, &fl); }) == 0)
            return;
        if (errno != EACCES && errno != EAGAIN)
            throw_errno(errno, "cannot lock", shown_path(path_));
        if (termination_signalled() || hangup_signalled())
            throw DoorError(error_code::permission_denied, "cannot lock", shown_path(path_),
                            "the wait for another node was ended by a signal");
        if (caller_line != nullptr && !caller_line->carrier())
            throw DoorError(error_code::permission_denied, "cannot lock", shown_path(path_),
                            "the wait for another node was ended by a hang-up");
        auto now = std::chrono::steady_clock::now();
        if (now >= give_up)
            throw DoorError(error_code::permission_denied, "cannot lock", shown_path(path_),
                            "another node holds it locked");
        long left = std::chrono::ceil<std::chrono::milliseconds>(give_up - now).count();
        int timeout_ms = static_cast<int>(std::min<long>(left, pause_ms));
        pause_ms = std::min(pause_ms * 2, longest_pause_ms);
        // Only a hang-up is watched for (POLLHUP and POLLERR come unasked, POLLRDHUP
        // is a socket's caller closing): his keys stay for the read after the lock.
        // A line that shows a hang-up but still has carrier (bytes he sent before it
        // wait unread) would show it at once again: it is not watched any more.
        int line_fd = watch_line ? caller_line->wait_fd() : -1;
        pollfd p{line_fd, POLLRDHUP, 0};
        if (::poll(line_fd >= 0 ? &p : nullptr, line_fd >= 0 ? 1 : 0, timeout_ms) > 0)
            watch_line = false;
    }
}

void RecordFile::unlock() {
    struct flock fl {};
    fl.l_type = F_UNLCK;
    fl.l_whence = SEEK_SET;
    ::fcntl(fd_, F_SETLK, &fl);
}

void RecordFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
