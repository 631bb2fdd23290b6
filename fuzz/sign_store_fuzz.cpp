// The sign store on any bytes as SIDERIX.DAT: open_for_caller, then save_sign.
// Input: byte 0 gives the sign code (1-14); byte 1 the caller: below 0x40 the name
// of a record already in the file (so that callers are found as well as added),
// 0x40-0x7F "Sysop Local", from 0x80 a name of (byte & 0x3F) bytes that follows
// (first name up to its first blank, last name the rest); byte 2 from 0xFC puts
// 4094 to 4097 filler records after record 1, so that the records that follow
// straddle the end of the first block the search reads; the rest is the file.
//
// Rules checked on the file afterwards: it never shrinks; at most one record is
// added, two when it held no whole record (record 1 for the local operator comes
// first); the caller's record is the first one holding his name (records 2 and up,
// record 1 only while there is no other), holds his name, the saved code and the
// reserved field as found; every other record is unchanged byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "horoscope/horoscope_state.h"
#include "horoscope/sign_store.h"
#include "platform/door_error.h"
#include "session/door_session.h"

namespace {

const std::string local_operator = "Sysop Local";

std::string stored_name(const std::string& name) {
    std::string field = name.substr(0, 40);
    field.resize(40, ' ');
    return field;
}

std::string_view record_of(const std::string& file, long n) {
    return std::string_view(file).substr(static_cast<std::size_t>(n - 1) * store_record_size,
                                         store_record_size);
}

// The caller's name for the mode byte: a name from the input, the local operator,
// or the name of record (mode % count) + 1 without its trailing blanks.
std::string caller_name(unsigned char mode, const std::string& literal, const std::string& file) {
    long count = static_cast<long>(file.size() / store_record_size);
    if (mode >= 0x80)
        return literal;
    if (mode >= 0x40 || count == 0)
        return local_operator;
    std::string name(record_of(file, mode % count + 1).substr(0, 40));
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

// The record the caller must get: the first holding his name, else a new one.
long expected_record(const std::string& file, const std::string& full_name) {
    long count = static_cast<long>(file.size() / store_record_size);
    if (count <= 1)
        return full_name == local_operator ? 1 : 2;
    std::string key = stored_name(full_name);
    for (long n = 2; n <= count; ++n)
        if (record_of(file, n).substr(0, 40) == key)
            return n;
    return count + 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    int code = 1 + data[0] % 14;
    unsigned char mode = data[1];
    std::size_t literal_length = mode >= 0x80 ? mode & 0x3F : 0;
    if (size < 3 + literal_length)
        return 0;
    std::string input(reinterpret_cast<const char*>(data), size);
    std::string literal = input.substr(3, literal_length);
    std::string before = input.substr(3 + literal_length);
    std::string name = caller_name(mode, literal, before);
    if (data[2] >= 0xFC && before.size() >= store_record_size) {
        std::size_t fillers = 4094 + (data[2] & 3);
        std::string filler = encode_record({std::string(40, '~'), 12, 0x0101});
        std::string records;
        for (std::size_t i = 0; i < fillers; ++i) records += filler;
        before.insert(store_record_size, records);
    }

    static const std::string stem = fuzz_support::private_path("SIDERIX");
    fuzz_support::write_file(stem + ".DAT", before);
    // Each input is a store of its own: the index the last one left is not its own.
    std::remove((stem + ".IDX").c_str());
    DoorSession s;
    s.horoscope = std::make_shared<HoroscopeState>();
    s.program_stem = stem;
    std::size_t blank = name.find(' ');
    s.first_name = name.substr(0, blank);
    s.last_name = blank == std::string::npos ? "" : name.substr(blank + 1);
    long caller_record = 0;
    try {
        open_for_caller(s);
        caller_record = s.horoscope->store.caller_record;
        save_sign(s, code);
    } catch (const DoorError& e) {
        fuzz_support::fail("the store failed with " + std::to_string(e.code));
    }
    std::string after = fuzz_support::read_file(stem + ".DAT");

    long count_before = static_cast<long>(before.size() / store_record_size);
    long count_after = static_cast<long>(after.size() / store_record_size);
    if (after.size() < before.size())
        fuzz_support::fail("the store shrank");
    if (count_after > count_before + (count_before == 0 ? 2 : 1))
        fuzz_support::fail("records added: " + std::to_string(count_after - count_before));
    long expected = expected_record(before, s.full_name);
    if (caller_record != expected || caller_record > count_after)
        fuzz_support::fail("the caller in record " + std::to_string(caller_record) + ", expected " +
                           std::to_string(expected));

    std::string reserved = caller_record <= count_before
                               ? std::string(record_of(before, caller_record).substr(41, 2))
                               : std::string(2, '\0');
    if (record_of(after, caller_record) !=
        stored_name(s.full_name) + static_cast<char>(code) + reserved)
        fuzz_support::fail("the caller's record does not hold the saved code");
    for (long n = 1; n <= count_after; ++n) {
        if (n == caller_record)
            continue;
        if (n <= count_before ? record_of(after, n) != record_of(before, n)
                              : count_before != 0 || n != 1 ||
                                    record_of(after, n) != encode_record({local_operator, 0, 0}))
            fuzz_support::fail("record " + std::to_string(n) + " changed or added");
    }
    return 0;
}
