// The output options: the /T frequency, the /A= birth-date screen and the /O
// horoscope files, byte for byte, with and without the configuration file.
#include "horoscope/output_options.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "horoscope/bulletin_layout.h"
#include "horoscope/composition.h"
#include "horoscope/display.h"
#include "horoscope/horoscope_state.h"
#include "horoscope/print_wrapped.h"
#include "horoscope/sign_store.h"
#include "horoscope/web_page.h"
#include "platform/door_error.h"
#include "session/door_session.h"
#include "terminal/closing.h"
#include "terminal/terminal_state.h"
#include "tests/support/session_fixture.h"

namespace {

const std::string crlf = "\r\n";
const std::string sysop_line = "Local Workstation Mode Enabled!";
const std::string config_line_8 = "Welcome to the stars.";

std::string printed(const std::string& text) {
    std::string bytes;
    for (const std::string& line : wrapped_lines(text)) bytes += line + crlf;
    return bytes;
}

std::string pause_bytes() {
    std::string bytes = "Press ANY KEY to continue: ";
    for (int i = 0; i < 27; ++i) bytes += "\x08 \x08";
    return bytes;
}

// The horoscope file as it must be for the composition in `s`; in the ANSI form
// each block starts with ESC "[0;" and its code.
std::string horoscope_file(const DoorSession& s, const std::string& sysop_message, bool ansi) {
    auto block = [&](const std::string& code, const std::string& text) {
        return (ansi ? "\x1b[0;" + code : "") + printed(text);
    };
    const HoroscopeSet& set = s.horoscope->set;
    std::string bytes =
        block("1;37;40m", "Your " + set.factor_name + " Horoscope!") +
        block("34;40m", "Version 2.1") + crlf + block("1;31;40m", "Written by Orrin Vale") +
        printed("Distributed by Vantorine Software") + crlf +
        block("0;34;40m", "(C) 1991 Vantorine Software") + printed("All rights reserved.") + crlf +
        block("1;33;40m", "Bringing you another fine Vantorine Program!") + crlf +
        block("1;31;40m", sysop_message) + crlf + block("1;32;40m", set.moon_line) + crlf;
    for (int i = 1; i <= 12; ++i)
        bytes += block("1;34;40m", s.horoscope->tables.sign_labels[i]) +
                 block("1;33;40m", set.horoscopes[i]) + crlf;
    return bytes;
}

// The bytes without their ESC [ ... m sequences.
std::string without_sequences(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\x1b') {
            i = bytes.find('m', i);
            if (i == std::string::npos)
                break;
            continue;
        }
        text.push_back(bytes[i]);
    }
    return text;
}

std::string birth_date_screen(const DoorSession& s, int sign) {
    const HoroscopeSet& set = s.horoscope->set;
    return printed("Your " + set.factor_name + " Horoscope!") + printed("Written by Orrin Vale") +
           printed("(C) 1991 Vantorine Software") +
           printed("Bringing you another fine Vantorine Program!") + crlf + printed(sysop_line) +
           crlf + printed(set.moon_line) + crlf + printed(s.horoscope->tables.sign_labels[sign]) +
           printed(set.horoscopes[sign]) + crlf;
}

// Rows 1-23 of the local screen (the text window above the status rows), each
// ended by a line feed and without trailing blanks.
std::string text_rows() {
    std::string dump = platform::local_screen().dump();
    std::size_t end = 0;
    for (int row = 0; row < 23; ++row) end = dump.find('\n', end) + 1;
    return dump.substr(0, end);
}

// The same for these CR LF lines written from the top.
std::string rows_of(const std::string& crlf_lines) {
    std::string rows;
    int count = 0;
    for (std::size_t start = 0; start < crlf_lines.size(); ++count) {
        std::size_t end = crlf_lines.find(crlf, start);
        std::string row = crlf_lines.substr(start, end - start);
        row.erase(row.find_last_not_of(' ') + 1);
        rows += row + "\n";
        start = end + 2;
    }
    for (; count < 23; ++count) rows += "\n";
    return rows;
}

class OutputOptionsTest : public FakePlatformTest {
  protected:
    DoorSession file_output_session(const std::string& options) {
        DoorSession s = local_session();
        s.output_options = options;
        open_for_caller(s);
        return s;
    }

    void write_config() {
        write_file("SIDERIX.CFG",
                   "John\r\nSmith\r\nC:\\BBS\\DORINFO1.DEF\r\nCOM1\r\nThe Board\r\n"
                   "5\r\n30\r\n" +
                       config_line_8 + "\r\n");
    }

    std::vector<std::string> files_here() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

struct FileNameCase {
    const char* name;
    std::string options;
    std::string text_file;
    std::string ansi_file;
    friend void PrintTo(const FileNameCase& c, std::ostream* os) { *os << c.name; }
};

class FileNameTest : public OutputOptionsTest,
                     public ::testing::WithParamInterface<FileNameCase> {};

TEST_P(FileNameTest, WritesTheNamedFiles) {
    DoorSession s = file_output_session(GetParam().options);
    EXPECT_TRUE(ends_session([&] { run_output_options(s); }));
    std::vector<std::string> expected = {"SIDERIX.DAT", GetParam().text_file, GetParam().ansi_file};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(files_here(), expected);
    EXPECT_EQ(read_file(GetParam().text_file), horoscope_file(s, sysop_line, false));
    EXPECT_EQ(read_file(GetParam().ansi_file), horoscope_file(s, sysop_line, true));
}

INSTANTIATE_TEST_SUITE_P(
    Options, FileNameTest,
    ::testing::Values(FileNameCase{"Default", "/O ", "SIDERIX.TXT", "SIDERIX.ANS"},
                      FileNameCase{"Stem", "/O=BULL ", "BULL.TXT", "BULL.ANS"},
                      FileNameCase{"WithExtension", "/O=BULL.DOC ", "BULL.DOC", "BULL.ANS"},
                      FileNameCase{"FirstDotDecides", "/O=BULL.TXT.OLD ", "BULL.TXT.OLD",
                                   "BULL.ANS"},
                      FileNameCase{"NameEndsAtTheBlank", "/O=BULL /T2 ", "BULL.TXT", "BULL.ANS"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputOptionsTest, TheFirstLinesOfAnHourlyFile) {
    DoorSession s = file_output_session("/T2 /O ");
    EXPECT_TRUE(ends_session([&] { run_output_options(s); }));
    std::string title_line = std::string(29, ' ') + "Your Hourly Horoscope!" + crlf;
    std::string ansi = read_file("SIDERIX.ANS");
    std::string text = read_file("SIDERIX.TXT");
    EXPECT_EQ(visible(ansi.substr(0, ansi.find(crlf) + 2)),
              visible("\x1b[0;1;37;40m" + title_line));
    EXPECT_EQ(text.substr(0, text.find(crlf) + 2), title_line);
    EXPECT_EQ(ansi.substr(12, title_line.size()), text.substr(0, title_line.size()));
    EXPECT_EQ(text.substr(title_line.size(), 47), std::string(34, ' ') + "Version 2.1" + crlf);
}

TEST_F(OutputOptionsTest, TheFilesTakeTheSysopLineFromTheConfiguration) {
    write_config();
    DoorSession s = file_output_session("/O ");
    EXPECT_TRUE(ends_session([&] { run_output_options(s); }));
    std::string text = read_file("SIDERIX.TXT");
    std::string ansi = read_file("SIDERIX.ANS");
    EXPECT_EQ(visible(text), visible(horoscope_file(s, config_line_8, false)));
    EXPECT_EQ(visible(ansi), visible(horoscope_file(s, config_line_8, true)));
    EXPECT_EQ(without_sequences(ansi), text);
    EXPECT_EQ(text_rows(), rows_of("Saving ASCII Horoscope to SIDERIX.TXT ... Done!\r\n"
                                   "Saving ANSI Horoscope to SIDERIX.ANS ... Done!\r\n"));
    EXPECT_FALSE(s.store_file.is_open());
}

// /H adds the page after the two files, named as the ANSI file is, made from the
// ANSI file's blocks and titled with line 5 of the configuration and the date.
TEST_F(OutputOptionsTest, WithHThePageFollowsTheTwoFiles) {
    write_config();
    DoorSession s = file_output_session("/O=BULL.DOC ");
    s.web_page = true;
    EXPECT_TRUE(ends_session([&] { run_output_options(s); }));
    EXPECT_EQ(files_here(), (std::vector<std::string>{"BULL.ANS", "BULL.DOC", "BULL.HTM",
                                                      "SIDERIX.CFG", "SIDERIX.DAT"}));
    EXPECT_EQ(read_file("BULL.DOC"), horoscope_file(s, config_line_8, false));
    EXPECT_EQ(read_file("BULL.ANS"), horoscope_file(s, config_line_8, true));
    const std::string title = "The Board - Your Daily Horoscope! - Friday, December 21, 1990";
    EXPECT_EQ(s.horoscope->set.date_words, "Friday, December 21, 1990");
    EXPECT_EQ(read_file("BULL.HTM"), web_page(bulletin_layout(s), title));
    EXPECT_EQ(text_rows(), rows_of("Saving ASCII Horoscope to BULL.DOC ... Done!\r\n"
                                   "Saving ANSI Horoscope to BULL.ANS ... Done!\r\n"
                                   "Saving HTML Horoscope to BULL.HTM ... Done!\r\n"));
}

// Without the configuration the page's title has no board's name.
TEST_F(OutputOptionsTest, WithHAndNoConfigurationThePageHasNoBoardsName) {
    DoorSession s = file_output_session("/T2 /O ");
    s.web_page = true;
    EXPECT_TRUE(ends_session([&] { run_output_options(s); }));
    EXPECT_EQ(read_file("SIDERIX.HTM"),
              web_page(bulletin_layout(s), "Your Hourly Horoscope! - Friday, December 21, 1990"));
    EXPECT_EQ(text_rows(), rows_of(" 53  0 \r\n"
                                   "Saving ASCII Horoscope to SIDERIX.TXT ... Done!\r\n"
                                   "Saving ANSI Horoscope to SIDERIX.ANS ... Done!\r\n"
                                   "Saving HTML Horoscope to SIDERIX.HTM ... Done!\r\n"));
}

TEST_F(OutputOptionsTest, AMissingConfigurationIsReportedLocallyAndBothFilesAreWritten) {
    DoorSession s = file_output_session("/O ");
    EXPECT_TRUE(ends_session([&] { run_output_options(s); }));
    EXPECT_EQ(text_rows(), rows_of(" 53  0 \r\n"
                                   "Saving ASCII Horoscope to SIDERIX.TXT ... Done!\r\n"
                                   "Saving ANSI Horoscope to SIDERIX.ANS ... Done!\r\n"));
    EXPECT_EQ(platform::local_screen().row_text(1).substr(0, 8), " 53  0  ");
    EXPECT_EQ(read_file("SIDERIX.TXT"), horoscope_file(s, sysop_line, false));
    EXPECT_EQ(without_sequences(read_file("SIDERIX.ANS")), read_file("SIDERIX.TXT"));
}

TEST_F(OutputOptionsTest, AShortConfigurationIsAFailureBeforeAnyFile) {
    write_file("SIDERIX.CFG", "John\r\nSmith\r\nC:\\BBS\\DORINFO1.DEF\r\n");
    DoorSession s = file_output_session("/O ");
    try {
        run_output_options(s);
        ADD_FAILURE() << "no failure";
    } catch (const DoorError& failure) {
        EXPECT_EQ(failure.code, error_code::input_past_end);
    }
    EXPECT_EQ(files_here(), (std::vector<std::string>{"SIDERIX.CFG", "SIDERIX.DAT"}));
}

struct BirthDateCase {
    const char* name;
    std::string options;
    std::optional<int> sign;
    friend void PrintTo(const BirthDateCase& c, std::ostream* os) { *os << c.name; }
};

class BirthDateTest : public OutputOptionsTest,
                      public ::testing::WithParamInterface<BirthDateCase> {};

TEST_P(BirthDateTest, ShowsTheSignOfTheDateAndEnds) {
    DoorSession s = remote_session(false);
    s.output_options = GetParam().options;
    open_for_caller(s);
    fake::clear_line_output();
    fake::remote_keys(" ");
    EXPECT_TRUE(ends_session([&] { run_output_options(s); }));
    EXPECT_EQ(visible(fake::line_output()),
              visible(birth_date_screen(s, GetParam().sign.value_or(0)) + pause_bytes()));
    EXPECT_EQ(fake::dtr_raised(), std::vector<std::string>{"COM1"});
    EXPECT_TRUE(fake::line_closed());
    EXPECT_FALSE(s.store_file.is_open());
}

INSTANTIATE_TEST_SUITE_P(
    Dates, BirthDateTest,
    ::testing::Values(BirthDateCase{"Aries", "/A=03/25 ", 3},
                      BirthDateCase{"CapricornInDecember", "/A=12-31 ", 12},
                      BirthDateCase{"SagittariusOnDecember22", "/A=12-22 ", 11},
                      BirthDateCase{"OneMonthDigitReadsTheDayWrong", "/A=3/25 ", 2},
                      BirthDateCase{"CapricornInJanuary", "/A=01-05 ", 12},
                      BirthDateCase{"LastDayOfCapricorn", "/A=01/19 ", 12},
                      BirthDateCase{"FirstDayOfAquarius", "/A=01/20 ", 1},
                      BirthDateCase{"NoSuchMonth", "/A=13/01 ", std::nullopt},
                      BirthDateCase{"NoDate", "/A= ", std::nullopt},
                      BirthDateCase{"HugeMonth", "/A=9E99/25 ", std::nullopt},
                      BirthDateCase{"NegativeMonth", "/A=-3/25 ", std::nullopt},
                      BirthDateCase{"WithFrequency", "/T2 /A=07/23 ", 7}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputOptionsTest, BirthDateSignsByTheStartDates) {
    DoorSession s = local_session();
    build_phrase_tables(s.horoscope->tables);
    const std::vector<std::pair<double, std::optional<int>>> cases = {{100, std::nullopt},
                                                                      {101, 12},
                                                                      {119, 12},
                                                                      {120, 1},
                                                                      {218, 1},
                                                                      {219, 2},
                                                                      {1222, 11},
                                                                      {1223, 12},
                                                                      {1231, 12},
                                                                      {1232, std::nullopt},
                                                                      {-275, std::nullopt},
                                                                      {1e12, std::nullopt}};
    for (const auto& [mmdd, sign] : cases) EXPECT_EQ(birth_date_sign(s, mmdd), sign) << mmdd;
}

TEST_F(OutputOptionsTest, TheBirthDateScreenKeepsItsColours) {
    DoorSession s = remote_session(true);
    build_phrase_tables(s.horoscope->tables);
    s.horoscope->set.factor_name = "Daily";
    s.horoscope->set.moon_line = "The moon is full.";
    s.horoscope->set.horoscopes[7] = "Leo will prosper.";
    s.terminal->back_color = 3;
    fake::clear_line_output();
    show_birth_date_screen(s, 7);
    auto line = [&](const std::string& codes, const std::string& text) {
        return "\x1b[0;" + codes + ";40m" + text + "\r\x1b[0m\n";
    };
    EXPECT_EQ(
        visible(fake::line_output()),
        visible(
            line("1;5;37", std::string(30, ' ') + "Your Daily Horoscope!") +
            line("1;34", std::string(30, ' ') + "Written by Orrin Vale") +
            line("1;34", std::string(26, ' ') + "(C) 1991 Vantorine Software") +
            line("1;31", std::string(18, ' ') + "Bringing you another fine Vantorine Program!") +
            line("1;31", "") + line("1;33", std::string(24, ' ') + sysop_line) + line("1;33", "") +
            line("1;34", std::string(32, ' ') + "The moon is full.") + line("1;34", "") +
            line("1;37", std::string(30, ' ') + "Leo (Jul 23 - Aug 22)") +
            line("1;33", std::string(32, ' ') + "Leo will prosper.") + line("1;33", "")));
}

TEST_F(OutputOptionsTest, ABirthDateWithFilesShowsTheScreenAndPausesBeforeWriting) {
    write_config();
    DoorSession s = file_output_session("/A=03/25 /O=BULL ");
    // The key comes within the same second, so the screen composed again below
    // for comparison shows the same time as the one shown before the pause.
    fake::local_keys(" ", 0.5);
    EXPECT_TRUE(ends_session([&] { run_output_options(s); }));
    std::string screen = birth_date_screen(s, 3);
    EXPECT_EQ(text_rows(), rows_of(screen + "Saving ASCII Horoscope to BULL.TXT ... Done!\r\n" +
                                   "Saving ANSI Horoscope to BULL.ANS ... Done!\r\n"));
    EXPECT_EQ(read_file("BULL.TXT"), horoscope_file(s, config_line_8, false));
    EXPECT_EQ(read_file("BULL.ANS"), horoscope_file(s, config_line_8, true));
    EXPECT_TRUE(fake::dtr_raised().empty());
}

TEST_F(OutputOptionsTest, ABirthDateWithFilesComposesTheFilesOnlyAfterThePause) {
    // The key comes five seconds after the screen: the screen shows the time it was
    // composed at, and both files the time after the key.
    write_config();
    DoorSession at_start = local_session();
    compose_horoscopes(at_start);
    DoorSession s = file_output_session("/A=03/25 /O=BULL ");
    fake::local_keys(" ", 5);
    EXPECT_TRUE(ends_session([&] { run_output_options(s); }));
    EXPECT_EQ(text_rows(), rows_of(birth_date_screen(at_start, 3) +
                                   "Saving ASCII Horoscope to BULL.TXT ... Done!\r\n" +
                                   "Saving ANSI Horoscope to BULL.ANS ... Done!\r\n"));
    EXPECT_EQ(s.horoscope->set.moon_line,
              "As this horoscope was cast the moon was Waxing at the Last Quarter (76% of Full). "
              "The Date was Friday, December 21, 1990 and the time was 14:05:14. The frequency "
              "factor is Daily.");
    EXPECT_EQ(read_file("BULL.TXT"), horoscope_file(s, config_line_8, false));
    EXPECT_EQ(read_file("BULL.ANS"), horoscope_file(s, config_line_8, true));
}

TEST_F(OutputOptionsTest, AnAOptionWithoutADateEndsWithNothingShown) {
    for (const std::string& options : std::vector<std::string>{"/A ", "/A /T2 "}) {
        fake::reset();
        DoorSession s = remote_session(false);
        s.output_options = options;
        open_for_caller(s);
        fake::clear_line_output();
        EXPECT_TRUE(ends_session([&] { run_output_options(s); })) << options;
        EXPECT_EQ(fake::line_output(), "") << options;
        EXPECT_TRUE(fake::line_closed()) << options;
        EXPECT_TRUE(fake::dtr_raised().empty()) << options;
    }
}

struct FrequencyCase {
    const char* name;
    std::string options;
    int code;
    std::string title_line;
    friend void PrintTo(const FrequencyCase& c, std::ostream* os) { *os << c.name; }
};

class FrequencyTest : public OutputOptionsTest,
                      public ::testing::WithParamInterface<FrequencyCase> {};

// /T alone is an ordinary visit with the frequency set and no colour question: the
// caller receives what the display sends after a composition with that code.
TEST_P(FrequencyTest, GoesOnAsAnOrdinaryVisit) {
    write_file("SIDERIX.DAT",
               encode_record({"Sysop Local", 0, 0}) + encode_record({"John Smith", 7, 0}));
    DoorSession reference = remote_session(false);
    open_for_caller(reference);
    reference.horoscope->frequency_code = GetParam().code;
    compose_horoscopes(reference);
    fake::clear_line_output();
    fake::remote_keys(" ");
    EXPECT_TRUE(ends_session([&] { horoscope_display(reference); }));
    std::string expected = fake::line_output();

    fake::set_clock(1990, 12, 21, 14 * 3600 + 5 * 60 + 9);  // the same moment for both
    DoorSession s = remote_session(false);
    s.output_options = GetParam().options;
    open_for_caller(s);
    fake::clear_line_output();
    fake::remote_keys(" ");
    EXPECT_TRUE(ends_session([&] { run_output_options(s); }));
    EXPECT_EQ(s.horoscope->frequency_code, GetParam().code);
    EXPECT_EQ(visible(fake::line_output()), visible(expected));
    EXPECT_EQ(fake::line_output().substr(0, GetParam().title_line.size()), GetParam().title_line);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, FrequencyTest,
    ::testing::Values(
        FrequencyCase{"Minutely", "/T3 ", 3, std::string(28, ' ') + "Your Minutely Horoscope!\r\n"},
        FrequencyCase{"NoDigitIsDaily", "/T ", 0,
                      std::string(30, ' ') + "Your Daily Horoscope!\r\n"},
        FrequencyCase{"Hourly", "/T2 ", 2, std::string(29, ' ') + "Your Hourly Horoscope!\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
