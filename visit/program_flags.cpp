// The answers to --help, -h and --version, and to an unknown "--" word, which the
// board never passes: its starts are a node number, LOCAL, "?" and the /-options.
#include "visit/program_flags.h"

#include <string_view>

#include "platform/process.h"

namespace {

// The exit status of a command line that is not understood (EX_USAGE).
constexpr int usage_error = 64;

}  // namespace

std::string usage_text() {
    return "Usage: siderix [node] [/D=dropfile] [/P=14] [/M[=speed]] [/C[=speed]] [/K]\n"
           "               [/Tdigit] [/A=MM/DD]\n"
           "       siderix [LOCAL]           play at the console, the name asked for\n"
           "       siderix /O[=name] [/H]    write the day's horoscopes as bulletin files\n"
           "                                 (/H: and as a web page, name.HTM)\n"
           "       siderix ?                 the door's own help\n"
           "       siderix --help | -h | --version\n"
           "A board start reads SIDERIX.CFG (8 lines: the sysop's names, the drop file,\n"
           "the port, the board's name, the limits, the sysop's message) in the current\n"
           "directory; /D=dropfile names the drop file in place of line 3; /K keeps the\n"
           "last screen until the caller presses a key.\n"
           "The manual: man siderix\n";
}

std::string version_text() {
    return std::string("siderix ") + SIDERIX_VERSION + "\n";
}

std::optional<int> answer_program_flag(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string_view word = argv[i];
        if (word == "--help" || word == "-h") {
            platform::write_standard_output(usage_text());
            return 0;
        }
        if (word == "--version") {
            platform::write_standard_output(version_text());
            return 0;
        }
        if (word.starts_with("--")) {
            platform::write_standard_error(usage_text());
            return usage_error;
        }
    }
    return std::nullopt;
}
