// A file of fixed-size pages kept beside another file, as a cache of it: read and
// written page by page in place, or replaced whole. A new file takes the owner and
// the mode of the file it stands beside, so that every user the sysop lets at that
// file may use this one too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_io.h"

namespace platform {

class PageFile {
  public:
    PageFile() = default;
    // The existing file at host path `path` (not a DOS-style name: a path the door
    // has made) opened for reading and writing, or for reading where it may not be
    // written; not open when there is none or it cannot be opened.
    PageFile(const std::string& path, std::size_t page_size);
    ~PageFile();
    PageFile(PageFile&& other) noexcept;
    PageFile& operator=(PageFile&& other) noexcept;
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // The file's length in bytes.
    std::uint64_t length() const;
    // Page n (from 0); "" when the file ends before it or it cannot be read.
    std::string read_page(std::uint64_t n) const;
    // Write page n in one write; throws the failure's code.
    void write_page(std::uint64_t n, std::string_view page);
    // Put what has been written on disk (its data; the length with it).
    void sync();
    // Replace the file with `bytes`: written under a temporary name in its
    // directory, put on disk, renamed over the old one and the directory put on disk,
    // so that the name always stands for a whole file, old or new. The new file has
    // `ownership` (an owner the door may not give it keeps the door's); the file is
    // then open on the new one. Throws the failure's code.
    void replace(std::string_view bytes, const FileOwnership& ownership);
    void close();

  private:
    std::string path_;  // the host path, for the words of a failure
    std::size_t page_size_ = 0;
    int fd_ = -1;
};

}  // namespace platform
