// Files as the door uses them: DOS-style names, text lines, appended log lines,
// files of fixed-length records, and an advisory lock for the shared sign store.
//
// Names follow DOS rules because boards and sysops write them that way: a backslash
// separates directories, and an existing file whose exact name is not there is found
// by matching each part of the path without regard to letter case. Every failure is
// thrown as a DoorError with the error code of the failure (53 file not found,
// 76 path not found, 62 input past end, 63 bad record number, ...).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The host path of a file or directory named DOS-style: each part that exists is
// matched without regard to case; a part that does not exist is kept as given
// (so a new file is created with the name as given).
std::string resolve_dos_path(const std::string& name);
// Throw the error of a missing file: 76 when its directory is missing, else 53.
[[noreturn]] void throw_missing(const std::string& name);

// A text file read line by line; lines end in CR LF, LF or CR, and a last line
// without a line end counts.
class TextFileReader {
  public:
    explicit TextFileReader(const std::string& name);  // throws 53, 76, 70, ...
    // The next line without its line end; throws 62 when there is none.
    std::string read_line();
    bool at_end() const { return position_ >= content_.size(); }

  private:
    std::string content_;
    std::size_t position_ = 0;
};

// A text file created (or replaced) for writing; bytes go to disk by close() or
// the destructor, on every way out.
class TextFileWriter {
  public:
    explicit TextFileWriter(const std::string& name);
    ~TextFileWriter();
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;
    void write(std::string_view bytes);
    void close();

  private:
    void flush();
    int fd_ = -1;
    std::string pending_;
};

// Append one line and its CR LF to a text file in one write (O_APPEND), creating
// the file when absent.
void append_line(const std::string& name, std::string_view line);

// Record n (from 1) of a file of fixed-length records; throws 63 for n < 1 and
// 62 when the file ends before the record does.
std::string read_record(const std::string& name, std::size_t record_size, long n);

// A file of fixed-length records open for reading and writing, created empty when
// it does not exist. Records count from 1; the count is floor(length / size).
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
    void write(long n, std::string_view record);
    // Advisory lock on the whole file (fcntl), waiting for other holders; released
    // by unlock() or close().
    void lock();
    void unlock();
    void close();

  private:
    int fd_ = -1;
    std::size_t record_size_ = 0;
};

}  // namespace platform
