// Pages read and written in place, and a whole file put in place by a rename.
#include "platform/page_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/door_error.h"
#include "platform/dos_path.h"
#include "platform/file_io.h"
#include "platform/system_call.h"

namespace platform {
namespace {

// The directory of host path `path`, "." for a name without one.
std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

PageFile::PageFile(const std::string& path, std::size_t page_size)
    : path_(path), page_size_(page_size) {
    fd_ = retry_on_eintr([&] { return ::open(path_.c_str(), O_RDWR | O_CLOEXEC); });
    if (fd_ < 0 && (errno == EACCES || errno == EROFS || errno == EPERM))
        fd_ = retry_on_eintr([&] { return ::open(path_.c_str(), O_RDONLY | O_CLOEXEC); });
}

PageFile::~PageFile() {
    close();
}

PageFile::PageFile(PageFile&& other) noexcept
    : path_(std::move(other.path_)),
      page_size_(other.page_size_),
      fd_(std::exchange(other.fd_, -1)) {}

PageFile& PageFile::operator=(PageFile&& other) noexcept {
    if (this != &other) {
        close();
        path_ = std::move(other.path_);
        page_size_ = other.page_size_;
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

std::uint64_t PageFile::length() const {
    return fd_ < 0 ? 0 : file_length(fd_);
}

std::string PageFile::read_page(std::uint64_t n) const {
    if (fd_ < 0)
        return "";
    std::string page(page_size_, '\0');
    std::size_t got = 0;
    off_t offset = static_cast<off_t>(n * page_size_);
    while (got < page_size_) {
        ssize_t r = retry_on_eintr([&] {
            return ::pread(fd_, page.data() + got, page_size_ - got,
                           offset + static_cast<off_t>(got));
        });
        if (r <= 0)
            return "";
        got += static_cast<std::size_t>(r);
    }
    return page;
}

void PageFile::write_page(std::uint64_t n, std::string_view page) {
    off_t offset = static_cast<off_t>(n * page_size_);
    std::size_t done = 0;
    while (done < page.size()) {
        ssize_t w = retry_on_eintr([&] {
            return ::pwrite(fd_, page.data() + done, page.size() - done,
                            offset + static_cast<off_t>(done));
        });
        if (w < 0)
            throw_errno(errno, "cannot write", shown_path(path_));
        done += static_cast<std::size_t>(w);
    }
}

void PageFile::sync() {
    if (::fdatasync(fd_) != 0)
        throw_errno(errno, "cannot write", shown_path(path_));
}

void PageFile::replace(std::string_view bytes, const FileOwnership& ownership) {
    std::string directory = directory_of(path_);
    std::size_t base = path_.rfind('/') == std::string::npos ? 0 : path_.rfind('/') + 1;
    std::string temporary = path_.substr(0, base) + "." + path_.substr(base) + ".XXXXXX";
    int fd = retry_on_eintr([&] { return ::mkostemp(temporary.data(), O_CLOEXEC); });
    if (fd < 0)
        throw_errno(errno, "cannot create", shown_path(path_));
    auto fail = [&](const char* action) {
        int err = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        throw_errno(err, action, shown_path(path_));
    };
    // The owner first, as a change of owner may take set-id bits away; where the
    // door may not give the file away, its group at least.
    if (::fchown(fd, ownership.owner, ownership.group) != 0)
        (void)!::fchown(fd, static_cast<uid_t>(-1), ownership.group);
    if (::fchmod(fd, ownership.mode & 0777) != 0)
        fail("cannot create");
    std::size_t written = 0;
    if (int err = write_fully(fd, bytes, written); err != 0) {
        errno = err;
        fail("cannot write");
    }
    if (::fsync(fd) != 0)
        fail("cannot write");
    if (::rename(temporary.c_str(), path_.c_str()) != 0)
        fail("cannot put in place");
    close();
    fd_ = fd;
    int dir = retry_on_eintr(
        [&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

void PageFile::close() {
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

}  // namespace platform
