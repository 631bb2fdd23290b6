// The sign store's index on bytes: its header and pages, and finding and entering
// names in its table.
#include "horoscope/sign_index.h"

#include <array>

namespace sign_index {
namespace {

constexpr char magic[8] = {'S', 'I', 'G', 'N', 'I', 'D', 'X', 0x1A};
constexpr std::size_t header_bytes = 32;  // the checksum covers these
constexpr std::size_t page_head = 8;      // a table page's checksum and number
// Bounds the table on both sides: table_pages_for() stops here and decode_header() refuses more.
// At this size there are more slots than 32 bits can count, so slot numbers are 64-bit throughout.
constexpr std::uint32_t most_table_pages = 1u << 24;

std::uint32_t get32(std::string_view bytes, std::size_t at) {
    auto byte = [&](std::size_t i) {
        // Through unsigned char first: where char is signed, a byte of 0x80 or more would
        // otherwise spread its sign over the higher bytes.
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i]));
    };
    return byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint64_t slot_count(const Header& header) {
    return static_cast<std::uint64_t>(header.table_pages) * slots_per_page;
}

std::size_t offset_in_page(std::uint64_t slot) {
    // Slot 512 is the second slot of page 2: 512 % 511 = 1, so it starts at byte 8 + 8 = 16.
    return page_head + static_cast<std::size_t>(slot % slots_per_page) * 8;
}

}  // namespace

// The result is stored in the index, so a change here makes existing files disagree with the
// store. All bytes of the field count, padding too, so callers must pass the field exactly as
// stored.
std::uint32_t name_hash(std::string_view field) {
    // FNV-1a, 64 bits, folded to 32.
    std::uint64_t h = 14695981039346656037ull;
    for (char c : field) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::uint32_t crc32(std::string_view bytes) {
    // Built once, on the first call: entry i is the byte i carried through eight steps of the
    // reflected polynomial.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (char byte : bytes) c = table[(c ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

std::string encode_header(const Header& header) {
    std::string page(page_size, '\0');
    page.replace(0, sizeof magic, magic, sizeof magic);
    put32(page, 8, format_version);
    put32(page, 12, static_cast<std::uint32_t>(page_size));
    put32(page, 16, header.table_pages);
    put32(page, 20, header.covered);
    put32(page, 24, header.entries);
    put32(page, 28, header.last_name_hash);
    // Set last, since it covers the fields put in above.
    put32(page, 32, crc32(std::string_view(page).substr(0, header_bytes)));
    return page;
}

std::optional<Header> decode_header(std::string_view page) {
    // The size is tested first, so a short or empty page is refused before get32() reads from it.
    if (page.size() != page_size || page.substr(0, sizeof magic) != std::string_view(magic, 8) ||
        get32(page, 8) != format_version || get32(page, 12) != page_size ||
        get32(page, 32) != crc32(page.substr(0, header_bytes)))
        return std::nullopt;
    Header header;
    header.table_pages = get32(page, 16);
    header.covered = get32(page, 20);
    header.entries = get32(page, 24);
    header.last_name_hash = get32(page, 28);
    // Zero pages would make look_up() divide by zero slots. Records start at 2, so covering up to
    // record 5 allows at most 4 entries, fewer when names repeat.
    if (header.table_pages == 0 || header.table_pages > most_table_pages ||
        header.entries > capacity(header.table_pages) ||
        header.entries > (header.covered < 2 ? 0 : header.covered - 1))
        return std::nullopt;
    return header;
}

std::uint32_t table_pages_for(std::uint64_t records) {
    // 1000 records ask for 3001 slots, rounded up to 6 pages (3066 slots). The added 1 gives an
    // empty store one page.
    std::uint64_t slots = 3 * records + 1;
    std::uint64_t pages = (slots + slots_per_page - 1) / slots_per_page;
    return static_cast<std::uint32_t>(pages < most_table_pages ? pages : most_table_pages);
}

std::uint64_t capacity(std::uint32_t table_pages) {
    // Rounded down: one page takes 255 entries in its 511 slots, so empty slots remain to end a
    // search.
    return static_cast<std::uint64_t>(table_pages) * slots_per_page / 2;
}

Probe look_up(const Header& header, std::string_view field, const PageReader& pages,
              const NameReader& names) {
    // The outcome starts as damaged, so each early return below that sets nothing reports damage.
    Probe probe;
    std::uint32_t hash = name_hash(field);
    std::uint64_t slots = slot_count(header);
    std::uint64_t slot = hash % slots;
    // No slot lies on page 0, so the first step always reads a page; later steps read again only
    // when the slot crosses into another page.
    std::uint32_t page_number = 0;
    std::string page;
    // A table kept half full ends every search at an empty slot; one that has none
    // (only a damaged file) is given up after a pass through all its slots.
    for (std::uint64_t step = 0; step < slots; ++step, slot = (slot + 1) % slots) {
        if (page_number != page_of_slot(slot)) {
            page_number = page_of_slot(slot);
            page = pages(page_number);
            if (!page_is_whole(page, page_number))
                return probe;
        }
        std::size_t at = offset_in_page(slot);
        std::uint32_t record = get32(page, at);
        std::uint32_t entry_hash = get32(page, at + 4);
        if (record == 0) {
            probe.outcome = Probe::absent;
            probe.slot = slot;
            return probe;
        }
        // Checked before the number is used to read the store.
        if (record < 2 || record > header.covered)
            return probe;
        if (entry_hash != hash)
            continue;
        std::string stored = names(static_cast<long>(record));
        // The stored name must still give the entry's hash. A different name with the same hash is
        // no damage: the search goes on to the next slot.
        if (name_hash(stored) != entry_hash)
            return probe;
        if (stored == field) {
            probe.outcome = Probe::found;
            probe.record = static_cast<long>(record);
            return probe;
        }
    }
    return probe;
}

std::string empty_page(std::uint32_t number) {
    std::string page(page_size, '\0');
    // The number lies within the checksummed bytes, so a whole page found in another page's place
    // is still refused.
    put32(page, 4, number);
    seal_page(page);
    return page;
}

void seal_page(std::string& page) {
    put32(page, 0, crc32(std::string_view(page).substr(4)));
}

bool page_is_whole(std::string_view page, std::uint32_t number) {
    return page.size() == page_size && get32(page, 4) == number &&
           get32(page, 0) == crc32(page.substr(4));
}

// `slot` counts through the whole table, and `page` must be the one page_of_slot() gives. The
// checksum is stale until seal_page() is called.
void set_slot(std::string& page, std::uint64_t slot, std::uint32_t record, std::uint32_t hash) {
    std::size_t at = offset_in_page(slot);
    put32(page, at, record);
    put32(page, at + 4, hash);
}

std::uint32_t page_of_slot(std::uint64_t slot) {
    // Slots 0 to 510 are on page 1, slot 511 is the first of page 2.
    return static_cast<std::uint32_t>(slot / slots_per_page) + 1;
}

Builder::Builder(std::uint64_t records) {
    header_.table_pages = table_pages_for(records);
    // Record 1 is never entered, so 1 means that no name is covered yet.
    header_.covered = 1;
    slots_.assign(slot_count(header_) * 2, 0);
}

void Builder::add(long record, std::string_view field, const NameReader& names) {
    std::uint32_t hash = name_hash(field);
    // Moved on even when the name is a duplicate: the header describes the last record seen, not
    // the last one entered.
    header_.covered = static_cast<std::uint32_t>(record);
    header_.last_name_hash = hash;
    if (header_.entries >= capacity(header_.table_pages))
        return;
    std::uint64_t slots = slot_count(header_);
    std::uint64_t slot = hash % slots;
    while (slots_[2 * slot] != 0) {
        // The hash is compared first, so the store is read only for a likely match.
        if (slots_[2 * slot + 1] == hash && names(slots_[2 * slot]) == field)
            return;  // a lower record holds the name
        slot = (slot + 1) % slots;
    }
    slots_[2 * slot] = static_cast<std::uint32_t>(record);
    slots_[2 * slot + 1] = hash;
    ++header_.entries;
}

std::string Builder::finish() {
    std::string file = encode_header(header_);
    file.reserve((header_.table_pages + 1) * page_size);
    for (std::uint32_t n = 1; n <= header_.table_pages; ++n) {
        std::string page = empty_page(n);
        for (std::size_t i = 0; i < slots_per_page; ++i) {
            // Pages count from 1 and slots from 0, so page 2 starts at slot 511.
            std::uint64_t slot = (n - 1) * static_cast<std::uint64_t>(slots_per_page) + i;
            set_slot(page, slot, slots_[2 * slot], slots_[2 * slot + 1]);
        }
        // Only after the last slot is set, since the checksum covers them all.
        seal_page(page);
        file += page;
    }
    return file;
}

}  // namespace sign_index
