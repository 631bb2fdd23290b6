// DOS-style file names on the host's file system.
//
// Names follow DOS rules because boards and sysops write them that way: a backslash
// separates directories, and an existing file whose exact name is not there is found
// by matching each part of the path without regard to letter case. A name with a
// NUL byte in it is a bad file name or number (52), a character the file system
// does not take: the system would see only its front part. A name too long is 64.
#pragma once

#include <string>

namespace platform {

// The host path of a file or directory named DOS-style: each part that exists is
// matched without regard to case; a part that does not exist is kept as given
// (so a new file is created with the name as given).
std::string resolve_dos_path(const std::string& name);
// The same path as the words of a failure give it: from the current directory when
// it is relative.
std::string shown_dos_path(const std::string& name);
// Throw the error of a missing file: 76 when its directory is missing, else 53.
[[noreturn]] void throw_missing(const std::string& name);

// The host path of `name` for opening it; throws 52 for a name with a NUL byte.
std::string host_path(const std::string& name);
// Host path `path` as the sysop finds it: a relative path is shown from the current
// directory, which the door's script chose.
std::string shown_path(const std::string& path);

}  // namespace platform
