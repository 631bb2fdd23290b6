// What every fuzz target shares: a private directory for the files the readers
// open, the input written there as a file, and the way a broken rule ends the run
// (a message and abort(), which libFuzzer reports with the input). The working
// directory is left alone: libFuzzer reads its corpus by the paths it was given.
#pragma once

#include <string>
#include <string_view>

namespace fuzz_support {

// The path of a file in the process's own new directory under the temporary
// directory ($TMPDIR), made on first use and removed when the process exits.
std::string private_path(const std::string& name);
// Create or replace a file with exactly these bytes.
void write_file(const std::string& name, std::string_view bytes);
// The whole file, or "" when it is missing.
std::string read_file(const std::string& name);
// Report a broken rule and abort.
[[noreturn]] void fail(const std::string& what);

}  // namespace fuzz_support
