// Port names that name a descriptor: "TELNET:n" and "RLOGIN:n".
#include "platform/port_descriptor.h"

#include "platform/rlogin_line.h"

namespace platform {

int port_descriptor(const std::string& port, std::string_view prefix) {
    constexpr std::size_t most_digits = 9;  // below INT_MAX
    if (port.size() <= prefix.size() || port.size() > prefix.size() + most_digits ||
        port.compare(0, prefix.size(), prefix) != 0 ||
        port.find_first_not_of("0123456789", prefix.size()) != std::string::npos)
        return -1;
    return std::stoi(port.substr(prefix.size()));
}

int rlogin_port_descriptor(const std::string& port) {
    return port_descriptor(port, "RLOGIN:");
}

}  // namespace platform
