// The sign store's index file: checked, looked up, extended and rebuilt.
//
// The order of the writes keeps every state a stop can leave either right or seen
// to be wrong: an entry is written into its page before the header counts its
// record as covered, and the page is on disk before the header is written, so a
// header never covers a record whose entry is missing. An entry beyond the records
// the header covers, a torn page, a header ahead of the store or one whose last
// record's name is not the store's all make the index rebuilt. A rebuilt index is
// written aside and renamed into place whole.
//
// A header behind the store is right as long as it is behind by no more than
// sign_index::tail_limit records: adding a caller then writes nothing here, and a
// look-up reads the records beyond it from the store. Every record a header counts
// was on disk in the store before it was counted, since the store puts each record
// on disk as it appends it.
#include "horoscope/sign_index_file.h"

#include <algorithm>
#include <map>

#include "platform/door_error.h"

namespace {

constexpr std::size_t record_size = 43;
constexpr long block_records = 4096;  // records read per system call while scanning

// Whether an index of `header` is close enough behind the store's `count` records
// to be used as it stands, the rest read from the store.
bool within_tail(const sign_index::Header& header, long count) {
    return count - static_cast<long>(header.covered) <= sign_index::tail_limit;
}

}  // namespace

SignIndexFile::SignIndexFile(const std::string& path, const platform::RecordFile& store)
    : path_(path), store_(store) {}

std::string SignIndexFile::name_field(long record) const {
    return store_.read(record).substr(0, sign_index::name_field_size);
}

std::optional<sign_index::Header> SignIndexFile::believable_header(long count) {
    // Opened anew each time: another door may have put a rebuilt file in place
    // since, while the lock was free.
    file_ = platform::PageFile(path_, sign_index::page_size);
    if (!file_.is_open())
        return std::nullopt;
    std::optional<sign_index::Header> header = sign_index::decode_header(file_.read_page(0));
    if (!header || header->covered > static_cast<std::uint64_t>(count) ||
        file_.length() != (header->table_pages + std::uint64_t{1}) * sign_index::page_size)
        return std::nullopt;
    std::uint32_t last_hash =
        header->covered < 2 ? 0 : sign_index::name_hash(name_field(header->covered));
    if (last_hash != header->last_name_hash)
        return std::nullopt;
    return header;
}

std::optional<long> SignIndexFile::look_up(std::string_view field, long count) {
    std::optional<sign_index::Header> header = believable_header(count);
    if (!header || !within_tail(*header, count))
        return std::nullopt;
    return look_up_with_tail(*header, field, count);
}

std::optional<long> SignIndexFile::look_up_with_tail(const sign_index::Header& header,
                                                     std::string_view field, long count) {
    sign_index::Probe probe = sign_index::look_up(
        header, field, [this](std::uint32_t n) { return file_.read_page(n); },
        [this](long record) { return name_field(record); });
    switch (probe.outcome) {
        case sign_index::Probe::found:
            return probe.record;
        case sign_index::Probe::absent:
            return found_in_tail(header, field, count);
        case sign_index::Probe::damaged:
            break;
    }
    return std::nullopt;
}

long SignIndexFile::found_in_tail(const sign_index::Header& header, std::string_view field,
                                  long count) const {
    long first = std::max(static_cast<long>(header.covered) + 1, 2L);
    if (first > count)
        return 0;
    std::string block = store_.read_block(first, count - first + 1);
    for (std::size_t at = 0; at + record_size <= block.size(); at += record_size)
        if (std::string_view(block).substr(at, sign_index::name_field_size) == field)
            return first + static_cast<long>(at / record_size);
    return 0;
}

bool SignIndexFile::extend(sign_index::Header header, long count) {
    std::map<std::uint32_t, std::string> changed;
    auto pages = [&](std::uint32_t n) {
        auto it = changed.find(n);
        return it != changed.end() ? it->second : file_.read_page(n);
    };
    auto names = [this](long record) { return name_field(record); };
    for (long first = static_cast<long>(header.covered) + 1; first <= count;
         first += block_records) {
        std::string block = store_.read_block(first, std::min(block_records, count - first + 1));
        for (std::size_t at = 0; at + record_size <= block.size(); at += record_size) {
            long record = first + static_cast<long>(at / record_size);
            std::string_view field =
                std::string_view(block).substr(at, sign_index::name_field_size);
            if (record < 2)
                continue;
            if (header.entries >= sign_index::capacity(header.table_pages))
                return false;
            sign_index::Probe probe = sign_index::look_up(header, field, pages, names);
            if (probe.outcome == sign_index::Probe::damaged)
                return false;
            if (probe.outcome == sign_index::Probe::absent) {
                std::uint32_t n = sign_index::page_of_slot(probe.slot);
                std::string page = pages(n);
                sign_index::set_slot(page, probe.slot, static_cast<std::uint32_t>(record),
                                     sign_index::name_hash(field));
                sign_index::seal_page(page);
                changed[n] = std::move(page);
                ++header.entries;
            }
            header.covered = static_cast<std::uint32_t>(record);
            header.last_name_hash = sign_index::name_hash(field);
        }
    }
    for (const auto& [n, page] : changed) file_.write_page(n, page);
    if (!changed.empty())
        file_.sync();
    file_.write_page(0, sign_index::encode_header(header));
    return true;
}

void SignIndexFile::rebuild(long count) {
    sign_index::Builder builder(static_cast<std::uint64_t>(std::max(count, 1L)));
    auto names = [this](long record) { return name_field(record); };
    for (long first = 2; first <= count; first += block_records) {
        std::string block = store_.read_block(first, std::min(block_records, count - first + 1));
        for (std::size_t at = 0; at + record_size <= block.size(); at += record_size)
            builder.add(first + static_cast<long>(at / record_size),
                        std::string_view(block).substr(at, sign_index::name_field_size), names);
    }
    file_ = platform::PageFile(path_, sign_index::page_size);
    file_.replace(builder.finish(), store_.ownership());
}

std::optional<long> SignIndexFile::bring_up_to_date_and_look_up(std::string_view field,
                                                                long count) {
    try {
        std::optional<sign_index::Header> header = believable_header(count);
        if (header && !within_tail(*header, count) && !extend(*header, count))
            header.reset();
        if (header) {
            if (std::optional<long> record = look_up(field, count))
                return record;
        }
        rebuild(count);
        return look_up(field, count);
    } catch (const DoorError&) {
        return std::nullopt;
    }
}

void SignIndexFile::appended(long record) {
    try {
        std::optional<sign_index::Header> header = believable_header(record);
        if (header && (within_tail(*header, record) || extend(*header, record)))
            return;
        rebuild(record);
    } catch (const DoorError&) {
        // Left as it stands; it covers fewer records than the store, and the next
        // door that writes adds the rest.
    }
}
