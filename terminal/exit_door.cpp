// The ends of the program: close what is open and unwind to run_session.
#include "terminal/exit_door.h"

#include "platform/door_error.h"
#include "platform/serial_line.h"
#include "session/door_session.h"
#include "terminal/last_screen.h"
#include "terminal/raw_output.h"

namespace {

// The colour sequence that the last time-left refresh queued still belongs to the
// caller; after it his attributes are reset, so that the board's next screen comes
// out plain. A line that fails now is past helping, so its error is dropped.
void send_pending(DoorSession& s) {
    try {
        queue_plain_attributes(s);
        line_flush(s);
    } catch (const DoorError&) {
    }
}

void close_everything(DoorSession& s) {
    s.store_file.close();
    // A horoscope file still open here is unfinished: it is given up, so no half
    // file takes the bulletin's name.
    if (s.print_file)
        s.print_file->abandon();
    if (s.serial_port)
        s.serial_port->close();
}

// The line's last bytes reach the board before the door ends (a board may stop
// relaying at the door's exit); a hang-up or a signal cuts the wait short. This is
// done for every kind of end: the immediate one is left quick by its caller having
// gone, which the line sees.
void deliver_pending(DoorSession& s) {
    if (s.serial_port)
        s.serial_port->deliver();
}

}  // namespace

void exit_door(DoorSession& s, ExitKind kind) {
    send_pending(s);
    hold_last_screen(s);
    deliver_pending(s);
    switch (kind) {
        case ExitKind::close_all:
            close_everything(s);
            break;
        case ExitKind::close_all_raise_dtr:
            close_everything(s);
            if (s.modem_control_port != 0)
                platform::raise_dtr_on_port(s.com_port);
            break;
        case ExitKind::immediate:
            break;
    }
    throw DoorExit{kind};
}
