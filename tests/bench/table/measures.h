// The measures of the benchmark table, each with its baseline measured in the
// same run. Each throws when it cannot measure, never because a figure is high.
#pragma once

#include <vector>

#include "tests/bench/table/table.h"

namespace bench {

// CPU seconds per second and wake-ups per second of the real door waiting at the
// pause prompt for a remote caller, over `seconds`, beside `sleep` over the same time.
std::vector<TableRow> measure_waiting_door(int seconds);

// Finding the last caller of a store of a million records, beside reading the
// store once and beside finding the last of a store of 1,000.
std::vector<TableRow> measure_sign_store_lookup();

// /O from start to both files written, beside cat of the two files.
std::vector<TableRow> measure_file_output();

// The peak resident memory of a whole local visit, beside cat of a small file.
std::vector<TableRow> measure_local_visit_memory();

// The door server behind systemd-socket-activate: connect to the title's first byte
// (median, 99th percentile) and the memory per door of 200 doors at once, beside cat.
std::vector<TableRow> measure_door_server();

// `count` doors held at once behind systemd-socket-activate: the time until all
// show the title, the 99th percentile of connect to the title's first byte
// meanwhile, and the memory per door, beside `count` cats.
std::vector<TableRow> measure_many_doors(int count);

// A storm of `callers` rlogin callers at once at the door server, against a store
// of `records` records and against an empty one: how many reached the title, and
// the 99th percentile from connect to the title.
std::vector<TableRow> measure_storm(int callers, long records);

// CPU seconds per second and wake-ups per second of a door server's door waiting
// for the store's lock, which another process holds, beside `sleep`.
std::vector<TableRow> measure_lock_wait();

}  // namespace bench
