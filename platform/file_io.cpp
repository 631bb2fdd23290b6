// Opening, writing and measuring files by descriptor, with the error codes of failures.
#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/door_error.h"
#include "platform/dos_path.h"
#include "platform/system_call.h"

namespace platform {

// Opens, writes and measures files by descriptor; failures to open or write are thrown as door
// errors, except that write_fully returns the errno for its caller to judge.
int open_or_throw(const std::string& name, const std::string& path, int flags) {
    int fd = retry_on_eintr([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0644); });
    if (fd < 0) {
        // ENOENT stands for a missing file and a missing directory alike, so throw_missing tells
        // 53 from 76 by the name.
        if (errno == ENOENT)
            throw_missing(name);
        throw_errno(errno, "cannot open", shown_path(path));
    }
    return fd;
}

int write_fully(int fd, std::string_view bytes, std::size_t& written) {
    written = 0;
    while (written < bytes.size()) {
        // A write may take only a part: after 4096 of 10000 bytes, the next starts at offset 4096.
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

std::string only_so_many(std::size_t count, std::size_t bytes, const char* unit) {
    if (bytes == 0)
        return "it is empty";
    // Reached with some bytes but no whole unit, as with 100 bytes of 128-byte records.
    if (count == 0)
        return std::string("it is shorter than one ") + unit;
    return "it has only " + std::to_string(count) + " " + unit + (count == 1 ? "" : "s");
}

std::size_t file_length(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 ? static_cast<std::size_t>(st.st_size) : 0;
}

}  // namespace platform
