// The installation's eight-line configuration file, read on every board start.
#include "session/config_file.h"

#include "platform/door_error.h"
#include "platform/files.h"
#include "session/door_session.h"
#include "session/parse_number.h"
#include "session/text_conversions.h"

namespace {

void read_lines(DoorSession& s) {
    // A missing file or one that ends before line 8 fails in the reader (53, 62):
    // no field is defaulted.
    platform::TextFileReader file(s.program_stem + ".CFG");
    s.sysop_first_name = file.read_line();
    s.sysop_last_name = file.read_line();
    std::string drop_file_line = file.read_line();
    if (!s.drop_file_given) {
        s.drop_file_path = upper_case(drop_file_line);
        s.drop_file_written = drop_file_line;
    }
    s.com_port = file.read_line();
    s.bbs_name = file.read_line();
    s.inactivity_minutes = file.read_line();
    s.max_minutes = static_cast<float>(parse_number(file.read_line()));
    s.sysop_message = file.read_line();

    // The UART's modem control and status registers; the comparison is exact, so
    // anything but "COM1" names the second port's registers.
    bool first_port = s.com_port == "COM1";
    s.modem_control_port = first_port ? 0x3FC : 0x2FC;
    s.modem_status_port = first_port ? 0x3FE : 0x2FE;
}

}  // namespace

void read_config(DoorSession& s) {
    naming_subject("configuration file", [&] { read_lines(s); });
}
