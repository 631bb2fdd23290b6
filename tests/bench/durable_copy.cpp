// The benchmark table's baseline for /O: a minimal program that writes files as
// durably as the door writes its bulletins, and does nothing else. For each pair
// SOURCE TARGET it reads SOURCE whole, writes its bytes to a temporary file beside
// TARGET, puts them on disk (fsync), and renames the temporary file to TARGET.
// Exit status 0 when every file was written, 1 otherwise.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// All of the file `path`, into `bytes`; false when it cannot be read.
bool read_whole(const char* path, std::string& bytes) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    return n == 0;
}

// `bytes` under `target`: written aside, on disk, then renamed into place.
bool write_durably(const std::string& target, const std::string& bytes) {
    std::size_t slash = target.rfind('/');
    std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::string temporary = target.substr(0, base) + "." + target.substr(base) + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::fchmod(fd, 0644);
    std::size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    bool ok = written == bytes.size() && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok)
        ::unlink(temporary.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s SOURCE TARGET [SOURCE TARGET ...]\n", argv[0]);
        return 1;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string bytes;
        if (!read_whole(argv[i], bytes) || !write_durably(argv[i + 1], bytes)) {
            std::perror(argv[i + 1]);
            return 1;
        }
    }
    return 0;
}
