// Files as the door uses them: DOS-style names, text lines, appended log lines,
// files of fixed-length records, and an advisory lock for the shared sign store.
//
// Names follow DOS rules because boards and sysops write them that way: a backslash
// separates directories, and an existing file whose exact name is not there is found
// by matching each part of the path without regard to letter case. A name with a
// NUL byte in it is a bad file name or number (52), a character the file system
// does not take: the system would see only its front part. A name too long is 64.
// Every failure is thrown as a DoorError with the error code of the failure (53 file
// not found, 76 path not found, 62 input past end, 63 bad record number, ...).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

class SerialLine;

// The host path of a file or directory named DOS-style: each part that exists is
// matched without regard to case; a part that does not exist is kept as given
// (so a new file is created with the name as given).
std::string resolve_dos_path(const std::string& name);
// The same path as the words of a failure give it: from the current directory when
// it is relative.
std::string shown_dos_path(const std::string& name);
// Throw the error of a missing file: 76 when its directory is missing, else 53.
[[noreturn]] void throw_missing(const std::string& name);

// Whom a file that is read must be kept from. A file of secrets is read only when
// it is the door's own: owned by the door's user or root and written by nobody
// else, as sshd takes a user's authorized_keys, and besides read by nobody but its
// owner and group (the group may read it, so that a file of root's can be given
// to the door's group to read and not change). Otherwise it is not read at all,
// and the failure is 70 with the file's owner or mode and what is wanted.
enum class Secrecy {
    none,     // any file that can be read
    secrets,  // owner the door's user or root; no write by group or others, no read by others
};

// A text file read line by line; lines end in CR LF, LF or CR, and a last line
// without a line end counts.
class TextFileReader {
  public:
    // Throws 53, 76, 70, ...; 70 also for a file of secrets that others may see or change.
    explicit TextFileReader(const std::string& name, Secrecy secrecy = Secrecy::none);
    // The next line without its line end; throws 62 when there is none.
    std::string read_line();
    bool at_end() const { return position_ >= content_.size(); }

  private:
    std::string path_;  // the host path, for the words of a failure
    std::string content_;
    std::size_t position_ = 0;
    std::size_t lines_read_ = 0;
};

// A text file created (or replaced) for writing. It is written aside, under a
// temporary name in its own directory, and takes its name only when close() has
// written all of it: a file that fails half-way (a full disk, a file-size limit)
// or is given up never stands under the name, and an older file of that name
// stays as it was until then. close() puts the file's bytes on disk (fsync)
// before the rename and its new name after it (fsync of the directory), so that a
// power cut leaves under the name the old file or the new one whole, and the new
// one once close() has returned.
class TextFileWriter {
  public:
    explicit TextFileWriter(const std::string& name);
    // Gives the file up unless close() has put it in place.
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;
    void write(std::string_view bytes);
    // Write the rest, put the complete file on disk and in place of any older one.
    void close();
    // Remove what has been written; the name keeps what it had.
    void abandon();

  private:
    void flush();
    int fd_ = -1;
    std::string path_;       // the file's host path
    std::string temporary_;  // where it is written until close()
    std::string pending_;
};

// Append one line and its CR LF to a text file in one write (O_APPEND), creating
// the file when absent. A write that fails part-way takes its part back, so the
// file never holds half a line.
void append_line(const std::string& name, std::string_view line);

// Record n (from 1) of a file of fixed-length records; throws 63 for n < 1 and
// 62 when the file ends before the record does.
std::string read_record(const std::string& name, std::size_t record_size, long n);

// A file of fixed-length records open for reading and writing, created empty when
// it does not exist (and then its name put on disk at once). Records count from 1;
// the count is floor(length / size).
class RecordFile {
  public:
    RecordFile() = default;
    RecordFile(const std::string& name, std::size_t record_size);
    ~RecordFile();
    RecordFile(RecordFile&& other) noexcept;
    RecordFile& operator=(RecordFile&& other) noexcept;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    long count() const;
    std::string read(long n) const;
    // Up to `max_records` whole records from record `first` on, in one read: the
    // way to scan the file sequentially in large blocks.
    std::string read_block(long first, long max_records) const;
    // Write record n in one write. A write that fails part-way leaves the file's
    // length as it was, so the file never ends in a part of this record.
    void write(long n, std::string_view record);
    // Put what has been written on disk (fdatasync): until then a power cut may
    // lose any of it.
    void sync();
    // Advisory lock on the whole file (fcntl), waiting for another holder at most
    // `longest_wait`, and not at all once the run has been asked to end or has hung
    // up, or once `caller_line` (when given) has lost its caller; then fails with
    // 70, as an access to a locked file does. Released by unlock() or close().
    void lock(std::chrono::milliseconds longest_wait, SerialLine* caller_line = nullptr);
    void unlock();
    void close();

  private:
    std::string path_;  // the host path, for the words of a failure
    int fd_ = -1;
    std::size_t record_size_ = 0;
};

}  // namespace platform
