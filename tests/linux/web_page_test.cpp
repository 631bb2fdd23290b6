// The web page of /O /H as a real browser shows it. The real program writes the
// bulletin files at several moments (every frequency factor, a sysop's line with
// markup in it, no configuration); headless Chromium, driven over its DevTools
// protocol by tests/browser/read_pages.mjs, loads each page and reads back its
// title, the text of each line and the colour of each run, which must be NAME.TXT
// line for line and the ANSI file's colour sequences run for run; tidy must find
// nothing to say about the page. The pages, what the browser read and its
// screenshots stay in the build tree, in browser-pages/ beside the program.
//
// Chromium is found on PATH or named by SIDERIX_CHROMIUM; the test is skipped,
// saying why, without it, node, the npm modules (`npm ci` in tests/browser) or tidy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "tests/support/door_harness.h"

namespace {

using namespace door_test;
namespace fs = std::filesystem;

// The first `name` on PATH that can be run, or "".
std::string on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? colon : colon - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return "";
}

// Chromium as SIDERIX_CHROMIUM names it, else from PATH.
std::string find_chromium() {
    const char* given = std::getenv("SIDERIX_CHROMIUM");
    if (given != nullptr && *given != '\0')
        return ::access(given, X_OK) == 0 ? given : "";
    for (const char* name : {"chromium", "chromium-browser"})
        if (std::string found = on_path(name); !found.empty())
            return found;
    return "";
}

// A command's standard output and error, and its exit status.
struct CommandResult {
    std::string output;
    int status = -1;
};

CommandResult run_command(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return result;
    char chunk[4096];
    while (std::size_t n = std::fread(chunk, 1, sizeof chunk, pipe)) result.output.append(chunk, n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A word for the shell, in single quotes.
std::string shell_word(const std::string& word) {
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// The PC colours that the ANSI file's sequences (after ESC "[0;") stand for, as a
// browser writes a computed colour: the sixteen-colour palette, bright for bold.
const std::map<std::string, std::string> colors_of_sequence = {
    {"1;37;40m", "rgb(255, 255, 255) on rgb(0, 0, 0)"},  // bright white
    {"34;40m", "rgb(0, 0, 170) on rgb(0, 0, 0)"},        // blue
    {"0;34;40m", "rgb(0, 0, 170) on rgb(0, 0, 0)"},      // blue
    {"1;31;40m", "rgb(255, 85, 85) on rgb(0, 0, 0)"},    // bright red
    {"1;33;40m", "rgb(255, 255, 85) on rgb(0, 0, 0)"},   // yellow
    {"1;32;40m", "rgb(85, 255, 85) on rgb(0, 0, 0)"},    // bright green
    {"1;34;40m", "rgb(85, 85, 255) on rgb(0, 0, 0)"},    // bright blue
};

// A text as JavaScript's JSON.stringify writes it (the texts here hold no control
// character but the line feed).
std::string json_string(const std::string& text) {
    std::string json = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            json += std::string("\\") + c;
        else if (c == '\n')
            json += "\\n";
        else
            json += c;
    }
    return json + "\"";
}

// What the browser must report for a page: its title, NAME.TXT's lines, one run per
// colour sequence of the ANSI file (its text up to the next sequence, without the
// empty lines at its end; a sequence with no text before the next one makes no
// run), the title's run blinking, and the 80 columns fitting both windows.
std::string expected_seen(const std::string& title, const std::string& text_file,
                          const std::string& ansi_file) {
    std::vector<std::string> lines = crlf_lines(text_file);
    std::string seen = "title: " + title +
                       "\nlang: en\ncharset: UTF-8\nscripts: 0\nother requests: 0\n";
    for (const std::string& line : lines) seen += "line: " + platform::cp437_to_utf8(line) + "\n";
    const std::string prefix = "\x1b[0;";
    bool first = true;
    for (std::size_t at = ansi_file.find(prefix); at != std::string::npos;) {
        std::size_t code_end = ansi_file.find('m', at) + 1;
        std::string code = ansi_file.substr(at + prefix.size(), code_end - at - prefix.size());
        std::size_t next = ansi_file.find(prefix, code_end);
        std::string text = ansi_file.substr(code_end, next == std::string::npos ? next : next - code_end);
        // The lines of the run joined by line feeds, its trailing empty lines dropped.
        std::vector<std::string> run_lines = crlf_lines(text);
        while (!run_lines.empty() && run_lines.back().empty()) run_lines.pop_back();
        std::string run;
        for (std::size_t i = 0; i < run_lines.size(); ++i)
            run += (i > 0 ? "\n" : "") + platform::cp437_to_utf8(run_lines[i]);
        at = next;
        if (run.empty())
            continue;
        auto colors = colors_of_sequence.find(code);
        std::string pair = colors == colors_of_sequence.end() ? "no PC colour for " + code
                                                              : colors->second;
        std::string foreground = pair.substr(0, pair.find(" on "));
        std::string motion =
            first ? "blinks from " + foreground + " to rgba(0, 0, 0, 0)" : std::string("steady");
        first = false;
        seen += "run: " + pair + ", " + motion + ", still when reduced: " + json_string(run) + "\n";
    }
    std::string fit = "80 columns, " + std::to_string(lines.size()) + " rows for " +
                      std::to_string(lines.size()) + " lines, no sideways scrolling\n";
    return seen + "1024 wide: " + fit + "phone 390 wide: " + fit;
}

// One run of the real program: the moment the clock stands still at, the tail, the
// configuration (none when empty), the files it writes and the page's title.
struct Moment {
    const char* name;
    const char* clock;
    std::vector<std::string> arguments;
    std::string config;
    std::string stem;
    std::string text_file;
    std::string title;
};

std::string config_with(const std::string& board, const std::string& sysop_line) {
    return "John\r\nSysop\r\ndorinfo1.def\r\nSTDIO\r\n" + board + "\r\n5\r\n30\r\n" + sysop_line +
           "\r\n";
}

const std::vector<Moment> moments = {
    {"daily-markup",
     "1990-12-21 14:05:09",
     {"/T1", "/O", "/H"},
     config_with("The Test Board & <Friends>",
                 "<script>alert(\"&amp;\")</script> & caf\x82 \xb1\xb2\xdb <b>bold</b>"),
     "SIDERIX",
     "SIDERIX.TXT",
     "The Test Board & <Friends> - Your Daily Horoscope! - Friday, December 21, 1990"},
    {"hourly-named-no-sysop-line",
     "2026-03-14 09:16:53",
     {"/T2", "/O=BULL", "/H"},
     config_with("The Test Board", ""),
     "BULL",
     "BULL.TXT",
     "The Test Board - Your Hourly Horoscope! - Saturday, March 14, 2026"},
    {"minutely-no-configuration",
     "2031-07-04 23:59:59",
     {"/H", "/T3", "/O"},
     "",
     "SIDERIX",
     "SIDERIX.TXT",
     "Your Minutely Horoscope! - Friday, July 4, 2031"},
    {"by-the-second-long-line",
     "2000-02-29 12:00:00",
     {"/T4", "/O=DAY.DOC", "/H"},
     config_with("The Test Board", std::string(70, '*') + " <" + std::string(10, '&') + ">"),
     "DAY",
     "DAY.DOC",
     "The Test Board - Your Secondly Horoscope! - Tuesday, February 29, 2000"},
};

std::string file_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(WebPageTest, ChromiumShowsEachPageAsTheTextAndAnsiFiles) {
    SKIP_WITHOUT_FAKETIME();
    if (!launcher_words().empty())
        GTEST_SKIP() << "a cross build: the browser reads the native build's pages, which are "
                        "the same bytes (the agreement table)";
    std::string chromium = find_chromium();
    if (chromium.empty())
        GTEST_SKIP() << "chromium not installed (or SIDERIX_CHROMIUM names no program)";
    std::string node = on_path("node");
    if (node.empty())
        GTEST_SKIP() << "node not installed (Debian package nodejs)";
    const fs::path browser_tests = fs::path(SIDERIX_SOURCE_DIR) / "tests" / "browser";
    if (!fs::exists(browser_tests / "node_modules" / "puppeteer-core" / "package.json"))
        GTEST_SKIP() << "puppeteer-core not installed: PUPPETEER_SKIP_DOWNLOAD=1 npm ci in "
                        "tests/browser";
    std::string tidy = on_path("tidy");
    if (tidy.empty())
        GTEST_SKIP() << "tidy not installed";

    const fs::path kept = fs::path(SIDERIX_BINARY).parent_path() / "browser-pages";
    fs::remove_all(kept);
    std::vector<fs::path> pages;
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        DoorDirectory directory;
        if (!m.config.empty())
            directory.write("SIDERIX.CFG", m.config);
        DoorLaunch launch;
        launch.arguments = m.arguments;
        launch.fixed_clock = true;
        launch.faketime = m.clock;  // standing still: both files of one composition
        Door door(directory, launch);
        ASSERT_TRUE(door.wait_end(10000).exited_with_zero());
        EXPECT_EQ(directory.read("QELMO.ERR"), "");
        fs::path where = kept / m.name;
        fs::create_directories(where);
        for (const std::string& name : {m.text_file, m.stem + ".ANS", m.stem + ".HTM"}) {
            ASSERT_TRUE(directory.exists(name)) << name;
            fs::copy_file(directory.path_of(name), where / name);
        }
        pages.push_back(where / (m.stem + ".HTM"));

        CommandResult tidied = run_command(shell_word(tidy) + " -e -q " + shell_word(pages.back()));
        EXPECT_EQ(tidied.status, 0) << tidied.output;
        EXPECT_EQ(tidied.output, "");
    }

    std::string command = "PUPPETEER_SKIP_DOWNLOAD=1 " + shell_word(node) + " " +
                          shell_word((browser_tests / "read_pages.mjs").string()) + " " +
                          shell_word(chromium);
    for (const fs::path& page : pages) command += " " + shell_word(page.string());
    CommandResult browser = run_command(command);
    std::printf("%s", browser.output.c_str());
    ASSERT_EQ(browser.status, 0) << browser.output;

    for (std::size_t i = 0; i < moments.size(); ++i) {
        const Moment& m = moments[i];
        SCOPED_TRACE(m.name);
        fs::path where = kept / m.name;
        EXPECT_EQ(file_bytes(where / (m.stem + ".SEEN")),
                  expected_seen(m.title, file_bytes(where / m.text_file),
                                file_bytes(where / (m.stem + ".ANS"))));
        EXPECT_GT(fs::file_size(where / (m.stem + ".PNG")), 0u);
    }
    std::printf("pages, what the browser read and its screenshots: %s\n", kept.c_str());
}

// A page that cannot take its name (a directory stands there) is a failure as a
// bulletin file's is: the log's line, the words on standard error, no page and no
// temporary file left; the text and ANSI files, written before it, are complete.
TEST(WebPageTest, APageThatCannotTakeItsNameIsALoggedFailureInWords) {
    DoorDirectory directory;
    fs::create_directory(directory.path_of("SIDERIX.HTM"));
    int error_pipe[2];
    ASSERT_EQ(::pipe2(error_pipe, O_CLOEXEC), 0);
    DoorLaunch launch;
    launch.arguments = {"/O", "/H"};
    launch.err_fd = error_pipe[1];
    Door door(directory, launch);
    ::close(error_pipe[1]);
    std::string said;
    char chunk[4096];
    for (ssize_t n; (n = ::read(error_pipe[0], chunk, sizeof chunk)) > 0;)
        said.append(chunk, static_cast<std::size_t>(n));
    ::close(error_pipe[0]);
    ASSERT_TRUE(door.wait_end(10000).exited_with_zero());
    EXPECT_EQ(said, "siderix: node 1: error 75: cannot put in place " +
                        directory.path_of("SIDERIX.HTM") + ": Is a directory\n");
    std::vector<std::string> logged = crlf_lines(directory.read("QELMO.ERR"));
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_TRUE(is_error_line(logged[0], 75)) << logged[0];
    EXPECT_EQ(directory.names(), (std::vector<std::string>{"QELMO.ERR", "SIDERIX.ANS",
                                                           "SIDERIX.DAT", "SIDERIX.HTM",
                                                           "SIDERIX.TXT"}));
    EXPECT_TRUE(fs::is_empty(directory.path_of("SIDERIX.HTM")));
    EXPECT_TRUE(directory.read("SIDERIX.TXT").ends_with("\r\n\r\n"));
    EXPECT_TRUE(directory.read("SIDERIX.ANS").starts_with("\x1b[0;1;37;40m"));
}

}  // namespace
