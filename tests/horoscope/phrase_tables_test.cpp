// The built-in tables: every short table as the door shows it, the fortunes'
// properties, and rebuilding from any earlier state.
#include "horoscope/phrase_tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Returns a new set of tables by value, so a test may change its copy without touching what
// another test sees.
PhraseTables built() {
    PhraseTables tables;
    build_phrase_tables(tables);
    return tables;
}

// Copies the table from slot first to its end into a vector. Vectors of different lengths compare
// unequal, so a missing or extra row fails the test; first must not exceed N.
template <std::size_t N>
std::vector<std::string> from(const std::array<std::string, N>& table, std::size_t first) {
    return std::vector<std::string>(table.begin() + first, table.end());
}

// With no blank in the text, find gives npos and substr then returns the whole text, so a one-word
// entry is its own first word.
std::string first_word(const std::string& text) {
    return text.substr(0, text.find(' '));
}

}  // namespace

TEST(PhraseTables, SignLabelsAndStartDates) {
    PhraseTables t = built();
    // Row 0 is an empty placeholder, which lets signs be numbered from 1 (Aquarius) to 12
    // (Capricorn).
    EXPECT_EQ(from(t.sign_labels, 0),
              (std::vector<std::string>{
                  "", "Aquarius (Jan 20 - Feb 18)", "Pisces (Feb 19 - Mar 20)",
                  "Aries (Mar 21 - Apr 19)", "Taurus (Apr 20 - May 20)", "Gemini (May 21 - Jun 20)",
                  "Cancer (Jun 21 - Jul 22)", "Leo (Jul 23 - Aug 22)", "Virgo (Aug 23 - Sep 22)",
                  "Libra (Sep 23 - Oct 22)", "Scorpio (Oct 23 - Nov 21)",
                  "Sagittarius (Nov 22 - Dec 21)", "Capricorn (Dec 23 - Jan 19)"}));
    // Starts are MMDD numbers, so Jan 20 is 120 and Dec 23 is 1223. Whole numbers this small are
    // exact in a float, which makes the plain equality reliable. There are 14 slots for 12 signs:
    // slot 0 is unused padding and slot 13 is the upper bound that sign 12 needs.
    EXPECT_EQ(t.sign_starts, (std::array<float, 14>{0, 120, 219, 321, 420, 521, 621, 723, 823, 923,
                                                    1023, 1122, 1223, 1232}));
}

TEST(PhraseTables, StartDatesPlaceEveryDayOfTheYearAfterJanuary19) {
    // Sign i holds MMDD when start i <= MMDD < start i+1; 1232 closes December.
    PhraseTables t = built();
    struct Case {
        int mmdd;
        int sign;
    };
    // The cases sit on the edges: the first and last day of sign 1, the first of sign 2, and both
    // sides of the change to sign 12. For example, 1222 gives 11 because 1122 <= 1222 < 1223,
    // while 1231 gives 12 because it is below 1232.
    for (Case c : {Case{120, 1}, Case{218, 1}, Case{219, 2}, Case{1221, 11}, Case{1222, 11},
                   Case{1223, 12}, Case{1231, 12}}) {
        int found = 0;
        // Reading i + 1 is in range even at 12, thanks to the closing slot. The starts ascend, so
        // at most one sign can match; a day that fits none leaves found at 0 and fails the check.
        for (int i = 1; i <= 12; ++i)
            if (t.sign_starts[i] <= c.mmdd && c.mmdd < t.sign_starts[i + 1])
                found = i;
        EXPECT_EQ(found, c.sign) << c.mmdd;
    }
}

TEST(PhraseTables, SubjectsAndEndings) {
    PhraseTables t = built();
    // Rows 1 to 12 follow the sign numbers and take "is"; rows 13 to 20 name pairs and take "are".
    // No row ends in a blank.
    EXPECT_EQ(from(t.subjects, 0), (std::vector<std::string>{"",
                                                             "Aquarius is",
                                                             "Pisces is",
                                                             "Aries is",
                                                             "Taurus is",
                                                             "Gemini is",
                                                             "Cancer is",
                                                             "Leo is",
                                                             "Virgo is",
                                                             "Libra is",
                                                             "Scorpio is",
                                                             "Sagittarius is",
                                                             "Capricorn is",
                                                             "Aries and Libra are",
                                                             "Capricorn and Sagittarius are",
                                                             "Pisces and Leo are",
                                                             "Aquarius and Gemini are",
                                                             "Taurus and Cancer are",
                                                             "Virgo and Capricorn are",
                                                             "Gemini and Libra are",
                                                             "Scorpio and Leo are"}));
    // Each ending after row 0 carries its own leading blank, so a subject and an ending join
    // without a separator: "Leo is" plus " featured." gives "Leo is featured." Repeated texts,
    // such as rows 2 and 8, are expected, so these rows must not be treated as unique.
    EXPECT_EQ(from(t.endings, 0), (std::vector<std::string>{"",
                                                            " natively playing a key role.",
                                                            " in the picture.",
                                                            " has your best interest at heart.",
                                                            " playing a key role.",
                                                            " featured.",
                                                            " involved.",
                                                            " holding important information.",
                                                            " in the picture.",
                                                            " important to consider.",
                                                            " very involved.",
                                                            " present.",
                                                            " actively on your side.",
                                                            " present.",
                                                            " heavily featured in the scenario.",
                                                            " making presence known.",
                                                            " soliciting advice.",
                                                            " passively involved.",
                                                            " actively in the picture.",
                                                            " providing insight.",
                                                            " in the background."}));
}

TEST(PhraseTables, DayAndMonthNames) {
    PhraseTables t = built();
    // Days count from 0 with Saturday first and have no placeholder row, unlike the months, where
    // January is 1.
    EXPECT_EQ(from(t.day_names, 0),
              (std::vector<std::string>{"Saturday", "Sunday", "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday"}));
    EXPECT_EQ(from(t.month_names, 0),
              (std::vector<std::string>{"", "January", "February", "March", "April", "May", "June",
                                        "July", "August", "September", "October", "November",
                                        "December"}));
}

TEST(PhraseTables, FactorWords) {
    // These words are a constant outside PhraseTables, so nothing has to be built first. Slots 0
    // and 1 both read "Daily".
    EXPECT_EQ(std::vector<std::string>(factor_names.begin(), factor_names.end()),
              (std::vector<std::string>{"Daily", "Daily", "Hourly", "Minutely", "Secondly"}));
}

TEST(PhraseTables, FortunesMeetTheirDescription) {
    PhraseTables t = built();
    // Fixed entries at the start, middle and end show a shifted or dropped row, which the general
    // checks in the loop could miss.
    EXPECT_EQ(t.fortunes[0], "");
    EXPECT_EQ(t.fortunes[1], "A current love relationship will begin to cool somewhat.");
    EXPECT_EQ(t.fortunes[54], "Heed intuition!");
    EXPECT_EQ(t.fortunes[130], "Your moral soars.");

    std::set<std::string> distinct;
    int exclaimed = 0;
    int two_sentences = 0;
    for (int i = 1; i <= 130; ++i) {
        const std::string& f = t.fortunes[i];
        // Adds the entry's number and text to any failure reported in the rest of this pass.
        SCOPED_TRACE(std::to_string(i) + ": " + f);
        distinct.insert(f);
        EXPECT_GE(f.size(), 15u);
        EXPECT_LE(f.size(), 127u);
        for (char c : f) {
            // Only printable ASCII passes. Bytes above 127 fail whether char is signed or not:
            // they are either negative or too large. The cast prints the code instead of a raw
            // character.
            EXPECT_TRUE(c >= 32 && c < 127) << static_cast<int>(c);
            EXPECT_NE(c, '"');
        }
        EXPECT_NE(f.front(), ' ');
        EXPECT_EQ(f.find("  "), std::string::npos);
        char last = f.back();
        EXPECT_TRUE(last == '.' || last == '!');
        if (last == '!')
            ++exclaimed;
        // A sentence mark followed by a blank starts a second sentence.
        int inner_ends = 0;
        // Writing k + 1 < size() avoids the unsigned wrap that size() - 1 would give on an empty
        // string. The closing mark is not counted, since no blank follows it.
        for (std::size_t k = 0; k + 1 < f.size(); ++k)
            if ((f[k] == '.' || f[k] == '!' || f[k] == '?') && f[k + 1] == ' ')
                ++inner_ends;
        EXPECT_LE(inner_ends, 1);
        if (inner_ends == 1)
            ++two_sentences;
        // Only first words must be in order, byte by byte, so entries that share a first word may
        // stand in any order among themselves. Entry 1 is skipped because its neighbour is the
        // empty slot 0.
        if (i > 1) {
            EXPECT_LE(first_word(t.fortunes[i - 1]), first_word(f));
        }
        // No entry with its blank inside another entry with its blank.
        for (int j = 1; j <= 130; ++j) {
            if (j == i)
                continue;
            // The added blanks make a match count only where the inner text ends at a blank or at
            // the end of the other entry. "Your moral soars." would thus be found in a longer
            // fortune ending with those words. Two equal entries fail here too.
            EXPECT_EQ((t.fortunes[j] + " ").find(f + " "), std::string::npos)
                << "inside " << j << ": " << t.fortunes[j];
        }
    }
    EXPECT_EQ(distinct.size(), 130u);
    // Entry 54, "Heed intuition!", is already that one, so another fortune ending in an
    // exclamation mark breaks this count.
    EXPECT_EQ(exclaimed, 1);
    EXPECT_EQ(two_sentences, 2);
}

TEST(PhraseTables, RebuildingRestoresEveryTable) {
    PhraseTables fresh = built();
    PhraseTables t = built();
    // At least one slot is damaged in each table compared below, including the empty slots 0. A
    // builder that skipped those, counting on a new object to have them empty, would leave the old
    // text behind.
    t.fortunes[0] = "left over";
    t.fortunes[77] = "changed";
    t.sign_labels[0] = "left over";
    t.sign_starts[0] = 5;
    // Without its closing value, sign 12 would match no day at all, so this slot has to be
    // rewritten as well.
    t.sign_starts[13] = 0;
    t.subjects[20].clear();
    // A lengthened text shows whether rebuilding replaces strings or merely appends to them.
    t.endings[1] += "!";
    t.day_names[0] = "Samedi";
    t.month_names[0] = "left over";
    build_phrase_tables(t);
    EXPECT_EQ(t.fortunes, fresh.fortunes);
    EXPECT_EQ(t.sign_labels, fresh.sign_labels);
    EXPECT_EQ(t.sign_starts, fresh.sign_starts);
    EXPECT_EQ(t.subjects, fresh.subjects);
    EXPECT_EQ(t.endings, fresh.endings);
    EXPECT_EQ(t.day_names, fresh.day_names);
    EXPECT_EQ(t.month_names, fresh.month_names);
}
