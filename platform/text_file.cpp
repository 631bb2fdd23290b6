// Text files read by lines, written whole, and appended by lines.
#include "platform/text_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/door_error.h"
#include "platform/dos_path.h"
#include "platform/file_io.h"
#include "platform/system_call.h"

namespace platform {
namespace {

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
    // A page at a time: the files are a few lines long, and a door's stack keeps
    // every page it has once touched (with stack-clash protection, every page of a
    // large buffer is touched on entry) for as long as the door lives, each door
    // of a door server apart from all others.
    char buffer[4096];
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
    int fd = open_or_create_durably(name, path, O_WRONLY | O_APPEND);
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
    // The line on disk before the door goes on: a failure it records is often the
    // last thing a door does before a machine in trouble goes down.
    bool synced = err == 0 && ::fdatasync(fd) == 0;
    int sync_err = errno;
    ::close(fd);
    if (err != 0)
        throw_errno(err, "cannot write", shown_path(path));
    if (!synced)
        throw_errno(sync_err, "cannot put on disk", shown_path(path));
}

}  // namespace platform
