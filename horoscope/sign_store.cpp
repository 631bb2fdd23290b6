// The sign store: find or add the caller's record, and save his chosen sign.
//
// Several nodes of a board, or every caller of a door server, share the file, so
// the find-or-add and the save each run under the file's advisory lock. A caller
// is looked up in the index beside the store (sign_index_file.h) under a shared
// lock, which any number of doors hold at once; only adding a caller and saving a
// sign take the exclusive one, under which the caller is looked up again, so two
// doors started at the same moment never add one caller twice nor append into the
// same record. The lock is released before anything waits for a caller.
#include "horoscope/sign_store.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "horoscope/horoscope_state.h"
#include "horoscope/sign_index_file.h"
#include "session/door_session.h"

namespace {

constexpr std::size_t name_size = 40;
constexpr long block_records = 4096;  // records read per system call while searching
const std::string local_operator = "Sysop Local";
// The longest a node waits for another to release the store. The lock is held only
// to look a caller up in the index, or to add one record and put it on disk (and,
// once every sign_index::tail_limit callers, the index's entries for them): well
// under a millisecond at any size of the store on a solid-state disk (each sync
// some milliseconds on a rotating one), so thousands of nodes that all want it at
// once are through in a few seconds (making the index anew for a store of a million
// callers, which one node does after the index was deleted, takes half a second). A
// node that waits longer faces a holder that has stopped (a door halted or a file
// system that hangs); it fails with 70 for the trap instead of keeping its caller
// waiting with nothing on his screen.
constexpr std::chrono::seconds store_lock_wait{10};

// A name as the store holds it: cut to 40 bytes, blank-filled.
std::string stored_name(const std::string& name) {
    std::string field = name.substr(0, name_size);
    field.resize(name_size, ' ');
    return field;
}

// The name a caller is stored under. A door server's caller from board TAG is his
// name blank-filled, then '@' and the tag at the field's end: "John Smith" of ALPHA
// is "John Smith", 24 blanks, "@ALPHA". So each board's callers are apart from every
// other board's and from the board's own callers, whose names stay as they were. A
// name too long for the room beside the tag keeps its front, two blanks and 16 hex
// digits of a hash of the whole name: two long names that differ anywhere get two
// records, and none of them is a short name's, since a door server's names never
// hold two blanks in a row.
std::string store_key(const DoorSession& s) {
    if (s.board_tag.empty())
        return s.full_name;
    std::size_t room = name_size - 1 - s.board_tag.size();
    std::string name = s.full_name;
    // A one-word name's full name ends in the blank before its empty last name.
    name.erase(name.find_last_not_of(' ') + 1);
    if (name.size() > room) {
        constexpr std::size_t hash_digits = 16;
        std::uint64_t hash = 0xcbf29ce484222325u;  // 64-bit FNV-1a of the whole name
        for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3u;
        char digits[hash_digits + 1];
        std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(hash));
        name = name.substr(0, room - hash_digits - 2) + "  " + digits;
    }
    name.resize(room, ' ');
    return name + "@" + s.board_tag;
}

// Holds the store's lock for one step and releases it on every way out. A caller
// who hangs up meanwhile ends the wait; the trap then ends the session as a lost
// carrier does.
class StoreLock {
  public:
    StoreLock(platform::RecordFile& file, DoorSession& s, platform::LockKind kind) : file_(file) {
        file_.lock(kind, store_lock_wait, s.local_mode ? nullptr : s.serial_port.get());
    }
    ~StoreLock() { file_.unlock(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

  private:
    platform::RecordFile& file_;
};

// The caller's record is `n`: take its code and reserved field.
void take_record(const platform::RecordFile& file, SignStore& store, long n) {
    StoreRecord found = decode_record(file.read(n));
    store.caller_record = n;
    store.sign_code = found.sign_code;
    store.reserved = found.reserved;
}

// Search records 2 and up for the caller, a block of records per read: the way when
// no index can be kept. Names are compared in their stored form (cut to 40 bytes
// and blank-filled), so a name longer than 40 characters, or one ending in a
// blank, is found again.
void find_caller(const platform::RecordFile& file, SignStore& store, const std::string& key,
                 long count) {
    for (long first = 2; first <= count; first += block_records) {
        std::string block = file.read_block(first, std::min(block_records, count - first + 1));
        std::size_t records = block.size() / store_record_size;
        for (std::size_t i = 0; i < records; ++i) {
            const char* record = block.data() + i * store_record_size;
            if (std::memcmp(record, key.data(), name_size) == 0) {
                take_record(file, store, first + static_cast<long>(i));
                return;
            }
        }
    }
}

// Under the shared lock: find the caller where that needs no write, true when he
// is found: in record 1 while the store holds no other, or through an index that
// covers the store but for at most sign_index::tail_limit records, read from the
// store itself.
bool found_without_writing(const platform::RecordFile& file, SignIndexFile& index, SignStore& store,
                           const std::string& key) {
    long count = file.count();
    if (count == 1 && key == local_operator) {
        take_record(file, store, 1);
        return true;
    }
    if (count < 2)
        return false;
    std::optional<long> record = index.look_up(stored_name(key), count);
    if (!record || *record == 0)
        return false;
    take_record(file, store, *record);
    return true;
}

}  // namespace

std::string encode_record(const StoreRecord& record) {
    std::string bytes = stored_name(record.name);
    bytes.push_back(static_cast<char>(record.sign_code & 0xFF));
    bytes.push_back(static_cast<char>(record.reserved & 0xFF));
    bytes.push_back(static_cast<char>((record.reserved >> 8) & 0xFF));
    return bytes;
}

StoreRecord decode_record(const std::string& bytes) {
    auto byte = [&](std::size_t i) {
        return static_cast<int>(static_cast<unsigned char>(bytes[i]));
    };
    StoreRecord record;
    record.name = bytes.substr(0, name_size);
    record.sign_code = byte(40);
    record.reserved = byte(41) | (byte(42) << 8);
    return record;
}

void open_for_caller(DoorSession& s) {
    s.full_name = s.first_name + " " + s.last_name;
    SignStore& store = s.horoscope->store;
    platform::RecordFile& file = s.store_file;
    file = platform::RecordFile(s.program_stem + ".DAT", store_record_size);
    SignIndexFile index(file.beside(".IDX"), file);
    std::string key = store_key(s);
    {
        StoreLock lock(file, s, platform::LockKind::shared);
        if (found_without_writing(file, index, store, key))
            return;
    }

    // The caller may be new, or the index not up to date: under the exclusive lock,
    // the steps of a store without index, the index brought up to date for them.
    // Each record appended is on disk before the next is written, before the index
    // counts it and before another node may append after it: the store then only
    // ever grows by whole records, never has a hole where an earlier record was
    // lost to a power cut while a later one was kept, and the index is never ahead
    // of what a power cut leaves of it.
    StoreLock lock(file, s, platform::LockKind::exclusive);
    if (file.count() == 0) {
        file.write(1, encode_record({local_operator, 0, 0}));
        file.sync();
    }
    StoreRecord first = decode_record(file.read(1));
    store.sign_code = first.sign_code;
    store.reserved = first.reserved;
    store.caller_record = key == local_operator ? 1 : 0;

    long count = file.count();
    if (count > 1) {
        store.caller_record = 0;
        std::optional<long> record = index.bring_up_to_date_and_look_up(stored_name(key), count);
        if (!record)
            find_caller(file, store, stored_name(key), count);
        else if (*record != 0)
            take_record(file, store, *record);
    }
    if (store.caller_record == 0) {
        // Appending at record count + 1 also overwrites a partial record at the end.
        store.caller_record = count + 1;
        store.sign_code = 0;
        store.reserved = 0;
        file.write(store.caller_record, encode_record({key, 0, 0}));
        file.sync();
        index.appended(store.caller_record);
    }
}

void save_sign(DoorSession& s, int sign_code) {
    SignStore& store = s.horoscope->store;
    platform::RecordFile& file = s.store_file;
    {
        StoreLock lock(file, s, platform::LockKind::exclusive);
        file.write(store.caller_record, encode_record({store_key(s), sign_code, store.reserved}));
    }
    // His choice is on disk before he is shown what follows from it.
    file.sync();
    store.sign_code = sign_code;
    file.close();
}
