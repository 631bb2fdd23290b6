// Every state a crash can leave a directory in, given the files it held before and
// the steps a process then took on them (tests/support/syscall_trace.h), in the
// manner of the ALICE and CrashMonkey studies of crash consistency.
//
// The crash comes after any step. What the steps before it did reaches the disk as
// a file system without a battery guarantees, and no more:
// - A write is split at the file system's page boundaries (4096 bytes); each piece
//   of it, and each truncation, is on disk once an fsync or fdatasync of its file
//   has followed it. Until then each is lost or kept independently of the others:
//   every subset of them while there are at most `all_subsets_up_to`, beyond that
//   all lost, all kept, and each one alone lost or alone kept. A lost piece of a
//   file that later pieces made longer reads as zeros.
// - A creation, rename or removal is on disk once an fsync of the directory has
//   followed it; the fsync of the file itself does not make its name durable.
//   Until then they reach the disk in their order (the journal keeps them so), so
//   any first so many of them are kept and the rest lost.
// - A process killed (SIGKILL) loses nothing it has done: that state, every step
//   kept, is among them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/syscall_trace.h"

namespace crash_test {

using Files = std::map<std::string, std::string>;  // name -> bytes

// One state a crash leaves.
struct CrashState {
    std::size_t cut = 0;     // the steps taken before the crash: ops [0, cut)
    bool as_killed = false;  // every step taken kept, as a kill leaves it
    std::size_t lost = 0;    // pieces and names not on disk
    Files files;
};

struct CrashModel {
    std::uint64_t page = 4096;
    std::size_t all_subsets_up_to = 8;
};

namespace detail {

// A step as the disk takes it: a piece of a write, a truncation, a name.
struct Piece {
    std::size_t origin;              // index of its FileOp
    std::uint64_t from = 0, to = 0;  // for a write: the bytes [from, to) of op.bytes
};

inline std::vector<Piece> pieces_of(const std::vector<FileOp>& ops, std::size_t cut,
                                    std::uint64_t page) {
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < cut; ++i) {
        const FileOp& op = ops[i];
        if (op.kind == FileOp::Kind::write) {
            std::uint64_t at = 0;
            while (at < op.bytes.size()) {
                std::uint64_t page_end = (op.offset + at) / page * page + page;
                std::uint64_t to = std::min<std::uint64_t>(op.bytes.size(), page_end - op.offset);
                pieces.push_back({i, at, to});
                at = to;
            }
        } else if (op.is_data_op() || op.is_directory_op()) {
            pieces.push_back({i});
        }
    }
    return pieces;
}

// Whether the step at `origin` is on disk at `cut`: a sync of its kind followed it.
inline bool durable(const std::vector<FileOp>& ops, std::size_t origin, std::size_t cut) {
    const FileOp& op = ops[origin];
    for (std::size_t i = origin + 1; i < cut; ++i) {
        if (op.is_directory_op() && ops[i].kind == FileOp::Kind::sync_directory)
            return true;
        if (op.is_data_op() && ops[i].kind == FileOp::Kind::sync_file && ops[i].file == op.file)
            return true;
    }
    return false;
}

inline Files replay(const Files& before, const std::vector<FileOp>& ops,
                    const std::vector<Piece>& pieces, const std::vector<bool>& kept) {
    std::map<std::string, int> entry;
    std::map<int, std::string> content;
    int identity = 0;
    for (const auto& [name, bytes] : before) {
        entry[name] = identity;
        content[identity++] = bytes;
    }
    for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (!kept[p])
            continue;
        const FileOp& op = ops[pieces[p].origin];
        switch (op.kind) {
            case FileOp::Kind::create:
                entry[op.name] = op.file;
                content[op.file].clear();
                break;
            case FileOp::Kind::write: {
                std::string& bytes = content[op.file];
                std::uint64_t at = op.offset + pieces[p].from;
                std::uint64_t size = pieces[p].to - pieces[p].from;
                if (bytes.size() < at + size)
                    bytes.resize(at + size, '\0');
                bytes.replace(at, size, op.bytes, pieces[p].from, size);
                break;
            }
            case FileOp::Kind::truncate:
                content[op.file].resize(op.length, '\0');
                break;
            case FileOp::Kind::rename:
                if (auto found = entry.find(op.name); found != entry.end()) {
                    int file = found->second;
                    entry.erase(found);
                    entry[op.to] = file;
                }
                break;
            case FileOp::Kind::unlink:
                entry.erase(op.name);
                break;
            default:
                break;
        }
    }
    Files files;
    for (const auto& [name, file] : entry) files[name] = content[file];
    return files;
}

}  // namespace detail

// Every state a crash after each step of `ops` can leave, starting from `before`
// (whose names, in order, are the files 0, 1, ... of the trace).
inline std::vector<CrashState> crash_states(const Files& before, const std::vector<FileOp>& ops,
                                            const CrashModel& model = {}) {
    using namespace detail;
    std::vector<CrashState> states;
    for (std::size_t cut = 0; cut <= ops.size(); ++cut) {
        if (cut > 0 && cut < ops.size() && ops[cut - 1].kind == FileOp::Kind::elsewhere)
            continue;  // the same files as the cut before it; the end is always one
        std::vector<Piece> pieces = pieces_of(ops, cut, model.page);
        std::vector<std::size_t> free_data, free_names;
        for (std::size_t p = 0; p < pieces.size(); ++p) {
            if (durable(ops, pieces[p].origin, cut))
                continue;
            (ops[pieces[p].origin].is_directory_op() ? free_names : free_data).push_back(p);
        }
        // The choices of which free data pieces reach the disk, as bit sets.
        std::vector<std::vector<bool>> data_choices;
        std::size_t n = free_data.size();
        if (n <= model.all_subsets_up_to) {
            for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << n); ++mask) {
                std::vector<bool> choice(n);
                for (std::size_t i = 0; i < n; ++i) choice[i] = (mask >> i) & 1;
                data_choices.push_back(choice);
            }
        } else {
            data_choices.push_back(std::vector<bool>(n, true));
            data_choices.push_back(std::vector<bool>(n, false));
            for (std::size_t i = 0; i < n; ++i) {
                std::vector<bool> one_lost(n, true), one_kept(n, false);
                one_lost[i] = false;
                one_kept[i] = true;
                data_choices.push_back(one_lost);
                data_choices.push_back(one_kept);
            }
        }
        for (const std::vector<bool>& data : data_choices) {
            for (std::size_t names_kept = 0; names_kept <= free_names.size(); ++names_kept) {
                std::vector<bool> kept(pieces.size(), true);
                std::size_t lost = 0;
                for (std::size_t i = 0; i < n; ++i)
                    if (!data[i]) {
                        kept[free_data[i]] = false;
                        ++lost;
                    }
                for (std::size_t i = names_kept; i < free_names.size(); ++i) {
                    kept[free_names[i]] = false;
                    ++lost;
                }
                CrashState state;
                state.cut = cut;
                state.lost = lost;
                state.as_killed = lost == 0;
                state.files = replay(before, ops, pieces, kept);
                states.push_back(std::move(state));
            }
        }
    }
    return states;
}

// How many of `states` differ in their files.
inline std::size_t distinct_states(const std::vector<CrashState>& states) {
    std::set<Files> seen;
    for (const CrashState& state : states) seen.insert(state.files);
    return seen.size();
}

// The position in `ops` just past the step whose bytes elsewhere (on the line or
// the screen) complete the `occurrence`-th (from 1) `text`; ops.size() + 1 when
// they never do. Bytes of several writes are read as one stream.
inline std::size_t step_after_text(const std::vector<FileOp>& ops, const std::string& text,
                                   int occurrence) {
    std::string stream;
    int found = 0;
    std::size_t searched = 0;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].kind != FileOp::Kind::elsewhere)
            continue;
        stream += ops[i].bytes;
        for (;;) {
            std::size_t at = stream.find(text, searched);
            if (at == std::string::npos)
                break;
            searched = at + text.size();
            if (++found == occurrence)
                return i + 1;
        }
    }
    return ops.size() + 1;
}

}  // namespace crash_test
