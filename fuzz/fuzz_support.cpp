// The private directory, the file helpers and failure report of the fuzz targets.
#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fuzz_support {
namespace {

std::string private_directory;

void remove_private_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(private_directory, ignored);
}

}  // namespace

std::string private_path(const std::string& name) {
    if (private_directory.empty()) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "siderix-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            fail("cannot make a private directory in " + pattern);
        private_directory = pattern;
        std::atexit(remove_private_directory);
    }
    return private_directory + "/" + name;
}

void write_file(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        fail("cannot write " + name);
}

std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void fail(const std::string& what) {
    std::fprintf(stderr, "broken rule: %s\n", what.c_str());
    std::abort();
}

}  // namespace fuzz_support
