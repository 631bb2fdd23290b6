// The index of the sign store, SIDERIX.IDX: where each stored name is in SIDERIX.DAT,
// so that finding a caller reads a few pages, not the store. This is its format and
// its logic, on bytes only; sign_store.cpp does the reading and writing.
//
// The index is only a cache of the store. Its header says how many records of the
// store it covers and the hash of the last covered record's name; a store that has
// grown since (records added by an older copy of the door, or by a door stopped
// before it updated the index) is added to the index first, and an index that
// disagrees with the store in anything it can be checked on is rebuilt from the
// store. Every entry found is checked against the record it names before it is
// believed, and a name is believed absent from the records the index covers only
// on an index whose header and every page on the way are whole.
//
// The index may be behind the store by design, by at most tail_limit records: a
// door that adds a caller leaves the index as it is while it stays that close, so
// that adding a caller puts one record on disk and not also a page of the table,
// and the index is brought up to the store once every tail_limit callers. The
// records beyond the index, the tail, are read from the store itself in one read
// at each look-up; a name found in the index is the lower record, since every
// record the index covers comes before the tail.
//
// The file is pages of 4096 bytes, numbers little-endian. Page 0, the header:
//   bytes 0-7    magic "SIGNIDX" and 0x1A
//   bytes 8-11   format version, 1
//   bytes 12-15  page size, 4096
//   bytes 16-19  number of table pages that follow the header
//   bytes 20-23  records of the store covered: records 2 to this one are in the table
//   bytes 24-27  entries in the table
//   bytes 28-31  name hash of the last covered record (0 when it covers none)
//   bytes 32-35  CRC-32 of bytes 0-31
//   the rest zero.
// Table pages 1 to n: bytes 0-3 the CRC-32 of bytes 4-4095, bytes 4-7 the page's own
// number, then 511 slots of 8 bytes: the record number (0 for an empty slot) and the
// name hash of that record. A name's slot is its hash modulo the number of slots;
// taken slots are passed over to the next one (open addressing), from the last slot
// to the first. The table is kept at most half full. Of two records with one name
// only the lower number is entered, as the store's own order has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sign_index {

constexpr std::size_t page_size = 4096;
constexpr std::size_t slots_per_page = 511;
constexpr std::uint32_t format_version = 1;
constexpr std::size_t name_field_size = 40;
// The most records of the store an index may be behind it and still be used: its
// tail is read in one read of the store (64 records, 2,752 bytes), and the index's
// sync is paid once for so many added callers.
constexpr long tail_limit = 64;

struct Header {
    std::uint32_t table_pages = 0;
    std::uint32_t covered = 0;  // records 2..covered are entered (1 or less: none)
    std::uint32_t entries = 0;
    std::uint32_t last_name_hash = 0;  // hash of record `covered`'s name; 0 if none
};

// The hash of a 40-byte stored name field.
std::uint32_t name_hash(std::string_view field);
// CRC-32 (the IEEE polynomial, as zip and PNG use it).
std::uint32_t crc32(std::string_view bytes);

// Page 0 for `header`, and back: nullopt for a page of another magic, version or
// page size, a wrong checksum, no table pages, or more entries than the table may
// hold.
std::string encode_header(const Header& header);
std::optional<Header> decode_header(std::string_view page);

// The number of table pages for a store of `records` records, with room to grow:
// the table is a third full or less once they are all entered.
std::uint32_t table_pages_for(std::uint64_t records);
// The most entries a table of `table_pages` pages takes: half its slots.
std::uint64_t capacity(std::uint32_t table_pages);

// The pages of an index, read as needed: page n's 4096 bytes, or "" when the file
// ends before it.
using PageReader = std::function<std::string(std::uint32_t page)>;
// The 40-byte name field of record n of the store.
using NameReader = std::function<std::string(long record)>;

struct Probe {
    enum Outcome {
        found,    // `record` holds the name
        absent,   // no record of 2..covered holds it; `slot` is where it would go
        damaged,  // the index disagrees with itself or the store: rebuild it
    };
    Outcome outcome = damaged;
    long record = 0;
    std::uint64_t slot = 0;
};

// Look `field` (40 bytes) up in the index of `header`. Every page on the way must be
// whole; an entry of the name's hash is read back from the store and must hold a
// name of that hash, else the index is damaged.
Probe look_up(const Header& header, std::string_view field, const PageReader& pages,
              const NameReader& names);

// A table page as it stands empty, and the page with its checksum set again after
// a change; whether a page read from the file is whole and is page `number`.
std::string empty_page(std::uint32_t number);
void seal_page(std::string& page);
bool page_is_whole(std::string_view page, std::uint32_t number);
// Put record `record` of name hash `hash` in slot `slot` of its page.
void set_slot(std::string& page, std::uint64_t slot, std::uint32_t record, std::uint32_t hash);
// The page that holds slot `slot`.
std::uint32_t page_of_slot(std::uint64_t slot);

// A whole index built in memory from the store's records, 2 and up in order.
class Builder {
  public:
    // A table with room for `records` records and more.
    explicit Builder(std::uint64_t records);
    // Enter record `record` (the next one) of name field `field`, unless a lower
    // record holds the name already. `names` reads the records entered before.
    void add(long record, std::string_view field, const NameReader& names);
    // The index file, covering the records added.
    std::string finish();

  private:
    Header header_;
    std::vector<std::uint32_t> slots_;  // record and hash of each slot
};

}  // namespace sign_index
