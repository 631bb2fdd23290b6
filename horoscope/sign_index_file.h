// The sign store's index file SIDERIX.IDX as the store uses it: checked against the
// store, looked up, brought up to date and rebuilt (its format is sign_index.h).
//
// All of it runs under the store's lock: look-ups under a shared lock, every write
// under the exclusive one. The index is only a cache: whatever is wrong with it (no
// file, another version, a damaged page, an entry that disagrees with the store, a
// file the door may not write) makes it rebuilt or, failing that, left aside for a
// search of the store, and the store is never changed because of it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "horoscope/sign_index.h"
#include "platform/page_file.h"
#include "platform/record_file.h"

class SignIndexFile {
  public:
    // The index at host path `path` of `store` (open); nothing is read yet.
    SignIndexFile(const std::string& path, const platform::RecordFile& store);

    // The lowest record of the store's `count` records that holds name field
    // `field` (records 2 and up), 0 when none does, or nullopt when the index cannot
    // be believed as it stands: missing, damaged, or behind the store by more than
    // sign_index::tail_limit records. The records beyond those the index covers are
    // read from the store; nothing is written.
    std::optional<long> look_up(std::string_view field, long count);

    // Under the exclusive lock: as look_up(), after making the index cover the
    // store's `count` records where it is further behind than the tail allowed,
    // adding the records beyond those it covers, or rebuilding it from the store
    // when it cannot be believed. Nullopt only when no index can be kept (the file
    // cannot be written): the store is then searched.
    std::optional<long> bring_up_to_date_and_look_up(std::string_view field, long count);

    // Under the exclusive lock: record `record`, the store's last, has been
    // appended. Nothing is written while the index stays within the tail allowed of
    // it; else the records beyond it are entered, or the index rebuilt. An index
    // that cannot be written is left covering fewer records, for the next door to
    // add.
    void appended(long record);

  private:
    // The header, when the file is there and its header is whole, of this version,
    // and matches the file's length and the store's last covered record.
    std::optional<sign_index::Header> believable_header(long count);
    std::string name_field(long record) const;
    // Look `field` up in the index of `header` and then in the store's records
    // beyond it, up to `count`.
    std::optional<long> look_up_with_tail(const sign_index::Header& header, std::string_view field,
                                          long count);
    // The first of the store's records header.covered + 1 to `count` that holds
    // `field`, 0 when none does.
    long found_in_tail(const sign_index::Header& header, std::string_view field, long count) const;
    // Enter records header.covered + 1 to `count` into the file in place, false
    // when the index turns out damaged or too full for them.
    bool extend(sign_index::Header header, long count);
    void rebuild(long count);

    std::string path_;
    const platform::RecordFile& store_;
    platform::PageFile file_;
};
