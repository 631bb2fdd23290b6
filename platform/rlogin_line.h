// The caller on an rlogin connection (RFC 1282) that a listener (inetd, systemd's
// socket units, socat) hands the door as a descriptor: the start-up read within a
// deadline, its NUL answer, and then the line as raw bytes, 0xFF included.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/rlogin_startup.h"
#include "platform/serial_line.h"

namespace platform {

// What came of reading the start-up.
enum class RloginOutcome {
    started,    // complete and answered with its NUL: the session may begin
    malformed,  // not an rlogin start-up, or a string past its bound
    timed_out,  // not complete within the deadline
    hung_up,    // the client went (or the run was told to end) before it was complete
};

struct RloginConnection {
    RloginOutcome outcome = RloginOutcome::hung_up;
    RloginStartup startup;
    // The caller's line: for the session once started, else for one refusing line.
    std::unique_ptr<SerialLine> line;
    // The far end as "address port n" (or "a local socket"), for the logs: the
    // caller's own address when a TLS relay in front of the door names it.
    std::string peer;
    // The subject of the certificate the board showed that relay and the relay
    // verified, as the relay writes it ("CN=ALPHA"); empty when there is none.
    std::string certificate;
    // The environment names a certificate, but the connection is not that of a
    // relay that started the door, so the name was not believed.
    bool certificate_not_believed = false;
};

// The descriptor that an "RLOGIN:n" port names, or -1 when the port is no such name.
int rlogin_port_descriptor(const std::string& port);

// Read the start-up from connected stream socket `fd` for at most `longest`; when it
// is complete, answer it with the one NUL. When the connection is the pair of a
// TLS relay that started the door (stunnel), the caller's address and certificate
// are the ones the relay names in the environment. Closing the line ends the
// connection: the door is its only holder. Throws DoorError 68 when `fd` is no
// open stream socket.
RloginConnection open_rlogin_line(int fd, std::chrono::milliseconds longest);

}  // namespace platform
