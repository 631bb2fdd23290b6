// The sign store SIDERIX.DAT: one 43-byte record per caller (name blank-filled to
// 40 bytes, the sign code, a 16-bit little-endian reserved field), record 1 for
// the local operator "Sysop Local". Several nodes share it: callers are looked up
// under a shared advisory lock through the index beside the store, and added and
// saved under an exclusive one, neither held while a caller is waited for. A door
// server's callers are stored under their names and their boards' tags.
#pragma once

#include <string>

struct DoorSession;

constexpr std::size_t store_record_size = 43;

struct StoreRecord {
    std::string name;  // 40 bytes, blank-filled
    int sign_code = 0;
    int reserved = 0;  // never interpreted; kept as read in rewritten records
};

// One record as bytes, and back.
std::string encode_record(const StoreRecord& record);
StoreRecord decode_record(const std::string& bytes);

// Form full_name, open the store and find or add the caller.
void open_for_caller(DoorSession& s);
// Write the caller's record with the code and close the store.
void save_sign(DoorSession& s, int sign_code);
