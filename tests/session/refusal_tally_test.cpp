// The refusal tally's bytes: one more refusal counted into what the file held, a
// table of the forms it may hold, and its size, which never changes.
#include "session/refusal_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A tally line as the file holds it: blank-filled to 126 bytes, then CR LF.
std::string line(const std::string& text) {
    std::string filled = text;
    filled.resize(126, ' ');
    return filled + "\r\n";
}

// The tally of `count` refusals since `since`, its latest lines `latest`.
std::string tally(const std::string& count_and_since, const std::vector<std::string>& latest) {
    std::string bytes = line(count_and_since);
    for (std::size_t i = 0; i < 7; ++i) bytes += line(i < latest.size() ? latest[i] : "");
    return bytes;
}

TEST(RefusalTally, EachRefusalIsCountedAndTheLatestSevenKeptNewestFirst) {
    const std::string stamp = "01-02-2027/14:51:02";
    const std::string peer = "192.0.2.7 port 40000";
    std::vector<std::string> full = {"seven", "six", "five", "four", "three", "two", "one"};
    struct Case {
        const char* name;
        std::string old;
        std::string counted;
    };
    const Case cases[] = {
        {"no file yet", "",
         tally("Refused> 1  Since> " + stamp, {stamp + "  " + peer + ": no rlogin start-up"})},
        {"a tally of three",
         tally("Refused> 3  Since> 12-31-2026/23:59:59", {"three", "two", "one"}),
         tally("Refused> 4  Since> 12-31-2026/23:59:59",
               {stamp + "  " + peer + ": no rlogin start-up", "three", "two", "one"})},
        {"a full tally drops its oldest",
         tally("Refused> 123456789012  Since> 12-31-2026/23:59:59", full),
         tally("Refused> 123456789013  Since> 12-31-2026/23:59:59",
               {stamp + "  " + peer + ": no rlogin start-up", "seven", "six", "five", "four",
                "three", "two"})},
        {"a file of another size starts over", std::string(3000, 'x'),
         tally("Refused> 1  Since> " + stamp, {stamp + "  " + peer + ": no rlogin start-up"})},
        {"a first line of another form starts over",
         tally("Refused> many  Since> 12-31-2026/23:59:59", {"three"}),
         tally("Refused> 1  Since> " + stamp, {stamp + "  " + peer + ": no rlogin start-up"})},
        {"lines without their CR LF start over", std::string(1024, ' '),
         tally("Refused> 1  Since> " + stamp, {stamp + "  " + peer + ": no rlogin start-up"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string counted = counted_refusal(c.old, stamp, peer, "no rlogin start-up");
        EXPECT_EQ(counted.size(), refusal_tally_size);
        EXPECT_EQ(counted, c.counted);
    }
}

// Outside text that reaches the line is shown plain and cut to the line's width.
TEST(RefusalTally, ALineIsVisibleTextCutToItsWidth) {
    std::string why = "unknown board \"\x1b[2J\x7f\xff\"" + std::string(200, 'w');
    std::string counted = counted_refusal("", "01-02-2027/14:51:02", "::1 port 7", why);
    std::string expected = "01-02-2027/14:51:02  ::1 port 7: unknown board \"?[2J??\"";
    expected += std::string(126 - expected.size(), 'w');
    EXPECT_EQ(counted.substr(128, 128), expected + "\r\n");
    EXPECT_EQ(counted.size(), refusal_tally_size);
}

}  // namespace
