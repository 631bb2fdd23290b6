// Port names of configuration line 4 that name a descriptor: a prefix such as
// "TELNET:" or "RLOGIN:" and the descriptor's number.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The descriptor that `port` names after `prefix`: decimal digits alone, at most
// nine of them; -1 when `port` is not of that form.
int port_descriptor(const std::string& port, std::string_view prefix);

}  // namespace platform
