// What a process did to the files of one directory, read from strace's log of its
// system calls: each creation, write, truncation, sync, rename and removal in order,
// with the file it touched (an identity that stays with the file through renames)
// and the bytes written, and what it wrote to everything else (the caller's line,
// the screen) in between. The log is strace's, run as
//     strace -o LOG -qq -y -xx -s 1048576 -e trace=<trace_calls> PROGRAM ...
// so that every descriptor carries its path (-y) and every string its bytes in hex
// (-xx). System calls are what the kernel sees: a call libc makes of its own (the
// open inside mkostemp) is there too, which a preloaded library would miss.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace crash_test {

// The calls strace is asked to trace.
inline const char* const trace_calls =
    "open,openat,creat,write,pwrite64,writev,pwritev,pwritev2,ftruncate,truncate,fsync,"
    "fdatasync,sync_file_range,syncfs,rename,renameat,renameat2,unlink,unlinkat,link,linkat,"
    "lseek,close,dup,dup2,dup3,fcntl,mmap,msync";

// One step of what the process did.
struct FileOp {
    enum class Kind {
        create,          // a new, empty file takes `name`
        write,           // `bytes` written into `file` at `offset`
        truncate,        // `file` cut (or grown) to `length`
        sync_file,       // fsync or fdatasync of `file`: its data on disk
        rename,          // the file of `name` takes the name `to`, replacing any there
        unlink,          // `name` removed
        sync_directory,  // fsync of the directory: its entries on disk
        elsewhere,       // `bytes` written outside the directory (the line, the screen)
    };
    Kind kind = Kind::elsewhere;
    int file = -1;     // create, write, truncate, sync_file
    std::string name;  // create, unlink; rename: the old name
    std::string to;    // rename: the new name
    std::uint64_t offset = 0;
    std::string bytes;  // write, elsewhere
    std::uint64_t length = 0;

    bool is_directory_op() const {
        return kind == Kind::create || kind == Kind::rename || kind == Kind::unlink;
    }
    bool is_data_op() const { return kind == Kind::write || kind == Kind::truncate; }
};

inline FileOp step(FileOp::Kind kind) {
    FileOp op;
    op.kind = kind;
    return op;
}

// A trace read into steps, or why it could not be.
struct Trace {
    std::vector<FileOp> ops;
    std::vector<std::string> unknown;  // calls on the directory's files the model lacks
};

namespace detail {

inline int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// The bytes of strace's "\x41\x42" (or of the part of a <...> path), which -xx
// writes for every byte.
inline std::string unhex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            bytes += static_cast<char>(hex_digit(text[i + 2]) * 16 + hex_digit(text[i + 3]));
            i += 3;
        } else {
            bytes += text[i];
        }
    }
    return bytes;
}

// The top-level arguments of "name(a, b, {c, d}, "e")", split at their commas.
inline std::vector<std::string> split_arguments(const std::string& inside) {
    std::vector<std::string> args;
    std::string current;
    int depth = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < inside.size(); ++i) {
        char c = inside[i];
        if (quoted) {
            current += c;
            if (c == '\\' && i + 1 < inside.size())
                current += inside[++i];
            else if (c == '"')
                quoted = false;
            continue;
        }
        if (c == '"')
            quoted = true;
        else if (c == '{' || c == '[' || c == '<' || c == '(')
            ++depth;
        else if (c == '}' || c == ']' || c == '>' || c == ')')
            --depth;
        if (c == ',' && depth == 0) {
            args.push_back(current);
            current.clear();
            if (i + 1 < inside.size() && inside[i + 1] == ' ')
                ++i;
            continue;
        }
        current += c;
    }
    if (!current.empty())
        args.push_back(current);
    return args;
}

// A descriptor as -y shows it, "7<\x2f...>": its number and path.
struct Descriptor {
    long number = -1;
    std::string path;
};
inline Descriptor descriptor(const std::string& arg) {
    Descriptor d;
    std::size_t open = arg.find('<');
    std::string number = arg.substr(0, open);
    d.number = number == "AT_FDCWD" ? AT_FDCWD : std::strtol(number.c_str(), nullptr, 10);
    if (open != std::string::npos && arg.back() == '>')
        d.path = unhex(arg.substr(open + 1, arg.size() - open - 2));
    return d;
}

// The bytes of a quoted string argument.
inline std::string string_argument(const std::string& arg) {
    std::size_t first = arg.find('"');
    std::size_t last = arg.rfind('"');
    if (first == std::string::npos || last == first)
        return "";
    return unhex(arg.substr(first + 1, last - first - 1));
}

}  // namespace detail

// The lines of the logs of several processes in the order their calls were made:
// each log's lines keep their order, and lines of different logs go by the time
// stamp strace's -ttt puts in front of each (the moment the call was entered;
// calls made under a lock therefore come in the lock's order). A log without time
// stamps is taken whole, in its place. Each line with the number of its log.
inline std::vector<std::pair<std::size_t, std::string>> merged_lines(
    const std::vector<std::string>& logs) {
    struct Line {
        double time;
        std::size_t log;
        std::size_t order;
        std::string text;
    };
    std::vector<Line> lines;
    for (std::size_t l = 0; l < logs.size(); ++l) {
        std::size_t start = 0;
        while (start < logs[l].size()) {
            std::size_t end = logs[l].find('\n', start);
            if (end == std::string::npos)
                end = logs[l].size();
            std::string text = logs[l].substr(start, end - start);
            start = end + 1;
            double time = 0;
            std::size_t blank = text.find(' ');
            if (blank != std::string::npos && blank > 0 &&
                text.find_first_not_of("0123456789.") == blank) {
                time = std::strtod(text.c_str(), nullptr);
                text = text.substr(blank + 1);
            }
            lines.push_back({time, l, lines.size(), std::move(text)});
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) {
        return a.time != b.time ? a.time < b.time : a.order < b.order;
    });
    std::vector<std::pair<std::size_t, std::string>> merged;
    for (Line& line : lines) merged.emplace_back(line.log, std::move(line.text));
    return merged;
}

// Read strace's logs `logs` of processes (one log each) whose files of interest
// are those directly in `directory` (an absolute path), which held the files
// `before` (name -> bytes) when they started. Each of those files is identity 0,
// 1, ... in the order of their names; files the processes create get the next ones.
inline Trace read_traces(const std::vector<std::string>& logs, const std::string& directory,
                         const std::map<std::string, std::string>& before) {
    using namespace detail;
    Trace trace;
    std::map<std::string, int> file_of;   // name in the directory -> identity
    std::map<int, std::uint64_t> length;  // identity -> length now
    int next_file = 0;
    for (const auto& [name, bytes] : before) {
        length[next_file] = bytes.size();  // where an append to it goes
        file_of[name] = next_file++;
    }
    struct Open {
        int file = -1;  // -1: not a file of the directory
        bool is_directory = false;
        bool append = false;
        std::uint64_t offset = 0;
    };
    std::map<std::pair<std::size_t, long>, Open> fds;  // (log, descriptor) -> file
    // The name in the directory of a path, "" when it is not directly in it.
    auto name_in = [&](const std::string& path) -> std::string {
        std::string prefix = directory + "/";
        if (!path.starts_with(prefix))
            return "";
        std::string name = path.substr(prefix.size());
        return name.find('/') == std::string::npos ? name : "";
    };
    // The name of `path` given relative to descriptor `at`.
    auto name_at = [&](const Descriptor& at, const std::string& path) -> std::string {
        if (path.starts_with("/"))
            return name_in(path);
        return at.path == directory ? (path.find('/') == std::string::npos ? path : "")
                                    : name_in(at.path + "/" + path);
    };
    auto write_into = [&](const Open& o, std::uint64_t offset, const std::string& bytes) {
        FileOp op = step(FileOp::Kind::write);
        op.file = o.file;
        op.offset = offset;
        op.bytes = bytes;
        length[o.file] = std::max(length[o.file], offset + bytes.size());
        trace.ops.push_back(op);
    };

    for (const auto& entry : merged_lines(logs)) {
        const std::size_t process = entry.first;
        const std::string& line = entry.second;
        std::size_t paren = line.find('(');
        std::size_t equals = line.rfind(") = ");
        if (paren == std::string::npos || equals == std::string::npos || equals < paren)
            continue;
        std::string call = line.substr(0, paren);
        std::vector<std::string> args = split_arguments(line.substr(paren + 1, equals - paren - 1));
        std::string result = line.substr(equals + 4);
        if (result.starts_with("-1") || result.starts_with("?"))
            continue;  // failed: nothing changed
        long value = std::strtol(result.c_str(), nullptr, 0);
        auto fd_arg = [&](std::size_t i) { return descriptor(args.at(i)); };
        auto open_of = [&](std::size_t i) -> Open* {
            auto found = fds.find({process, fd_arg(i).number});
            return found == fds.end() ? nullptr : &found->second;
        };

        if (call == "openat" || call == "open" || call == "creat") {
            std::size_t flags_at = call == "openat" ? 2 : 1;
            std::string flags = call == "creat" ? "O_CREAT|O_TRUNC|O_WRONLY" : args.at(flags_at);
            Descriptor opened = descriptor(result);
            Open o;
            o.append = flags.find("O_APPEND") != std::string::npos;
            if (opened.path == directory) {
                o.is_directory = true;
            } else if (std::string name = name_in(opened.path); !name.empty()) {
                auto found = file_of.find(name);
                if (found == file_of.end()) {
                    FileOp op = step(FileOp::Kind::create);
                    op.file = next_file++;
                    op.name = name;
                    file_of[name] = op.file;
                    trace.ops.push_back(op);
                    o.file = op.file;
                } else {
                    o.file = found->second;
                    if (flags.find("O_TRUNC") != std::string::npos && length[o.file] != 0) {
                        FileOp op = step(FileOp::Kind::truncate);
                        op.file = o.file;
                        trace.ops.push_back(op);
                        length[o.file] = 0;
                    }
                }
            }
            fds[{process, opened.number}] = o;
        } else if (call == "write" || call == "pwrite64") {
            Open* o = open_of(0);
            std::string bytes = string_argument(args.at(1)).substr(0, std::size_t(value));
            if (o == nullptr || o->file < 0) {
                FileOp op = step(FileOp::Kind::elsewhere);
                op.bytes = bytes;
                trace.ops.push_back(op);
            } else if (call == "pwrite64") {
                write_into(*o, std::strtoull(args.at(3).c_str(), nullptr, 10), bytes);
            } else {
                std::uint64_t at = o->append ? length[o->file] : o->offset;
                write_into(*o, at, bytes);
                o->offset = at + bytes.size();
            }
        } else if (call == "lseek") {
            if (Open* o = open_of(0))
                o->offset = static_cast<std::uint64_t>(value);
        } else if (call == "ftruncate") {
            if (Open* o = open_of(0); o != nullptr && o->file >= 0) {
                FileOp op = step(FileOp::Kind::truncate);
                op.file = o->file;
                op.length = std::strtoull(args.at(1).c_str(), nullptr, 10);
                length[o->file] = op.length;
                trace.ops.push_back(op);
            }
        } else if (call == "fsync" || call == "fdatasync") {
            if (Open* o = open_of(0)) {
                FileOp op =
                    step(o->is_directory ? FileOp::Kind::sync_directory : FileOp::Kind::sync_file);
                op.file = o->file;
                if (o->is_directory || o->file >= 0)
                    trace.ops.push_back(op);
            }
        } else if (call == "rename" || call == "renameat" || call == "renameat2") {
            bool at = call != "rename";
            Descriptor cwd{AT_FDCWD, directory};
            std::string from = at ? name_at(fd_arg(0), string_argument(args.at(1)))
                                  : name_at(cwd, string_argument(args.at(0)));
            std::string to = at ? name_at(fd_arg(2), string_argument(args.at(3)))
                                : name_at(cwd, string_argument(args.at(1)));
            if (!from.empty() || !to.empty()) {
                FileOp op = step(FileOp::Kind::rename);
                op.name = from;
                op.to = to;
                file_of[to] = file_of[from];
                file_of.erase(from);
                trace.ops.push_back(op);
            }
        } else if (call == "unlink" || call == "unlinkat") {
            bool at = call == "unlinkat";
            Descriptor cwd{AT_FDCWD, directory};
            std::string name = at ? name_at(fd_arg(0), string_argument(args.at(1)))
                                  : name_at(cwd, string_argument(args.at(0)));
            if (!name.empty()) {
                FileOp op = step(FileOp::Kind::unlink);
                op.name = name;
                file_of.erase(name);
                trace.ops.push_back(op);
            }
        } else if (call == "close") {
            fds.erase({process, fd_arg(0).number});
        } else if (call == "dup" || call == "dup2" || call == "dup3" ||
                   (call == "fcntl" && args.at(1).starts_with("F_DUPFD"))) {
            if (Open* o = open_of(0))
                fds[{process, descriptor(result).number}] = *o;
        } else if (call == "writev" || call == "pwritev" || call == "pwritev2" ||
                   call == "truncate" || call == "link" || call == "linkat" ||
                   call == "sync_file_range" || call == "msync" ||
                   (call == "mmap" && args.size() > 4 &&
                    args[3].find("MAP_SHARED") != std::string::npos)) {
            // Not in the model: a test that meets one on the directory's files must say so.
            bool touches = false;
            for (const std::string& arg : args)
                if (arg.find('<') != std::string::npos && !name_in(descriptor(arg).path).empty())
                    touches = true;
            if (touches)
                trace.unknown.push_back(line.substr(0, 200));
        }
    }
    return trace;
}

// The log of one process.
inline Trace read_trace(const std::string& log, const std::string& directory,
                        const std::map<std::string, std::string>& before) {
    return read_traces({log}, directory, before);
}

}  // namespace crash_test
