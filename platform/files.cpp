// Files with DOS-style names, text lines, appended lines and record files.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/door_error.h"
#include "platform/process.h"
#include "platform/serial_line.h"
#include "platform/system_call.h"

namespace platform {
namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

bool same_ignoring_case(const std::string& a, const char* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (lower(a[i]) != lower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

std::string with_slashes(std::string name) {
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

// Join `part` to `base`, taking the existing entry of `base` that matches `part`
// without regard to case when the exact name is missing.
std::string join_matching(const std::string& base, const std::string& part) {
    std::string exact = base.empty() ? part : (base == "/" ? "/" + part : base + "/" + part);
    if (part.empty() || part == "." || part == ".." || exists(exact))
        return exact;
    DIR* dir = ::opendir(base.empty() ? "." : base.c_str());
    if (dir == nullptr)
        return exact;
    std::string found = exact;
    while (dirent* entry = ::readdir(dir)) {
        if (same_ignoring_case(part, entry->d_name)) {
            found = base.empty() ? entry->d_name : (base == "/" ? "/" : base + "/") + entry->d_name;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

// Resolve the parts of `path`, its last part too when `resolve_last`.
std::string resolve_parts(const std::string& path, bool resolve_last) {
    if (exists(path))
        return path;
    std::string base = path.starts_with("/") ? "/" : "";
    std::size_t start = base.size();
    while (start <= path.size()) {
        std::size_t slash = path.find('/', start);
        bool last = slash == std::string::npos;
        std::string part = path.substr(start, last ? std::string::npos : slash - start);
        if (last && !resolve_last) {
            base = base.empty() ? part : (base == "/" ? "/" + part : base + "/" + part);
        } else if (!part.empty()) {
            base = join_matching(base, part);
        }
        if (last)
            break;
        start = slash + 1;
    }
    return base.empty() ? path : base;
}

// `path` as the sysop finds it: a relative path is shown from the current
// directory, which the door's script chose.
std::string shown_path(const std::string& path) {
    if (path.starts_with("/"))
        return path;
    char* directory = ::getcwd(nullptr, 0);
    if (directory == nullptr)
        return path;
    std::string shown = std::string(directory) + (path.empty() ? "" : "/" + path);
    ::free(directory);
    return shown;
}

// Write all of `bytes`; 0, or the errno of the write that failed, with `written`
// telling how much had gone before it.
int write_fully(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        ssize_t n = retry_on_eintr(
            [&] { return ::write(fd, bytes.data() + written, bytes.size() - written); });
        if (n < 0)
            return errno;
        written += static_cast<std::size_t>(n);
    }
    return 0;
}

void write_all(int fd, std::string_view bytes, const std::string& path) {
    std::size_t written = 0;
    if (int err = write_fully(fd, bytes, written); err != 0)
        throw_errno(err, "cannot write", shown_path(path));
}

// The host path of `name`. A NUL byte is a character no file system takes in a
// name (52); the system would see only the part before it.
std::string host_path(const std::string& name) {
    if (name.find('\0') != std::string::npos)
        throw DoorError(error_code::bad_file_name_or_number, "NUL byte in a file name");
    return resolve_dos_path(name);
}

int open_or_throw(const std::string& name, const std::string& path, int flags) {
    int fd = retry_on_eintr([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0644); });
    if (fd < 0) {
        if (errno == ENOENT)
            throw_missing(name);
        throw_errno(errno, "cannot open", shown_path(path));
    }
    return fd;
}

// Put the entries of the directory of `path` on disk. A file created, renamed or
// removed there keeps its name after a power cut only once this is done; the
// fsync of the file itself puts its bytes on disk, not its name. A file system
// that cannot sync a directory (EINVAL) has nothing more to do.
void sync_directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string directory =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    int fd = retry_on_eintr(
        [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0)
        throw_errno(errno, "cannot put on disk", shown_path(path));
    int synced = ::fsync(fd);
    int err = errno;
    ::close(fd);
    if (synced != 0 && err != EINVAL)
        throw_errno(err, "cannot put on disk", shown_path(path));
}

// Open `path` for reading and writing, creating it empty when it does not exist. A
// file created is put in its directory on disk at once, so that the records later
// written and synced into it cannot be lost with its name.
int open_or_create_durably(const std::string& name, const std::string& path) {
    for (;;) {
        int fd = retry_on_eintr([&] { return ::open(path.c_str(), O_RDWR | O_CLOEXEC); });
        if (fd >= 0)
            return fd;
        if (errno != ENOENT)
            break;
        fd = retry_on_eintr(
            [&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644); });
        if (fd >= 0) {
            try {
                sync_directory_of(path);
            } catch (...) {
                ::close(fd);
                throw;
            }
            return fd;
        }
        if (errno != EEXIST)
            break;
        // Another node created it meanwhile: open his.
    }
    if (errno == ENOENT)
        throw_missing(name);
    throw_errno(errno, "cannot open", shown_path(path));
}

// Why a file of `count` lines or records (and `bytes` bytes) has not the one asked
// for: "it is empty", "it has only 1 line", "it has only 7 records".
std::string only_so_many(std::size_t count, std::size_t bytes, const char* unit) {
    if (bytes == 0)
        return "it is empty";
    if (count == 0)
        return std::string("it is shorter than one ") + unit;
    return "it has only " + std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

// The length of open file `fd` in bytes; 0 where it cannot be told.
std::size_t file_length(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

// Why a file of secrets with status `st` may not be used: who else owns it, or
// what its mode lets others do; "" when it is the door's own.
std::string exposure_of(const struct stat& st) {
    std::string fault;
    uid_t door_user = ::geteuid();
    if (st.st_uid != door_user && st.st_uid != 0)
        fault = "its owner is uid " + std::to_string(st.st_uid) + ", wanted the door's user (uid " +
                std::to_string(door_user) + ") or root";
    if ((st.st_mode & (S_IWGRP | S_IWOTH | S_IROTH)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        fault += (fault.empty() ? "its mode " : "; its mode ") + std::string(mode) +
                 " is too open, wanted no write by group or others and no read by others "
                 "(chmod 600 or 640)";
    }
    return fault;
}

}  // namespace

std::string resolve_dos_path(const std::string& name) {
    return resolve_parts(with_slashes(name), true);
}

std::string shown_dos_path(const std::string& name) {
    return shown_path(resolve_dos_path(name));
}

void throw_missing(const std::string& name) {
    std::string path = resolve_parts(with_slashes(name), false);
    std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) {
        struct stat st;
        std::string dir = path.substr(0, slash);
        if (::stat(dir.c_str(), &st) != 0)
            throw DoorError(error_code::path_not_found, "cannot open", shown_path(path),
                            std::strerror(errno));
        if (!S_ISDIR(st.st_mode))
            throw DoorError(error_code::path_not_found, "cannot open", shown_path(path),
                            std::strerror(ENOTDIR));
    }
    throw DoorError(error_code::file_not_found, "cannot open", shown_path(path),
                    std::strerror(ENOENT));
}

TextFileReader::TextFileReader(const std::string& name, Secrecy secrecy) : path_(host_path(name)) {
    int fd = open_or_throw(name, path_, O_RDONLY);
    if (secrecy == Secrecy::secrets) {
        // Judged on the file that was opened, so that it cannot be swapped between
        // the look and the read.
        struct stat st;
        std::string fault = ::fstat(fd, &st) == 0 ? exposure_of(st) : std::strerror(errno);
        if (!fault.empty()) {
            ::close(fd);
            throw DoorError(error_code::permission_denied, "will not use", shown_path(path_),
                            fault);
        }
    }
    char buffer[65536];
    for (;;) {
        ssize_t n = retry_on_eintr([&] { return ::read(fd, buffer, sizeof buffer); });
        if (n < 0) {
            int err = errno;
            ::close(fd);
            throw_errno(err, "cannot read", shown_path(path_));
        }
        if (n == 0)
            break;
        content_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
}

std::string TextFileReader::read_line() {
    if (at_end())
        throw DoorError(error_code::input_past_end,
                        "cannot read line " + std::to_string(lines_read_ + 1) + " of",
                        shown_path(path_), only_so_many(lines_read_, content_.size(), "line"));
    ++lines_read_;
    std::size_t end = content_.find_first_of("\r\n", position_);
    if (end == std::string::npos)
        end = content_.size();
    std::string line = content_.substr(position_, end - position_);
    position_ = end;
    if (position_ < content_.size()) {
        bool cr = content_[position_] == '\r';
        ++position_;
        if (cr && position_ < content_.size() && content_[position_] == '\n')
            ++position_;
    }
    return line;
}

TextFileWriter::TextFileWriter(const std::string& name) : path_(host_path(name)) {
    // An existing file that may not be written stays as it is, as an open for
    // writing would have found.
    if (::access(path_.c_str(), F_OK) == 0 && ::access(path_.c_str(), W_OK) != 0)
        throw_errno(errno, "cannot replace", shown_path(path_));
    // The temporary name: the file's own, hidden, with a unique ending, in its
    // directory (so that the rename stays within one file system).
    std::size_t slash = path_.rfind('/');
    std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::string pattern = path_.substr(0, base) + "." + path_.substr(base) + ".XXXXXX";
    fd_ = retry_on_eintr([&] { return ::mkostemp(pattern.data(), O_CLOEXEC); });
    if (fd_ < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw_missing(name);
        throw_errno(errno, "cannot create", shown_path(path_));
    }
    temporary_ = pattern;
    // mkostemp makes the file for its owner only; the finished file gets the
    // permissions a newly created one has.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0644 & ~mask);
}

TextFileWriter::~TextFileWriter() {
    abandon();
}

void TextFileWriter::write(std::string_view bytes) {
    pending_.append(bytes);
    if (pending_.size() >= 65536)
        flush();
}

void TextFileWriter::flush() {
    std::string bytes = std::move(pending_);
    pending_.clear();
    write_all(fd_, bytes, path_);
}

void TextFileWriter::close() {
    if (fd_ < 0)
        return;
    try {
        flush();
        if (::fsync(fd_) != 0)
            throw_errno(errno, "cannot write", shown_path(path_));
        int fd = std::exchange(fd_, -1);
        if (::close(fd) != 0 && errno != EINTR) {
            int err = errno;
            ::unlink(temporary_.c_str());
            throw_errno(err, "cannot write", shown_path(path_));
        }
        if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
            int err = errno;
            ::unlink(temporary_.c_str());
            throw_errno(err, "cannot put in place", shown_path(path_));
        }
        // The new name on disk too: until then a power cut can bring back the old
        // file, or none, after the file has been reported done.
        sync_directory_of(path_);
    } catch (...) {
        abandon();
        throw;
    }
}

void TextFileWriter::abandon() {
    pending_.clear();
    if (fd_ < 0)
        return;
    ::close(std::exchange(fd_, -1));
    ::unlink(temporary_.c_str());
}

void append_line(const std::string& name, std::string_view line) {
    std::string path = host_path(name);
    int fd = open_or_throw(name, path, O_WRONLY | O_APPEND | O_CREAT);
    std::string bytes(line);
    bytes += "\r\n";
    std::size_t written = 0;
    int err = write_fully(fd, bytes, written);
    if (err != 0 && written > 0) {
        // Appending leaves the offset just past what was written. The part is cut
        // off again, unless another node's line has come after it meanwhile.
        off_t end = ::lseek(fd, 0, SEEK_CUR);
        struct stat st;
        if (end >= static_cast<off_t>(written) && ::fstat(fd, &st) == 0 && st.st_size == end)
            (void)!::ftruncate(fd, end - static_cast<off_t>(written));
    }
    ::close(fd);
    if (err != 0)
        throw_errno(err, "cannot write", shown_path(path));
}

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
    : path_(host_path(name)), fd_(open_or_create_durably(name, path_)), record_size_(record_size) {}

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

void RecordFile::sync() {
    if (::fdatasync(fd_) != 0)
        throw_errno(errno, "cannot put on disk", shown_path(path_));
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
