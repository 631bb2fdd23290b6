// The sign store with any bytes as its index SIDERIX.IDX: open_for_caller, then a
// look-up of every name of the store. The index is only a cache, so no bytes in it
// may change what the store answers.
// Input: byte 0 picks the caller, the name of record (byte % (count + 1)) + 1, or a
// new caller when that is past the last record; bytes 1-2 (low first) give the
// store's record count beyond record 1, modulo 600; byte 3 reseals what the fuzzer
// changed: bit 0 the header's checksum, bit 1 every table page's, so that damage
// behind whole checksums is tried too; the rest is the index file.
// The store's callers are "Caller 0" to "Caller 96", again and again, so that
// larger stores hold names twice.
//
// Rules checked: the caller is in the lowest record holding his name (2 or up), or
// in a new record after the last; the store is unchanged but for that new record;
// afterwards the index covers the store but for at most the tail it may be behind
// (sign_index::tail_limit records), a look-up of any name of the records it covers
// finds its lowest record or says the index is damaged, never that the name is
// absent, a look-up of a name first held in the tail never finds it in the index,
// and none finds a name the store does not hold.
// With checksums made whole again only the last rule and the store's are kept (the
// caller's record holds his name, or is one new record after the last): an index
// whose checksums are whole but whose entries were changed, as no crash or failing
// disk leaves one, cannot be told from a right one without reading the store.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "horoscope/horoscope_state.h"
#include "horoscope/sign_index.h"
#include "horoscope/sign_store.h"
#include "platform/door_error.h"
#include "session/door_session.h"

namespace {

std::string caller_name(long n) {
    return n == 1 ? "Sysop Local" : "Caller " + std::to_string((n - 2) % 97);
}

std::string field_of(const std::string& name) {
    std::string field = name.substr(0, 40);
    field.resize(40, ' ');
    return field;
}

void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The fuzzer's index with the checksums the flags ask for made whole again.
std::string resealed(std::string index, unsigned char flags) {
    constexpr std::size_t page = sign_index::page_size;
    if ((flags & 1) && index.size() >= 36)
        put32(index, 32, sign_index::crc32(std::string_view(index).substr(0, 32)));
    if (flags & 2) {
        for (std::size_t at = page; at + page <= index.size(); at += page) {
            std::string p = index.substr(at, page);
            sign_index::seal_page(p);
            index.replace(at, page, p);
        }
    }
    return index;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4)
        return 0;
    bool checksums_made = (data[3] & 3) != 0;
    long count = 1 + static_cast<long>((data[1] | data[2] << 8) % 600);
    long pick = data[0] % (count + 1) + 1;
    std::string index(reinterpret_cast<const char*>(data) + 4, size - 4);
    index = resealed(index, data[3]);

    std::string store;
    for (long n = 1; n <= count; ++n) store += encode_record({caller_name(n), int(n % 14), 0});
    std::string name = pick <= count ? caller_name(pick) : "New Caller";
    long expected = count + 1;
    if (pick <= count && name != "Sysop Local") {
        for (long n = 2; n <= count; ++n)
            if (caller_name(n) == name) {
                expected = n;
                break;
            }
    }
    if (name == "Sysop Local" && count == 1)
        expected = 1;

    static const std::string stem = fuzz_support::private_path("SIDERIX");
    fuzz_support::write_file(stem + ".DAT", store);
    fuzz_support::write_file(stem + ".IDX", index);
    DoorSession s;
    s.horoscope = std::make_shared<HoroscopeState>();
    s.program_stem = stem;
    std::size_t blank = name.find(' ');
    s.first_name = name.substr(0, blank);
    s.last_name = name.substr(blank + 1);
    try {
        open_for_caller(s);
    } catch (const DoorError& e) {
        fuzz_support::fail("the store failed with " + std::to_string(e.code));
    }
    long got = s.horoscope->store.caller_record;
    bool holds_his_name = got == count + 1 || (got > 1 && got <= count && caller_name(got) == name);
    if (got != expected && !(checksums_made && holds_his_name))
        fuzz_support::fail("the caller in record " +
                           std::to_string(s.horoscope->store.caller_record) + ", expected " +
                           std::to_string(expected));
    std::string after = fuzz_support::read_file(stem + ".DAT");
    std::string wanted = store;
    if (got > count)
        wanted += encode_record({name, 0, 0});
    if (after != wanted)
        fuzz_support::fail("the store changed beyond the new caller's record");
    s.store_file.close();

    std::string written = fuzz_support::read_file(stem + ".IDX");
    long records = static_cast<long>(after.size() / store_record_size);
    if (records < 2)
        return 0;  // the operator alone: no index is needed
    std::optional<sign_index::Header> header =
        sign_index::decode_header(std::string_view(written).substr(0, sign_index::page_size));
    if (!header || header->covered > static_cast<std::uint32_t>(records) ||
        records - static_cast<long>(header->covered) > sign_index::tail_limit ||
        written.size() != (header->table_pages + std::size_t{1}) * sign_index::page_size)
        fuzz_support::fail("the index does not cover the store within its tail");
    auto name_at = [&](long n) { return after.substr((n - 1) * store_record_size, 40); };
    std::map<std::string, long> lowest;
    for (long n = 2; n <= records; ++n) lowest.emplace(name_at(n), n);
    auto pages = [&](std::uint32_t p) {
        return written.substr(p * sign_index::page_size, sign_index::page_size);
    };
    for (const auto& [field, n] : lowest) {
        sign_index::Probe probe = sign_index::look_up(*header, field, pages, name_at);
        if (probe.outcome == sign_index::Probe::found && name_at(probe.record) != field)
            fuzz_support::fail("the index leads " + field + " to record " +
                               std::to_string(probe.record) + " of another name");
        if (checksums_made)
            continue;
        bool right = n <= static_cast<long>(header->covered)
                         ? probe.outcome == sign_index::Probe::found && probe.record == n
                         : probe.outcome == sign_index::Probe::absent;
        if (!right && probe.outcome != sign_index::Probe::damaged)
            fuzz_support::fail("the index does not lead " + field + " to record " +
                               std::to_string(n));
    }
    if (sign_index::look_up(*header, field_of("Nobody At All"), pages, name_at).outcome ==
        sign_index::Probe::found)
        fuzz_support::fail("the index finds a name the store does not hold");
    return 0;
}
