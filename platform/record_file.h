// Files of fixed-length records: one record read by number from a file of them
// (a drop file), and the shared sign store open for reading and writing with its
// advisory lock. Failures are thrown as DoorErrors (63 bad record number, 62 input
// past end, 70 locked by another node, ...).
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_io.h"
#include "platform/file_lock.h"

namespace platform {

class SerialLine;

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
    // The file's owner, group and permissions, for a file kept beside it.
    FileOwnership ownership() const;
    // The host path of a file kept beside this one, whatever name this one is opened
    // by: in the directory of the file itself (a symbolic link followed), named as
    // it is but for its extension, which is `extension` (".IDX").
    std::string beside(const std::string& extension) const;
    std::string read(long n) const;
    // Up to `max_records` whole records from record `first` on, in one read: the
    // way to scan the file sequentially in large blocks.
    std::string read_block(long first, long max_records) const;
    // Write record n in one write. A write that fails part-way leaves the file's
    // length as it was, so the file never ends in a part of this record.
    void write(long n, std::string_view record);
    // Advisory lock on the whole file, shared or exclusive (file_lock.h), waiting
    // for another holder asleep, at most `longest_wait`, and not at all once the run
    // has been asked to end or has hung up, or once `caller_line` (when given) has
    // lost its caller; then fails with 70, as an access to a locked file does.
    // Released by unlock() or close(); a lock held already is replaced.
    void lock(LockKind kind, std::chrono::milliseconds longest_wait,
              SerialLine* caller_line = nullptr);
    void unlock();
    void close();

  private:
    std::string path_;  // the host path, for the words of a failure
    int fd_ = -1;
    std::size_t record_size_ = 0;
};

}  // namespace platform
