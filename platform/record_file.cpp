// Records read by number, and the sign store's record file with its lock.
#include "platform/record_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/door_error.h"
#include "platform/dos_path.h"
#include "platform/file_io.h"
#include "platform/file_lock.h"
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

FileOwnership RecordFile::ownership() const {
    struct stat st;
    if (::fstat(fd_, &st) != 0)
        throw_errno(errno, "cannot read", shown_path(path_));
    return {st.st_uid, st.st_gid, static_cast<unsigned>(st.st_mode & 0777)};
}

std::string RecordFile::beside(const std::string& extension) const {
    std::string path = path_;
    if (char* real = ::realpath(path_.c_str(), nullptr)) {
        path = real;
        ::free(real);
    }
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1))
        path.erase(dot);
    return path + extension;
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

void RecordFile::lock(LockKind kind, std::chrono::milliseconds longest_wait,
                      SerialLine* caller_line) {
    lock_whole_file(fd_, path_, kind, longest_wait, caller_line);
}

void RecordFile::unlock() {
    unlock_whole_file(fd_);
}

void RecordFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace platform
