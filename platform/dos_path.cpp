// DOS-style names resolved on the host: backslashes, and parts matched without
// regard to case.
#include "platform/dos_path.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/door_error.h"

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

std::string host_path(const std::string& name) {
    if (name.find('\0') != std::string::npos)
        throw DoorError(error_code::bad_file_name_or_number, "NUL byte in a file name");
    return resolve_dos_path(name);
}

}  // namespace platform
