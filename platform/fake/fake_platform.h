// The fake platform for in-process tests: a settable clock, a scripted keyboard
// with the sysop's F8 and F9, a recording serial line whose far end can send bytes
// and drop carrier, and the real screen model.
//
// Scripted events are scheduled on the fake clock, each `after` seconds after the
// previously scheduled one. Waiting for input moves the clock to the next event, so
// a test of a ten-minute wait runs at once. A poll of the keyboard takes one due key.
#pragma once

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/serial_line.h"

namespace fake {

// A fresh platform: blank screen, no line, the clock at 21 December 1990 14:05:09.
void reset();

void set_clock(int year, int month, int day, double seconds_since_midnight);
void advance_clock(double seconds);
// Make every reading of the clock fail, as a clock that cannot be read does.
void fail_clock();

// One event per key; each key `after` seconds after the previous event.
void local_keys(const std::string& keys, double after = 1.0);
// All keys due at one moment, `after` seconds after the previous event.
void local_burst(const std::string& keys, double after = 1.0);
// An extended key (a cursor or function key: 0 and its scan code), as one event.
void local_extended_key(char scan_code, double after = 1.0);
void sysop_key(platform::SysopKey key, double after = 1.0);
// Bytes from the caller's end, all due at one moment.
void remote_bytes(const std::string& bytes, double after = 1.0);
// One event per byte, like local_keys.
void remote_keys(const std::string& keys, double after = 1.0);
void drop_carrier(double after = 1.0);
// Make the next `count` line writes fail with a device I/O error.
void fail_line_writes(int count);
// Make opening the line fail with `code`.
void fail_line_open(int code);
// Carrier reported for a port that is not open (the SYSOP test of the set-up).
void set_port_carrier(bool present);
// Make descriptor `fd` one the door has open, as a line of `kind`; every other
// descriptor is none.
void open_descriptor(int fd, platform::DescriptorLine kind);

// What the caller received: every byte, and each write call on its own.
std::string line_output();
const std::vector<std::string>& line_writes();
// The allowance of each write-wait limit the door gave the line, in milliseconds.
const std::vector<long>& write_allowances();
void clear_line_output();
bool line_open();
bool line_closed();
// How often the door dropped the caller's unread bytes (discard_input).
int input_discards();
std::string line_port();
long line_speed();
bool line_eight_bit();
// Ports on which DTR was raised, in order (the open line's port for its own raise).
const std::vector<std::string>& dtr_raised();
bool console_active();
// Whether the console has a keyboard (true unless a test takes it away).
void set_keyboard(bool present);
// Number of waits for input so far.
long waits();
// What the door wrote to standard output and standard error.
std::string standard_output();
std::string standard_error();
// What an rlogin client sends before the door's answer; a start-up it leaves
// incomplete ends as a time-out, or as a hang-up when `hangs_up`.
void rlogin_client_sends(const std::string& bytes, bool hangs_up = false);
// The subject of the certificate a TLS relay in front of the door names ("" none);
// not `believed` when the connection is not the relay's, so the door gets none.
void rlogin_relay_certificate(const std::string& subject, bool believed = true);
// The lines given to the system's log, in order.
const std::vector<std::string>& system_log();
// Whether the system's log takes lines (true unless a test takes it away); the
// lines sent to one that does not are not kept.
void set_system_log_reachable(bool reachable);
// Where standard error leads (readable unless a test says otherwise), and whether
// it is the caller's line (false unless a test says so).
void set_standard_error_stream(platform::ErrorStream stream);
void set_standard_error_reaches_caller(bool reaches);

}  // namespace fake
