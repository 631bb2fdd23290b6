// A drop-file reader on any bytes. Built once per kind: DROP_FILE_NAME names the
// file the configuration points at, PCBOARD14 chooses the PCBoard layout (/P=14).
// The first byte of an input is the node number of the command line in quarters
// (0 = none, 1 = 0.25, ... 31 = 7.75), which only the MESSAGES reader uses; the
// rest is the file. The reader fills the session or fails as a short file does
// (62, input past end) or, for a node number that names no record, with 63.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/door_error.h"
#include "session/door_session.h"
#include "session/drop_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const std::string path = fuzz_support::private_path(DROP_FILE_NAME);
    fuzz_support::write_file(path,
                             std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    DoorSession s;
    s.drop_file_path = path;
    s.pcboard14 = PCBOARD14;
    s.node_number = static_cast<float>(data[0] % 32) / 4;
    try {
        read_drop_file(s);
    } catch (const DoorError& e) {
        if (e.code != error_code::input_past_end && e.code != error_code::bad_record_number)
            fuzz_support::fail("failed with " + std::to_string(e.code));
    }
    return 0;
}
