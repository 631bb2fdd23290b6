// The bulletin files of whole /O runs, byte for byte as the door has always written
// them (the files in bulletins/ were written by the door before it had a web page),
// and the web page that /H adds beside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"
#include "session/door_session.h"
#include "tests/support/session_fixture.h"
#include "visit/run_session.h"

namespace {

std::string source_file(const std::string& name) {
    std::ifstream in(std::string(SIDERIX_SOURCE_DIR) + "/tests/visit/bulletins/" + name,
                     std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// One run: the clock, the configuration (none when empty), the tail, the files it
// writes and the bulletins they must equal.
struct BulletinRun {
    const char* name;
    int year, month, day;
    double seconds;
    std::string config;
    std::string tail;
    std::string text_file, ansi_file, page_file;
    std::string expected_text, expected_ansi;  // files under bulletins/
};

const std::vector<BulletinRun> runs = {
    {"daily, with the configuration", 1990, 12, 21, 50709,
     "John\r\nSmith\r\nDORINFO1.DEF\r\nSTDIO\r\nThe Test Board\r\n5\r\n30\r\n"
     "Welcome to the stars.\r\n",
     "/O", "SIDERIX.TXT", "SIDERIX.ANS", "SIDERIX.HTM", "daily_1990-12-21.txt",
     "daily_1990-12-21.ans"},
    {"by the minute, a name with a dot, no configuration", 2026, 3, 14, 33413.5, "",
     "/T3 /O=BULL.DOC", "BULL.DOC", "BULL.ANS", "BULL.HTM", "minutely_2026-03-14.txt",
     "minutely_2026-03-14.ans"},
};

class BulletinFilesTest : public FakePlatformTest {
  protected:
    std::vector<std::string> files_here() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    void run(const BulletinRun& r, const std::string& tail) {
        for (const auto& entry : std::filesystem::directory_iterator("."))
            std::filesystem::remove(entry.path());
        fake::reset();
        fake::set_clock(r.year, r.month, r.day, r.seconds);
        if (!r.config.empty())
            write_file("SIDERIX.CFG", r.config);
        DoorSession s;
        EXPECT_EQ(run_session(s, tail), 0);
    }
};

// Without /H, /O writes what it always wrote and nothing more; with it, the same
// two files and the page.
TEST_F(BulletinFilesTest, OnlyHAddsThePageAndTheTwoFilesStayAsTheyWere) {
    for (const BulletinRun& r : runs) {
        SCOPED_TRACE(r.name);
        const std::string expected_text = source_file(r.expected_text);
        const std::string expected_ansi = source_file(r.expected_ansi);
        ASSERT_FALSE(expected_text.empty());
        ASSERT_FALSE(expected_ansi.empty());
        std::vector<std::string> without_page = {"SIDERIX.DAT", r.text_file, r.ansi_file};
        if (!r.config.empty())
            without_page.push_back("SIDERIX.CFG");
        std::sort(without_page.begin(), without_page.end());
        std::vector<std::string> with_page = without_page;
        with_page.push_back(r.page_file);
        std::sort(with_page.begin(), with_page.end());

        run(r, r.tail);
        EXPECT_EQ(files_here(), without_page);
        EXPECT_EQ(read_file(r.text_file), expected_text);
        EXPECT_EQ(read_file(r.ansi_file), expected_ansi);

        for (const std::string& tail : {r.tail + " /H", "/H " + r.tail}) {
            SCOPED_TRACE(tail);
            run(r, tail);
            EXPECT_EQ(files_here(), with_page);
            EXPECT_EQ(read_file(r.text_file), expected_text);
            EXPECT_EQ(read_file(r.ansi_file), expected_ansi);
            EXPECT_TRUE(read_file(r.page_file).starts_with("<!DOCTYPE html>\n"));
        }
    }
}

}  // namespace
