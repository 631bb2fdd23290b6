// The sign store: find or add the caller's record, and save his chosen sign.
//
// Several nodes of a board share the file, so the find-or-add and the save each
// run under the file's advisory lock. The lock is released before anything waits
// for a caller, and the store is counted again under it, so two doors started at
// the same moment never append into the same record.
#include "horoscope/sign_store.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "horoscope/horoscope_state.h"
#include "session/door_session.h"

namespace {

constexpr std::size_t name_size = 40;
constexpr long block_records = 4096;  // records read per system call while searching
const std::string local_operator = "Sysop Local";
// The longest a node waits for another to release the store. The lock is held only
// to scan the store and write one record: milliseconds, even for a store of a
// million callers, so 64 nodes that all want it at once are through in well under
// a second. A node that waits longer faces a holder that has stopped (a door halted
// or a file system that hangs); it fails with 70 for the trap instead of keeping
// its caller waiting with nothing on his screen.
constexpr std::chrono::seconds store_lock_wait{10};

// A name as the store holds it: cut to 40 bytes, blank-filled.
std::string stored_name(const std::string& name) {
    std::string field = name.substr(0, name_size);
    field.resize(name_size, ' ');
    return field;
}

// The name a caller is stored under. A door server's caller from board TAG is his
// name cut to leave room, blank-filled, then '@' and the tag at the field's end:
// "John Smith" of ALPHA is "John Smith", 24 blanks, "@ALPHA". So each board's
// callers are apart from every other board's and from the board's own callers,
// whose names stay as they were.
std::string store_key(const DoorSession& s) {
    if (s.board_tag.empty())
        return s.full_name;
    std::size_t room = name_size - 1 - s.board_tag.size();
    std::string key = s.full_name.substr(0, room);
    key.resize(room, ' ');
    return key + "@" + s.board_tag;
}

// Holds the store's lock for one step and releases it on every way out. A caller
// who hangs up meanwhile ends the wait; the trap then ends the session as a lost
// carrier does.
class StoreLock {
  public:
    StoreLock(platform::RecordFile& file, DoorSession& s) : file_(file) {
        file_.lock(store_lock_wait, s.local_mode ? nullptr : s.serial_port.get());
    }
    ~StoreLock() { file_.unlock(); }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;

  private:
    platform::RecordFile& file_;
};

// Search records 2 and up for the caller, a block of records per read. Names are
// compared in their stored form (cut to 40 bytes and blank-filled), so a name
// longer than 40 characters, or one ending in a blank, is found again.
void find_caller(const platform::RecordFile& file, SignStore& store, const std::string& key,
                 long count) {
    for (long first = 2; first <= count; first += block_records) {
        std::string block = file.read_block(first, std::min(block_records, count - first + 1));
        std::size_t records = block.size() / store_record_size;
        for (std::size_t i = 0; i < records; ++i) {
            const char* record = block.data() + i * store_record_size;
            if (std::memcmp(record, key.data(), name_size) == 0) {
                StoreRecord found = decode_record(std::string(record, store_record_size));
                store.caller_record = first + static_cast<long>(i);
                store.sign_code = found.sign_code;
                store.reserved = found.reserved;
                return;
            }
        }
    }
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
    StoreLock lock(file, s);

    // Each record appended is on disk before the next is written, and before
    // another node may append after it: the store then only ever grows by whole
    // records, and never has a hole where an earlier record was lost to a power cut
    // while a later one was kept.
    if (file.count() == 0) {
        file.write(1, encode_record({local_operator, 0, 0}));
        file.sync();
    }
    StoreRecord first = decode_record(file.read(1));
    store.sign_code = first.sign_code;
    store.reserved = first.reserved;
    std::string key = store_key(s);
    store.caller_record = key == local_operator ? 1 : 0;

    long count = file.count();
    if (count > 1) {
        store.caller_record = 0;
        find_caller(file, store, stored_name(key), count);
    }
    if (store.caller_record == 0) {
        // Appending at record count + 1 also overwrites a partial record at the end.
        store.caller_record = count + 1;
        store.sign_code = 0;
        store.reserved = 0;
        file.write(store.caller_record, encode_record({key, 0, 0}));
        file.sync();
    }
}

void save_sign(DoorSession& s, int sign_code) {
    SignStore& store = s.horoscope->store;
    platform::RecordFile& file = s.store_file;
    {
        StoreLock lock(file, s);
        file.write(store.caller_record, encode_record({store_key(s), sign_code, store.reserved}));
    }
    // His choice is on disk before he is shown what follows from it.
    file.sync();
    store.sign_code = sign_code;
    file.close();
}
