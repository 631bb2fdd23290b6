// A drop-file reader on any bytes. Built once per kind: DROP_FILE_NAME names the
// file the configuration points at, PCBOARD14 chooses the PCBoard layout (/P=14),
// PASSWORD_LINE is the line that holds the caller's password (0: none).
// The first byte of an input is the node number of the command line in quarters
// (0 = none, 1 = 0.25, ... 31 = 7.75); the rest is the file. The session is as the
// configuration leaves it: port COM1, 60 minutes.
//
// The reader fills the session or fails as a short file does (62, input past end),
// for a node number that names no record with 63, for a DOOR32.SYS handle that is
// no descriptor number with 68, or for a caller name with a control byte with 5: a
// name it gives holds no byte below 32 or 127. It never raises the configured
// limit; it names no line but the configured port, a telnet socket or an inherited
// descriptor, each by its number in decimal digits, and a remote line it names has
// a speed of at least 1; the password line, whatever it holds, changes nothing in
// the session.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/door_error.h"
#include "session/door_session.h"
#include "session/drop_file.h"
#include "session/parse_number.h"
#include "session/text_conversions.h"

namespace {

// Every field of the session that holds text or a number, on one line; "" when
// the reader failed.
std::string read_fields(const std::string& path, std::string_view file, float node) {
    fuzz_support::write_file(path, file);
    DoorSession s;
    s.drop_file_path = path;
    s.pcboard14 = PCBOARD14;
    s.node_number = node;
    s.com_port = "COM1";
    s.max_minutes = 60;
    try {
        read_drop_file(s);
    } catch (const DoorError& e) {
        bool no_descriptor = e.code == error_code::device_unavailable &&
                             std::string_view(DROP_FILE_NAME) == "DOOR32.SYS";
        if (e.code != error_code::input_past_end && e.code != error_code::bad_record_number &&
            e.code != error_code::illegal_function_call && !no_descriptor)
            fuzz_support::fail("failed with " + std::to_string(e.code));
        return "";
    }
    for (char c : s.user_name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            fuzz_support::fail("a name with a control byte");
    if (s.max_minutes > 60)
        fuzz_support::fail("the limit raised to " + decimal_text(s.max_minutes));
    if (s.com_port != "COM1") {
        std::size_t number = s.com_port.starts_with("TELNET:")    ? 7
                             : s.com_port.starts_with("/dev/fd/") ? 8
                                                                  : 0;
        if (number == 0 || number == s.com_port.size() ||
            s.com_port.find_first_not_of("0123456789", number) != std::string::npos)
            fuzz_support::fail("the line named " + s.com_port);
        if (!(parse_number(s.connect_speed) >= 1))
            fuzz_support::fail("a remote line at speed " + s.connect_speed);
    }
    std::string fields;
    for (const std::string* text :
         {&s.sysop_first_name, &s.sysop_last_name, &s.drop_file_path, &s.com_port, &s.bbs_name,
          &s.inactivity_minutes, &s.sysop_message, &s.user_name, &s.connect_speed, &s.first_name,
          &s.last_name, &s.full_name})
        fields += "[" + *text + "]";
    for (float number : {s.node_number, s.forced_baud, s.locked_speed, s.max_minutes, s.color_mode,
                         s.warn_minutes, s.session_deadline})
        fields += " " + decimal_text(number);
    return fields + (s.eight_bit_line ? " 8N1" : " 7E1") + (s.snoop ? " snoop" : "");
}

// The file with every byte of line `n` (lines end in CR LF, LF or CR) made an X.
std::string with_line_masked(std::string file, int n) {
    std::size_t start = 0;
    for (int line = 1; line < n; ++line) {
        std::size_t end = file.find_first_of("\r\n", start);
        if (end == std::string::npos)
            return file;
        start = end + (file.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    for (std::size_t i = start; i < file.size() && file[i] != '\r' && file[i] != '\n'; ++i)
        file[i] = 'X';
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const std::string path = fuzz_support::private_path(DROP_FILE_NAME);
    std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
    float node = static_cast<float>(data[0] % 32) / 4;
    std::string fields = read_fields(path, file, node);
    if (PASSWORD_LINE > 0 &&
        read_fields(path, with_line_masked(file, PASSWORD_LINE), node) != fields)
        fuzz_support::fail("the password line reached the session: " + fields);
    return 0;
}
