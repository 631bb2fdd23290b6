// What the serial line's port names need of the socket line: the "TELNET:n" name,
// and carrier on such a port before the line is open.
#pragma once

#include <string>

namespace platform {

// The descriptor that a "TELNET:n" port names, or -1 when the port is no such name.
int telnet_port_descriptor(const std::string& port);
// Whether the caller is still connected on stream socket `fd`, looked at without
// taking any of his bytes: false for a descriptor that is no open socket.
bool socket_peer_present(int fd);
// Whether `fd` is an open stream socket.
bool is_stream_socket(int fd);

}  // namespace platform
