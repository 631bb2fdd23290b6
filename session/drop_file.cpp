// The readers of the drop-file families. Each takes the caller's name and speed,
// whether he takes colour, the line's framing and whether the sysop's screen shows
// the session; DOOR32.SYS, DOOR.SYS and CHAIN.TXT also give the time the board has
// left the caller, and DOOR32.SYS the line itself. The family is told by the path,
// never guessed from the file; the board's file is only read.
//
// With STDIO on configuration line 4 the caller is on the door's standard input and
// output, where boards on Linux put him whatever their drop file says: a mark of a
// local caller (port COM0, speed 0 or a word, DOOR32.SYS comm type 0) or a line the
// door does not have open means him there, at the drop file's speed.
#include "session/drop_file.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "platform/door_error.h"
#include "platform/files.h"
#include "platform/serial_line.h"
#include "session/door_session.h"
#include "session/parse_number.h"
#include "session/text_conversions.h"

namespace {

constexpr std::size_t record_size = 128;

// The bytes at 1-based positions first..last of a record. Boards that write their
// text fields as C strings (WWIV's PCBOARD.SYS) fill the rest of a field with NUL
// bytes where others fill it with blanks: NULs in the run of padding at the field's
// end read as blanks, so the field reads as the blank-filled one. A NUL with text
// after it is no padding and stays.
std::string field(const std::string& record, std::size_t first, std::size_t last) {
    std::string text = record.substr(first - 1, last - first + 1);
    std::size_t end = text.find_last_not_of(std::string_view("\0 ", 2));
    std::size_t padding = end == std::string::npos ? 0 : end + 1;
    std::replace(text.begin() + static_cast<std::ptrdiff_t>(padding), text.end(), '\0', ' ');
    return text;
}

// Boards write yes/no flags as numbers: only -1 is yes.
bool flag_on(const std::string& text) {
    return parse_number(text) == -1;
}

void skip_lines(platform::TextFileReader& file, int count) {
    for (int i = 0; i < count; ++i) file.read_line();
}

// The caller is on the door's standard input and output (configuration line 4).
bool on_standard_io(const DoorSession& s) {
    return s.com_port == "STDIO";
}

// The real name, or the handle where the board gives none.
std::string real_name_or_handle(const std::string& real_name, const std::string& handle) {
    return real_name.find_first_not_of(' ') == std::string::npos ? handle : real_name;
}

void read_pcboard14(DoorSession& s, const std::string& record) {
    s.snoop = flag_on(field(record, 1, 2));
    s.color_mode = 1;
    if (record[12 - 1] == 'Y')
        s.color_mode = 2;
    s.connect_speed = field(record, 19, 23);
    s.user_name = field(record, 85, 109);
    s.eight_bit_line = true;
}

void read_pcboard12(DoorSession& s, const std::string& record) {
    s.snoop = flag_on(field(record, 1, 2));
    s.connect_speed = field(record, 11, 14);
    s.user_name = field(record, 15, 41);
    s.color_mode = parse_number(field(record, 57, 58)) != 0 ? 2 : 0;
    s.eight_bit_line = true;
}

void read_pcboard_sys(DoorSession& s) {
    std::string record = platform::read_record(s.drop_file_path, record_size, 1);
    if (s.pcboard14)
        read_pcboard14(s, record);
    else
        read_pcboard12(s, record);
}

void read_wildcat_callinfo(DoorSession& s) {
    platform::TextFileReader file(s.drop_file_path);
    s.user_name = file.read_line();
    if (s.user_name == "Sysop")
        s.user_name = "SYSOP";
    s.user_name += "   ";
    skip_lines(file, 4);
    s.color_mode = file.read_line().starts_with("COL") ? 2 : 1;
    skip_lines(file, 20);
    std::string data_bits = file.read_line();  // line 27
    s.eight_bit_line = true;
    if (parse_number(data_bits) == 7) {
        s.color_mode = 1;
        s.eight_bit_line = false;
    }
    std::string connection = file.read_line();  // line 28
    skip_lines(file, 2);
    s.connect_speed = file.read_line();  // line 31
    if (connection.starts_with("LOC") && !on_standard_io(s)) {
        s.connect_speed = connection;
        s.local_mark = "the drop file's connection, line 28, begins with LOC";
    }
    s.snoop = true;
}

void read_dorinfo(DoorSession& s) {
    platform::TextFileReader file(s.drop_file_path);
    skip_lines(file, 3);
    std::string port = file.read_line();
    s.connect_speed = file.read_line();
    if ((port == "COM0" || port.empty()) && !on_standard_io(s)) {
        s.connect_speed = "0";
        s.local_mark = port.empty() ? "the drop file's port, line 4, is empty"
                                    : "the drop file's port, line 4, is COM0";
    }
    skip_lines(file, 1);
    std::string first_name = file.read_line();
    std::string last_name = file.read_line();
    skip_lines(file, 1);
    std::string graphics = file.read_line();
    skip_lines(file, 2);

    s.user_name = first_name + " " + last_name;
    s.snoop = true;
    double graphics_number = parse_number(graphics);
    s.color_mode = graphics_number == 2 || graphics_number == 1 ? 2 : 1;
    // The parity is told by the speed line as the board wrote it ("2400 BAUD,E,7,1"),
    // before it is cut down to its number.
    s.eight_bit_line = s.connect_speed.find('E') == std::string::npos;
    s.connect_speed = decimal_text(parse_number(s.connect_speed));
}

void read_rbbs_messages(DoorSession& s) {
    if (s.node_number == 0)
        s.node_number = 1;
    // No file holds a record this far out; the reader would only overflow its offset.
    if (s.node_number >= 2147483647.0f)
        throw DoorError(error_code::bad_record_number, "bad record number");
    // A fractional node number names the nearest record.
    long node = std::lround(s.node_number);
    std::string record = platform::read_record(s.drop_file_path, record_size, node);
    s.user_name = field(record, 1, 31);
    s.eight_bit_line = flag_on(field(record, 42, 43));
    s.color_mode = static_cast<float>(parse_number(field(record, 53, 54)));
    s.snoop = flag_on(field(record, 58, 59));
    s.connect_speed = field(record, 60, 63);
}

// The board's time left caps the configured limit; a session never outlasts either.
void honour_time_left(DoorSession& s, float minutes) {
    if (minutes < s.max_minutes)
        s.max_minutes = minutes;
}

// A node number from the drop file, unless the command line gave one.
void take_node(DoorSession& s, const std::string& node_text) {
    if (s.node_number == 0)
        s.node_number = static_cast<float>(parse_number(node_text));
}

// A socket, standard I/O or a serial device the board has open has no speed the
// board must tell; a remote line is never opened at speed 0, which on a serial port
// would hang the caller up.
constexpr std::string_view nominal_speed = "38400";

// The board's descriptor number as DOOR32.SYS line 2 gives it: decimal digits,
// blanks around them allowed, leading zeros dropped; "" for anything else (nothing,
// a sign, a point, an exponent, letters, &H), which names no descriptor: read as a
// number it would be 0, the door's own standard input, which under a board is
// usually the sysop's console.
std::string descriptor_digits(const std::string& handle) {
    std::size_t first = handle.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    std::string digits = handle.substr(first, handle.find_last_not_of(" \t") - first + 1);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return "";
    digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
    return digits;
}

// The descriptor the line is: a handle that names none is error 68. Boards write
// handle -1 for a door they run on standard I/O, where line 4 must say so.
std::string descriptor_number(const std::string& handle) {
    if (handle.find_first_not_of(" \t") == std::string::npos)
        throw DoorError(error_code::device_unavailable, "DOOR32.SYS gives no descriptor");
    std::string digits = descriptor_digits(handle);
    if (digits.empty() && parse_number(handle) == -1)
        throw DoorError(error_code::device_unavailable,
                        "DOOR32.SYS handle -1 names no open line: a board writes it for a door "
                        "on its standard I/O (line 4 STDIO)");
    if (digits.empty())
        throw DoorError(error_code::device_unavailable,
                        "DOOR32.SYS handle is no descriptor (0 or more, in digits)");
    return digits;
}

// Whether the handle names a descriptor the door has open as a line of the comm
// type's kind: a connected stream socket for telnet, a terminal device for serial.
bool board_line_open(const std::string& handle, bool telnet) {
    constexpr std::size_t most_digits = 9;  // below INT_MAX
    std::string digits = descriptor_digits(handle);
    if (digits.empty() || digits.size() > most_digits)
        return false;
    platform::DescriptorLine wanted =
        telnet ? platform::DescriptorLine::stream_socket : platform::DescriptorLine::terminal;
    return platform::descriptor_line(std::stoi(digits)) == wanted;
}

void read_door32_sys(DoorSession& s) {
    platform::TextFileReader file(s.drop_file_path);
    std::string comm_type = file.read_line();  // 0 local, 1 serial, 2 telnet
    std::string handle = file.read_line();     // the inherited descriptor
    std::string baud = file.read_line();
    skip_lines(file, 2);  // board name and version, user record
    std::string real_name = file.read_line();
    std::string handle_name = file.read_line();
    skip_lines(file, 1);  // security level
    std::string time_left = file.read_line();
    std::string emulation = file.read_line();  // 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 max
    std::string node = file.read_line();

    s.user_name = real_name_or_handle(real_name, handle_name);
    s.color_mode = parse_number(emulation) >= 1 ? 2 : 1;
    s.eight_bit_line = true;
    s.snoop = true;
    honour_time_left(s, static_cast<float>(parse_number(time_left)));
    take_node(s, node);
    double type = parse_number(comm_type);
    bool line_named = type == 1 || type == 2;
    // Boards that run their doors on standard I/O write comm type 0, or a handle the
    // door does not have (-1, the board's own socket); only a handle the door has
    // open as a line of its kind is the caller's line there.
    if (line_named && on_standard_io(s))
        line_named = board_line_open(handle, type == 2);
    if (!line_named) {
        if (on_standard_io(s)) {
            s.connect_speed = decimal_text(parse_number(baud));
            return;
        }
        s.connect_speed = "0";
        s.local_mark = "the drop file's comm type, line 1, is " + decimal_text(type) +
                       (type == 0 ? "" : ", neither 1 (serial) nor 2 (telnet)");
        return;
    }
    // The line is the board's open descriptor, not the configured port: a socket
    // spoken to in telnet, or a serial device opened anew through /dev/fd.
    std::string descriptor = descriptor_number(handle);
    s.com_port = (type == 2 ? "TELNET:" : "/dev/fd/") + descriptor;
    s.connect_speed = decimal_text(parse_number(baud));
    if (parse_number(s.connect_speed) < 1)
        s.connect_speed = nominal_speed;
}

void read_door_sys(DoorSession& s) {
    platform::TextFileReader file(s.drop_file_path);
    std::string port = file.read_line();  // "COM0:" local, "COM1:" ...
    std::string speed = file.read_line();
    std::string data_bits = file.read_line();
    std::string node = file.read_line();
    skip_lines(file, 1);
    std::string screen_display = file.read_line();  // Y/N: the sysop's screen shows it
    skip_lines(file, 3);
    std::string name = file.read_line();  // line 10
    // Line 14 holds the caller's password: it is passed over unread into any field,
    // so that it is never logged, shown or kept.
    skip_lines(file, 8);
    std::string time_left = file.read_line();  // line 19
    std::string graphics = file.read_line();   // line 20; the rest of the file is not needed

    s.user_name = name;
    s.connect_speed = decimal_text(parse_number(speed));
    if (port.starts_with("COM0") && !on_standard_io(s)) {
        s.connect_speed = "0";
        s.local_mark = "the drop file's port, line 1, is COM0";
    }
    s.eight_bit_line = parse_number(data_bits) != 7;
    s.snoop = upper_case(screen_display).starts_with("Y");
    s.color_mode = upper_case(graphics).starts_with("GR") ? 2 : 1;
    honour_time_left(s, static_cast<float>(parse_number(time_left)));
    take_node(s, node);
}

// CHAIN.TXT as WWIV and the boards after it write it: 1 user number, 2 handle, 3 real
// name, 14 ANSI (1 or 0), 16 seconds left, 20 speed ("KB" when local), 21 COM port
// (0 when local), 30 framing ("8N1"); WWIV writes further lines after these.
void read_chain_txt(DoorSession& s) {
    platform::TextFileReader file(s.drop_file_path);
    skip_lines(file, 1);
    std::string handle_name = file.read_line();
    std::string real_name = file.read_line();
    skip_lines(file, 10);  // call sign, age, sex, gold, last call, screen, security, sysop
    std::string ansi = file.read_line();          // line 14
    skip_lines(file, 1);                          // remote 1 or 0, as the speed and port say
    std::string seconds_left = file.read_line();  // line 16
    skip_lines(file, 3);                          // the board's directories and log
    std::string speed = file.read_line();         // line 20
    std::string port = file.read_line();          // line 21
    skip_lines(file, 8);                          // board, sysop, times, transfers
    std::string framing = file.read_line();       // line 30; the rest is not needed

    s.user_name = real_name_or_handle(real_name, handle_name);
    s.color_mode = parse_number(ansi) != 0 ? 2 : 1;
    s.connect_speed = decimal_text(parse_number(speed));
    if (parse_number(port) == 0 && !on_standard_io(s)) {
        s.connect_speed = "0";
        s.local_mark = "the drop file's COM port, line 21, is 0";
    }
    // "7E1" is 7 data bits; read as a number it would be 70.
    std::size_t data_bits = framing.find_first_not_of(" \t");
    s.eight_bit_line = data_bits == std::string::npos || framing[data_bits] != '7';
    s.snoop = true;
    // Whole minutes, rounded down: a caller is never given time the board did not.
    honour_time_left(s, static_cast<float>(std::floor(parse_number(seconds_left) / 60)));
}

// The reader of the family that the path names.
void read_family(DoorSession& s) {
    switch (drop_file_kind(s.drop_file_path)) {
        case DropFileKind::pcboard_sys:
            read_pcboard_sys(s);
            break;
        case DropFileKind::wildcat_callinfo:
            read_wildcat_callinfo(s);
            break;
        case DropFileKind::dorinfo:
            read_dorinfo(s);
            break;
        case DropFileKind::rbbs_messages:
            read_rbbs_messages(s);
            break;
        case DropFileKind::door32_sys:
            read_door32_sys(s);
            break;
        case DropFileKind::door_sys:
            read_door_sys(s);
            break;
        case DropFileKind::chain_txt:
            read_chain_txt(s);
            break;
    }
    if (on_standard_io(s) && parse_number(s.connect_speed) < 1)
        s.connect_speed = nominal_speed;
}

// A caller's name is shown on both screens, logged and stored; a byte below 32 or
// 127 in it (a file of another kind under this name, a PCBoard 14 record read at
// the PCBoard 12 positions, a damaged record) would reach
// the sysop's terminal and the store as it stands, so such a file is refused. The
// name itself goes into no words.
void refuse_control_bytes(const DoorSession& s) {
    for (char c : s.user_name) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            throw DoorError(error_code::illegal_function_call, "bad",
                            platform::shown_dos_path(s.drop_file_path),
                            "the caller's name holds control bytes");
    }
}

// A drop file that is not there (53), or whose folder is not (76), is named as the
// board or sysop wrote it: the door looked for it upper-cased, and the parts it
// did not find would be shown in capitals that are in no one's configuration.
void show_missing_as_written(const DoorSession& s, DoorError& failure) {
    bool missing =
        failure.code == error_code::file_not_found || failure.code == error_code::path_not_found;
    if (missing && !s.drop_file_written.empty())
        failure.show_object_as(platform::shown_dos_path(s.drop_file_written));
}

// The file name at the end of a path, DOS or Linux style, upper-cased.
std::string file_name_of(const std::string& path) {
    std::size_t separator = path.find_last_of("/\\:");
    return upper_case(separator == std::string::npos ? path : path.substr(separator + 1));
}

// For a file that is read as a kind by its path's end and not by its own name (a
// TRIBBS.SYS read as PCBOARD.SYS), the kind it was read as and why: "" for a file
// whose name is the kind's own, and for the kinds told by their whole name.
std::string kind_read_as(const std::string& path) {
    std::string name = file_name_of(path);
    switch (drop_file_kind(path)) {
        case DropFileKind::pcboard_sys:
            return name == "PCBOARD.SYS"
                       ? ""
                       : "(read as PCBOARD.SYS, the kind of a name ending in SYS)";
        case DropFileKind::wildcat_callinfo:
            return name == "CALLINFO.BBS"
                       ? ""
                       : "(read as CALLINFO.BBS, the kind of a name ending in BBS)";
        case DropFileKind::dorinfo:
            return name.size() == 12 && name.starts_with("DORINFO") && name.ends_with(".DEF")
                       ? ""
                       : "(read as DORINFOx.DEF, the kind of a name ending in DEF)";
        case DropFileKind::rbbs_messages:
            return name == "MESSAGES"
                       ? ""
                       : "(read as RBBS's MESSAGES, the kind of a name no other kind claims)";
        case DropFileKind::door32_sys:
        case DropFileKind::door_sys:
        case DropFileKind::chain_txt:
            break;
    }
    return "";
}

}  // namespace

DropFileKind drop_file_kind(const std::string& path) {
    std::string name = file_name_of(path);
    if (name == "DOOR32.SYS")
        return DropFileKind::door32_sys;
    if (name == "DOOR.SYS")
        return DropFileKind::door_sys;
    if (name == "CHAIN.TXT")
        return DropFileKind::chain_txt;
    if (path.ends_with("SYS"))
        return DropFileKind::pcboard_sys;
    if (path.ends_with("BBS"))
        return DropFileKind::wildcat_callinfo;
    if (path.ends_with("DEF"))
        return DropFileKind::dorinfo;
    return DropFileKind::rbbs_messages;
}

void read_drop_file(DoorSession& s) {
    // A board whose placeholder gave nothing: the current directory is no drop file.
    if (s.drop_file_path.empty())
        throw DoorError(error_code::file_not_found,
                        s.drop_file_given ? "no drop file named: /D= gives no path"
                                          : "no drop file named: configuration line 3 is empty");
    try {
        naming_subject("drop file", [&] {
            // A file too short for its kind, or a name of control bytes, is what a file
            // read as a kind other than its own gives: say which kind it was read as.
            try {
                read_family(s);
                refuse_control_bytes(s);
            } catch (DoorError& failure) {
                std::string read_as = kind_read_as(s.drop_file_path);
                if (!read_as.empty() && (failure.code == error_code::input_past_end ||
                                         failure.code == error_code::illegal_function_call))
                    failure.add_to_reason(read_as);
                throw;
            }
        });
    } catch (DoorError& failure) {
        show_missing_as_written(s, failure);
        throw;
    }
}
