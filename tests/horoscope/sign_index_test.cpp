// The sign store's index on bytes: its header, its pages' checksums, finding names
// in a table built from a store, and every way a damaged index is told from a whole
// one.
#include "horoscope/sign_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using sign_index::Probe;

// Cuts or blank-fills a name to exactly 40 bytes, the form of a store's name field. Names handed
// to the builder and the look-up must both have this form, or their hashes and comparisons would
// not agree.
std::string field(const std::string& name) {
    std::string f = name.substr(0, 40);
    f.resize(40, ' ');
    return f;
}

// A store's name fields by record number (record 1 the operator) and its index.
struct Fixture {
    // Read with at(), so asking for a record that is not in the store throws std::out_of_range
    // instead of passing for a blank name.
    std::map<long, std::string> names;
    std::string file;

    // The callers take records 2 and up in the order given. The builder's count includes the
    // operator's record, though that is never added: 2000 callers give 2001 records covered and
    // 2000 entries.
    explicit Fixture(const std::vector<std::string>& callers) {
        names[1] = field("Sysop Local");
        sign_index::Builder builder(callers.size() + 1);
        long n = 2;
        for (const std::string& c : callers) {
            // The name is stored before add() so that the callback can answer for this record as
            // well as the earlier ones.
            names[n] = field(c);
            builder.add(n, names[n], [&](long r) { return names.at(r); });
            ++n;
        }
        file = builder.finish();
    }
    // The optional is dereferenced unchecked, so page 0 must stay whole; the damage done to a
    // fixture in these tests is confined to the table pages and the names.
    sign_index::Header header() const { return *sign_index::decode_header(file.substr(0, 4096)); }
    // Page numbers count the header as page 0. A page that starts exactly at the end of a cut file
    // comes back as an empty string, while one starting further out makes substr throw.
    Probe find(const std::string& name) const {
        return sign_index::look_up(
            header(), field(name),
            [&](std::uint32_t p) { return file.substr(p * sign_index::page_size, 4096); },
            [&](long r) { return names.at(r); });
    }
};

// The names are all different, and in a Fixture "Caller Number i" stands in record i + 2.
std::vector<std::string> callers(int count) {
    std::vector<std::string> all;
    for (int i = 0; i < count; ++i) all.push_back("Caller Number " + std::to_string(i));
    return all;
}

TEST(SignIndex, Crc32IsTheIeeeChecksum) {
    EXPECT_EQ(sign_index::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(sign_index::crc32(""), 0u);
}

TEST(SignIndex, TheHeaderIsItsBytesAndBack) {
    sign_index::Header h{3, 700, 650, 0xDEADBEEF};
    std::string page = sign_index::encode_header(h);
    ASSERT_EQ(page.size(), 4096u);
    // The length 32 is given because the literal holds zero bytes, at which a plain C string would
    // end. Numbers are stored low byte first: 700 is 0x2BC, so its bytes are BC 02 00 00.
    EXPECT_EQ(page.substr(0, 32), std::string("SIGNIDX\x1A"
                                              "\x01\0\0\0"
                                              "\x00\x10\0\0"
                                              "\x03\0\0\0"
                                              "\xBC\x02\0\0"
                                              "\x8A\x02\0\0"
                                              "\xEF\xBE\xAD\xDE",
                                              32));
    // Bytes 32 to 35, the checksum, are left out of both comparisons; decoding the page below
    // checks them.
    EXPECT_EQ(page.substr(36), std::string(4060, '\0'));
    std::optional<sign_index::Header> back = sign_index::decode_header(page);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->table_pages, 3u);
    EXPECT_EQ(back->covered, 700u);
    EXPECT_EQ(back->entries, 650u);
    EXPECT_EQ(back->last_name_hash, 0xDEADBEEFu);
}

TEST(SignIndex, AHeaderOfAnotherKindOrDamagedIsNotBelieved) {
    const std::string good = sign_index::encode_header({3, 700, 650, 1});
    // With reseal the checksum is made right again over the first 32 bytes, so the changed field
    // itself has to be refused. Without it the checksum is the only thing that can give the change
    // away.
    auto with = [](std::string page, std::size_t at, std::string bytes, bool reseal) {
        page.replace(at, bytes.size(), bytes);
        if (reseal) {
            std::uint32_t crc = sign_index::crc32(std::string_view(page).substr(0, 32));
            for (int i = 0; i < 4; ++i) page[32 + i] = static_cast<char>(crc >> (8 * i));
        }
        return page;
    };
    struct Case {
        const char* what;
        std::string page;
    };
    // The unsealed change at byte 21 turns 700 records covered into 956 (0x3BC), still a
    // believable number beside 650 entries, so no range check would catch it.
    const Case cases[] = {
        {"another magic", with(good, 0, "SIGNIDY", true)},
        {"version 2", with(good, 8, std::string("\x02", 1), true)},
        {"pages of 512 bytes", with(good, 12, std::string("\x00\x02", 2), true)},
        {"no table pages", with(good, 16, std::string("\0\0\0\0", 4), true)},
        {"more entries than half the slots", with(good, 24, std::string("\xFE\x02", 2), true)},
        {"more entries than records covered", with(good, 20, std::string("\x10\x02", 2), true)},
        {"a byte changed under the checksum", with(good, 21, "\x03", false)},
        {"the checksum changed", with(good, 33, "\x55", false)},
        {"cut short", good.substr(0, 4095)},
        {"empty", ""},
    };
    // Were the unchanged header refused too, the cases below would pass without showing anything.
    ASSERT_TRUE(sign_index::decode_header(good));
    for (const Case& c : cases) EXPECT_FALSE(sign_index::decode_header(c.page)) << c.what;
}

TEST(SignIndex, EveryNameIsFoundInItsRecordAndOthersAreAbsent) {
    Fixture f(callers(2000));
    EXPECT_EQ(f.header().covered, 2001u);
    EXPECT_EQ(f.header().entries, 2000u);
    EXPECT_EQ(f.file.size(), (1 + f.header().table_pages) * 4096u);
    EXPECT_LE(f.header().entries, sign_index::capacity(f.header().table_pages));
    for (int i = 0; i < 2000; ++i) {
        Probe p = f.find("Caller Number " + std::to_string(i));
        ASSERT_EQ(p.outcome, Probe::found) << i;
        EXPECT_EQ(p.record, i + 2);
    }
    // The operator in record 1 is never entered, letter case counts, and 2000 is one past the last
    // caller's number.
    for (const char* name : {"Sysop Local", "John Smith", "caller number 5", "Caller Number 2000"})
        EXPECT_EQ(f.find(name).outcome, Probe::absent) << name;
}

TEST(SignIndex, OfTwoRecordsWithOneNameTheLowerIsEntered) {
    Fixture f({"Ann Lee", "John Smith", "Bob Ray", "John Smith", "Ann Lee"});
    EXPECT_EQ(f.header().entries, 3u);
    EXPECT_EQ(f.header().covered, 6u);
    // The header keeps the hash of the last record's name, here record 6, even though that record
    // got no entry because record 2 already holds the name.
    EXPECT_EQ(f.header().last_name_hash, sign_index::name_hash(field("Ann Lee")));
    EXPECT_EQ(f.find("John Smith").record, 3);
    EXPECT_EQ(f.find("Ann Lee").record, 2);
}

TEST(SignIndex, AnIndexOfNoCallersHasOneEmptyPage) {
    Fixture f({});
    EXPECT_EQ(f.header().covered, 1u);
    EXPECT_EQ(f.header().entries, 0u);
    EXPECT_EQ(f.header().last_name_hash, 0u);
    // Table pages are numbered from 1, after the header, and even a table without entries has one.
    EXPECT_EQ(f.file, sign_index::encode_header(f.header()) + sign_index::empty_page(1));
    EXPECT_EQ(f.find("John Smith").outcome, Probe::absent);
}

// Each way the table can disagree with itself or with the store makes the look-up
// say "damaged", never "absent": a miss is believed only of a whole index.
TEST(SignIndex, ADamagedTableIsNeverBelievedToLackAName) {
    const std::vector<std::string> names = callers(300);
    const std::string wanted = "Caller Number 123";  // record 125
    Fixture whole(names);
    ASSERT_EQ(whole.find(wanted).record, 125);
    const std::uint64_t slots = whole.header().table_pages * sign_index::slots_per_page;
    // The slot that holds record 125: its name's own slot or one after it.
    std::uint64_t slot = sign_index::name_hash(field(wanted)) % slots;
    // The byte offset of a slot in the file: each table page has 8 bytes of its own, then 511
    // slots of 8 bytes. Slot 512 is the second slot of page 2, at 8192 + 8 + 8 = 8208.
    auto at_of = [&](std::uint64_t s) {
        return sign_index::page_of_slot(s) * 4096 + 8 + (s % sign_index::slots_per_page) * 8;
    };
    while (whole.file[at_of(slot)] != 125) slot = (slot + 1) % slots;
    // Comparing just the low byte was enough to find the slot: the next record number ending in
    // that byte is 381, and this store has 301 records.
    const std::size_t page_at = sign_index::page_of_slot(slot) * 4096;
    const std::size_t slot_at = at_of(slot);

    struct Case {
        const char* what;
        std::function<void(Fixture&)> damage;
    };
    // Makes the page's checksum right again after a change, so that the look-up has to notice the
    // wrong content itself.
    auto reseal = [](Fixture& f, std::size_t at) {
        std::string page = f.file.substr(at, 4096);
        sign_index::seal_page(page);
        f.file.replace(at, 4096, page);
    };
    // In the renamed case the index is untouched, and only the name read back from the store
    // contradicts it.
    const Case cases[] = {
        {"a byte of the page changed", [&](Fixture& f) { f.file[slot_at] ^= 0x01; }},
        {"the page's number wrong",
         [&](Fixture& f) {
             f.file[page_at + 4] ^= 0x01;
             reseal(f, page_at);
         }},
        {"the entry points at another record",
         [&](Fixture& f) {
             // Only the record number changes; the entry's other four bytes stay those of the
             // wanted name. Record 7 holds "Caller Number 5".
             f.file[slot_at] = static_cast<char>(7);  // record 7 has another hash
             f.file[slot_at + 1] = 0;
             reseal(f, page_at);
         }},
        {"the entry points beyond the records covered",
         [&](Fixture& f) {
             // Low byte first this is record 4096, far past the 301 covered.
             f.file.replace(slot_at, 4, std::string("\x00\x10\0\0", 4));
             reseal(f, page_at);
         }},
        {"the entry points at the operator's record",
         [&](Fixture& f) {
             f.file.replace(slot_at, 4, std::string("\x01\0\0\0", 4));
             reseal(f, page_at);
         }},
        {"the store's record was renamed",
         [&](Fixture& f) { f.names[125] = field("Someone Else"); }},
        {"the file ends before the page", [&](Fixture& f) { f.file.resize(page_at); }},
    };
    for (const Case& c : cases) {
        // Each case damages its own copy, so the damage does not add up, and the offsets worked
        // out on the undamaged fixture hold for every copy.
        Fixture f = whole;
        c.damage(f);
        EXPECT_EQ(f.find(wanted).outcome, Probe::damaged) << c.what;
    }
}

// A table with no empty slot (no door writes one; a damaged file can hold it) ends
// its search after one pass, as damaged.
TEST(SignIndex, ATableWithoutAnEmptySlotEndsItsSearch) {
    Fixture f({"Ann Lee"});
    std::string page = f.file.substr(4096, 4096);
    // All slots get the same entry, leaving no empty one at which the search could stop and report
    // the name absent.
    for (std::uint64_t slot = 0; slot < sign_index::slots_per_page; ++slot)
        sign_index::set_slot(page, slot, 2, 1);
    // Sealed, so that the checksum does not end the look-up before the search begins.
    sign_index::seal_page(page);
    f.file.replace(4096, 4096, page);
    EXPECT_EQ(f.find("John Smith").outcome, Probe::damaged);
}

TEST(SignIndex, TheTableIsSizedToStayAtMostAThirdFull) {
    struct Case {
        std::uint64_t records;
        std::uint32_t pages;
    };
    // The edge lies between 170 and 171 records: three slots each make 510, which fit the 511 of
    // one page, and 513, which do not. A million records need 3000000 / 511, rounded up to 5871
    // pages.
    const Case cases[] = {{1, 1}, {170, 1}, {171, 2}, {1000, 6}, {1000000, 5871}};
    for (const Case& c : cases) {
        EXPECT_EQ(sign_index::table_pages_for(c.records), c.pages) << c.records;
        EXPECT_GE(c.pages * sign_index::slots_per_page, 3 * c.records) << c.records;
    }
    // The limit on entries is half the slots, 1022 / 2 for two pages, so a table made at most a
    // third full has room for further callers.
    EXPECT_EQ(sign_index::capacity(2), 511u);
}

}  // namespace
