// The command tail on any bytes: parse_command_line, start_route and
// read_board_options, and the number reader on the same bytes. None of them may
// fail; the output options are whole tokens, each ended by one blank, taken out of
// the tail, and so is the /D= token, whose path is part of the tail; the number
// reader never gives NaN.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "session/command_line.h"
#include "session/door_session.h"
#include "session/parse_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string tail(reinterpret_cast<const char*>(data), size);
    if (std::isnan(parse_number(tail)))
        fuzz_support::fail("parse_number gave NaN");

    DoorSession s;
    std::string rest = parse_command_line(s, tail);
    // The /D= token: "/D=", the path, up to two quotes around it and its blank.
    std::size_t drop_token = s.drop_file_given ? 3 + s.drop_file_path.size() + 3 : 0;
    if (rest.size() + s.output_options.size() + drop_token < tail.size())
        fuzz_support::fail("bytes of the tail lost");
    if (s.drop_file_given &&
        (tail.find("/D=") == std::string::npos || tail.find(s.drop_file_path) == std::string::npos))
        fuzz_support::fail("a drop file the tail does not name");
    if (!s.output_options.empty() && !s.output_options.ends_with(' '))
        fuzz_support::fail("output options not ended by a blank");
    if (std::isnan(s.node_number) || s.node_number < 0)
        fuzz_support::fail("bad node number");
    StartRoute route = start_route(s, rest);
    if ((route == StartRoute::file_output) != (s.output_options.find("/O") != std::string::npos))
        fuzz_support::fail("/O does not choose the file output");
    if (route == StartRoute::board_start) {
        read_board_options(s, rest);
        if (std::isnan(s.forced_baud) || std::isnan(s.locked_speed))
            fuzz_support::fail("bad speed");
    }
    return 0;
}
