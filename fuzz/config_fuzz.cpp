// The configuration reader on any bytes as SIDERIX.CFG: it fills the session or
// fails as a short file does (62, input past end), and never does anything else.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/door_error.h"
#include "session/config_file.h"
#include "session/door_session.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string stem = fuzz_support::private_path("SIDERIX");
    fuzz_support::write_file(stem + ".CFG",
                             std::string_view(reinterpret_cast<const char*>(data), size));
    DoorSession s;
    s.program_stem = stem;
    try {
        read_config(s);
    } catch (const DoorError& e) {
        if (e.code != error_code::input_past_end)
            fuzz_support::fail("failed with " + std::to_string(e.code));
        return 0;
    }
    // The register pair is always one of the two ports' pairs.
    bool first = s.modem_control_port == 0x3FC && s.modem_status_port == 0x3FE;
    bool second = s.modem_control_port == 0x2FC && s.modem_status_port == 0x2FE;
    if (first == second || first != (s.com_port == "COM1"))
        fuzz_support::fail("register ports do not follow the port name " + s.com_port);
    return 0;
}
