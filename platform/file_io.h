// The descriptor-level steps that the door's kinds of files share: opening with the
// error codes of a failure, writing all of a buffer, a file's length, and the words
// that say why a line or record is not there.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Who owns a file and what its mode lets others do.
struct FileOwnership {
    uid_t owner = 0;
    gid_t group = 0;
    unsigned mode = 0644;  // permission bits only
};

// Open host path `path` of the file named `name` (0644 when created); a missing file
// throws 53 or 76, any other failure its own code.
int open_or_throw(const std::string& name, const std::string& path, int flags);
// Write all of `bytes`; 0, or the errno of the write that failed, with `written`
// telling how much had gone before it.
int write_fully(int fd, std::string_view bytes, std::size_t& written);
// Write all of `bytes` or throw the failure's code for the file at `path`.
void write_all(int fd, std::string_view bytes, const std::string& path);
// The length of open file `fd` in bytes; 0 where it cannot be told.
std::size_t file_length(int fd);
// Why a file of `count` lines or records (and `bytes` bytes) has not the one asked
// for: "it is empty", "it has only 1 line", "it has only 7 records".
std::string only_so_many(std::size_t count, std::size_t bytes, const char* unit);

}  // namespace platform
