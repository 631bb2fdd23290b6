// The number reader and the small text helpers of the session record.
#include "session/parse_number.h"

#include <gtest/gtest.h>

#include "session/door_session.h"
#include "session/text_conversions.h"

namespace {

struct NumberCase {
    const char* text;
    double value;
};

TEST(ParseNumber, ReadsEveryFormBoardsAndSysopsWrite) {
    const NumberCase cases[] = {
        {"2 /C=19200", 2}, {"2400 BAUD,N,8,1", 2400},
        {"Local", 0},      {"-1", -1},
        {" 1 2", 12},      {"2.5", 2.5},
        {"1.2.3", 1.2},    {"1E3", 1000},
        {"1d3", 1000},     {"1e-2", 0.01},
        {"&H1F", 31},      {"&hff", 255},
        {"&O17", 15},      {"&O19", 1},
        {"", 0},           {"\t\r\n7", 7},
        {"+.5", 0.5},      {" 2400", 2400},
        {" 1 ", 1},        {"E3", 0},
        {"9600E", 9600},   {"-", 0},
        {"3 LOCAL", 3},    {"1 2 3.4 5", 123.45},
    };
    for (const NumberCase& c : cases)
        EXPECT_DOUBLE_EQ(parse_number(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextHelpers, NumberTextDecimalTextAndUpperCase) {
    EXPECT_EQ(number_text(12), " 12");
    EXPECT_EQ(number_text(0), " 0");
    EXPECT_EQ(decimal_text(2400), "2400");
    EXPECT_EQ(decimal_text(0), "0");
    EXPECT_EQ(decimal_text(-1), "-1");
    EXPECT_EQ(decimal_text(19200), "19200");
    EXPECT_EQ(upper_case("john o'smith \xe9z"), "JOHN O'SMITH \xe9Z");
}

TEST(ColorMap, MapsPcColoursToAnsiDigits) {
    EXPECT_EQ(color_map, (std::array<int, 8>{0, 4, 2, 6, 1, 5, 3, 7}));
}

}  // namespace
