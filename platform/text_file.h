// Text files as the door uses them: read line by line, written aside and put in
// place whole, and appended one line at a time. Every failure is thrown as a
// DoorError with the error code of the failure (53 file not found, 76 path not
// found, 62 input past end, 70 a file of secrets that others may see, ...).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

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
// stays as it was until then.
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

}  // namespace platform
