// The centred word-wrap printer: where lines break, how far they are indented,
// and the exact bytes that reach the caller and the horoscope file.
#include "horoscope/print_wrapped.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "horoscope/horoscope_state.h"
#include "platform/door_error.h"
#include "platform/files.h"
#include "terminal/terminal_state.h"
#include "tests/support/session_fixture.h"

namespace {

const std::string paragraph =
    "This program will need to know your sign.  Once you have input your sign, you will not "
    "have to do it again and when you activate this door, the horoscope sign you choose will be "
    "displayed everytime you enter this program!";

// The blank at each break is dropped, but the double blank inside the first line stays. The lines
// hold 62, 56, 57 and 43 characters; half of what is left of 80 columns gives 9, 12, 11.5 and
// 18.5, and halves go to the even number, hence indents of 9, 12, 12 and 18.
const std::vector<std::string> paragraph_lines = {
    std::string(9, ' ') + "This program will need to know your sign.  Once you have input",
    std::string(12, ' ') + "your sign, you will not have to do it again and when you",
    std::string(12, ' ') + "activate this door, the horoscope sign you choose will be",
    std::string(18, ' ') + "displayed everytime you enter this program!",
};

std::string blanks(std::size_t n) {
    return std::string(n, ' ');
}
std::string run(std::size_t n, char c) {
    return std::string(n, c);
}

// The last line gets its CR LF too, and an empty list gives no bytes at all.
std::string with_line_ends(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    return bytes;
}

}  // namespace

TEST(WrappedLines, BreaksAndIndents) {
    // 64 characters with blanks, and the same with one more character.
    const std::string words64 = "Keep your promises, even the small ones, and they will keep you.";
    // The cases turn on exact lengths, so a changed sentence stops the test here instead of giving
    // puzzling results below.
    ASSERT_EQ(words64.size(), 64u);
    const std::string words65 = words64 + "!";
    struct Case {
        std::string name;
        std::string text;
        std::vector<std::string> lines;
    };
    // A text of up to 64 characters stays whole; a longer one breaks at the last blank among its
    // first 65, or after 65 if there is none. A rest of exactly 65 is not broken again. Leading
    // blanks do not count for centring, but the indent is capped so that the line ends by column
    // 80: 30 blanks and 34 letters would get 23, yet only 80 - 64 = 16 fit.
    const Case cases[] = {
        {"empty", "", {}},
        {"short", "Version 2.1", {blanks(34) + "Version 2.1"}},
        {"22 characters", "Siderix Hourly Reading", {blanks(29) + "Siderix Hourly Reading"}},
        {"tagline",
         "Bringing you another fine Vantorine Program!",
         {blanks(18) + "Bringing you another fine Vantorine Program!"}},
        {"paragraph", paragraph, paragraph_lines},
        {"64 characters", words64, {blanks(8) + words64}},
        {"65 characters break at the last blank",
         words65,
         {blanks(10) + "Keep your promises, even the small ones, and they will keep",
          blanks(38) + "you.!"}},
        {"65 characters whose only blank is the last",
         run(64, 'a') + " ",
         {blanks(8) + run(64, 'a'), blanks(40)}},
        {"a rest of exactly 65 stays one line",
         run(10, 'a') + " " + run(54, 'b') + " " + run(10, 'c'),
         {blanks(35) + run(10, 'a'), blanks(8) + run(54, 'b') + " " + run(10, 'c')}},
        {"double blank at the break leaves a leading blank",
         run(64, 'a') + "  " + run(10, 'b'),
         {blanks(8) + run(64, 'a'), blanks(35) + " " + run(10, 'b')}},
        {"double blank before the break leaves a trailing blank",
         run(60, 'a') + "  " + run(10, 'b'),
         {blanks(10) + run(60, 'a') + " ", blanks(35) + run(10, 'b')}},
        {"no blank: hard breaks after 65",
         run(150, 'x'),
         {blanks(8) + run(65, 'x'), blanks(8) + run(65, 'x'), blanks(30) + run(20, 'x')}},
        {"hard break, then a blank in the rest",
         run(70, 'x') + " " + run(10, 'y'),
         {blanks(8) + run(65, 'x'), blanks(32) + run(5, 'x') + " " + run(10, 'y')}},
        {"leading blanks never push a line past column 80",
         blanks(30) + run(34, 'z'),
         {blanks(16) + blanks(30) + run(34, 'z')}},
        {"blanks only", blanks(70), {blanks(16) + blanks(64), blanks(45)}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrapped_lines(c.text), c.lines) << c.name;
}

TEST(WrappedLines, EveryLineFitsTheScreen) {
    // Texts of words and blank runs of many lengths, long runs without blanks among them.
    std::uint32_t state = 12345;
    // The fixed seed and the wrapping 32-bit arithmetic give the same texts on each run, so a
    // failure can be repeated. The shift drops the low bits, which repeat quickly in this kind of
    // generator.
    auto next = [&state](std::uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    };
    for (int text_number = 0; text_number < 2000; ++text_number) {
        std::string text;
        std::size_t length = next(300);
        while (text.size() < length) {
            // About one piece in four may reach 89 characters, enough to force a hard break when
            // it is made of letters.
            std::size_t piece = next(4) == 0 ? next(90) : next(12);
            text += next(3) == 0 ? blanks(piece) : run(piece, 'w');
        }
        // Only letters are counted, because wrapping adds blanks as indent and drops one at a
        // break. Equal counts mean no letter was lost or doubled.
        std::size_t kept = 0;
        for (const std::string& line : wrapped_lines(text)) {
            ASSERT_LE(line.size(), 80u) << '"' << text << '"';
            for (char c : line) kept += c != ' ';
        }
        std::size_t letters = 0;
        for (char c : text) letters += c != ' ';
        EXPECT_EQ(kept, letters) << '"' << text << '"';
    }
}

class PrintWrapped : public FakePlatformTest {};

TEST_F(PrintWrapped, SendsEachLineToThePlainCaller) {
    DoorSession s = remote_session(false);
    // Clears what was sent before, so the comparison sees only the bytes of the call under test.
    fake::clear_line_output();
    print_wrapped(s, paragraph);
    EXPECT_EQ(fake::line_output(), with_line_ends(paragraph_lines));
}

TEST_F(PrintWrapped, EmptyTextSendsNothing) {
    DoorSession s = remote_session(false);
    fake::clear_line_output();
    print_wrapped(s, "");
    EXPECT_EQ(fake::line_output(), "");
}

TEST_F(PrintWrapped, LinesGoOutInTheCallersColour) {
    DoorSession s = remote_session(true);
    s.ansi_enabled = true;
    s.terminal->text_color = 14;
    fake::clear_line_output();
    print_wrapped(s, "Version 2.1");
    // Colour 14 goes out as bright yellow on black, ahead of the indent. The reset falls between
    // CR and LF, so the exact order of these bytes matters.
    EXPECT_EQ(visible(fake::line_output()),
              visible("\x1b[0;1;33;40m" + blanks(34) + "Version 2.1\r\x1b[0m\n"));
}

TEST_F(PrintWrapped, WritesTheSameLinesToTheFileWithCrLf) {
    DoorSession s = remote_session(false);
    fake::clear_line_output();
    s.horoscope->print_target = PrintTarget::file;
    s.print_file = std::make_unique<platform::TextFileWriter>("SIDERIX.TXT");
    print_wrapped(s, paragraph);
    // An empty text has no lines and adds nothing to the file, while the next call ends in an
    // empty rest that still becomes a line of 40 blanks.
    print_wrapped(s, "");
    print_wrapped(s, run(64, 'a') + " ");
    // The file is closed before it is read back, so that no text is still waiting in the writer.
    s.print_file->close();
    EXPECT_EQ(read_file("SIDERIX.TXT"), with_line_ends(paragraph_lines) + blanks(8) + run(64, 'a') +
                                            "\r\n" + blanks(40) + "\r\n");
    EXPECT_EQ(fake::line_output(), "");
}

TEST_F(PrintWrapped, PrintingToTheFileTargetWithNoFileOpenIsAFailureForTheTrap) {
    DoorSession s = remote_session(false);
    fake::clear_line_output();
    s.horoscope->print_target = PrintTarget::file;
    print_wrapped(s, "");  // nothing to print, so nothing to fail
    try {
        print_wrapped(s, "Version 2.1");
        // Reached only if the call returns normally. An exception of another type is not caught
        // below and fails the test as well.
        ADD_FAILURE() << "no failure";
    } catch (const DoorError& failure) {
        EXPECT_EQ(failure.code, error_code::bad_file_name_or_number);
    }
    // The failed print must not fall back to the caller's line.
    EXPECT_EQ(fake::line_output(), "");
}
