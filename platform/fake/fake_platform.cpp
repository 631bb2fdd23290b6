// The fake platform: clock, keyboard, serial line and process for in-process tests.
#include "platform/fake/fake_platform.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <stdexcept>

#include "platform/clock.h"
#include "platform/device_retry.h"
#include "platform/door_error.h"
#include "platform/process.h"
#include "platform/rlogin_line.h"
#include "platform/serial_line.h"
#include "platform/system_log.h"

namespace {

enum class EventKind { local_key, sysop_key, remote_bytes, drop_carrier };

struct Event {
    double time;
    EventKind kind;
    std::string bytes;
    platform::SysopKey key = platform::SysopKey::f8;
};

struct FakeState {
    long day_serial = 0;
    double seconds = 0;         // since midnight of day_serial; may grow past a day
    double last_scheduled = 0;  // absolute time of the last scheduled event
    std::deque<Event> events;   // in time order
    std::deque<platform::SysopKey> sysop_queue;
    std::string remote_input;
    int input_discards = 0;  // calls of the line's discard_input
    bool carrier = true;
    bool port_carrier = false;
    std::map<int, platform::DescriptorLine> descriptors;  // the open ones
    int write_failures = 0;
    int open_failure = 0;
    bool clock_fails = false;
    std::string output;
    std::vector<std::string> writes;
    std::vector<long> write_allowances;  // milliseconds, one per limit_write_wait
    bool line_open = false;
    bool line_closed = false;
    std::string port;
    long speed = 0;
    bool eight_bit = true;
    std::vector<std::string> dtr;
    bool console_active = false;
    bool keyboard = true;
    long waits = 0;
    std::string standard_output;
    std::string standard_error;
    std::string rlogin_sent;
    bool rlogin_hangs_up = false;
    std::string rlogin_certificate;
    bool rlogin_certificate_believed = true;
    std::vector<std::string> system_log;
    bool system_log_reachable = true;
    platform::ErrorStream error_stream = platform::ErrorStream::readable;
    bool error_reaches_caller = false;
    platform::ScreenModel screen;
};

FakeState& state() {
    static FakeState s;
    return s;
}

// Fake time in seconds from midnight of day_serial: small numbers, so event
// times and the clock meet exactly.
double now() {
    return state().seconds;
}

void schedule(Event e, double after) {
    FakeState& s = state();
    s.last_scheduled = std::max(s.last_scheduled, now()) + after;
    e.time = s.last_scheduled;
    s.events.push_back(std::move(e));
}

bool due(const Event& e) {
    return e.time <= now() + 1e-9;
}

// Take the due events that are not local keys: sysop keys into their queue, the
// caller's bytes into the line's input, a carrier drop.
void absorb_due_events(bool stop_at_local_key) {
    FakeState& s = state();
    for (auto it = s.events.begin(); it != s.events.end() && due(*it);) {
        switch (it->kind) {
            case EventKind::local_key:
                if (stop_at_local_key)
                    return;
                ++it;
                continue;
            case EventKind::sysop_key:
                s.sysop_queue.push_back(it->key);
                break;
            case EventKind::remote_bytes:
                s.remote_input += it->bytes;
                break;
            case EventKind::drop_carrier:
                s.carrier = false;
                break;
        }
        it = s.events.erase(it);
    }
}

class FakeLine : public platform::SerialLine {
  public:
    void write(std::string_view bytes) override {
        platform::retry_device_io([&] { write_once(bytes); }, [&] { return carrier(); }, [] {});
    }
    bool input_waiting() override {
        absorb_due_events(false);
        return !state().remote_input.empty();
    }
    int read_byte() override {
        if (!input_waiting())
            return -1;
        unsigned char b = static_cast<unsigned char>(state().remote_input.front());
        state().remote_input.erase(0, 1);
        return b;
    }
    // The bytes that have come by now; a drop of carrier among them stays.
    void discard_input() override {
        absorb_due_events(false);
        state().remote_input.clear();
        ++state().input_discards;
    }
    bool carrier() override {
        absorb_due_events(false);
        return state().carrier;
    }
    void limit_write_wait(std::chrono::milliseconds longest) override {
        state().write_allowances.push_back(longest.count());
    }
    void raise_dtr() override { state().dtr.push_back(state().port); }
    int wait_fd() override { return -1; }
    void close() override {
        state().line_open = false;
        state().line_closed = true;
    }

  private:
    // One write; a scheduled failure throws the device I/O error and sends nothing.
    void write_once(std::string_view bytes) {
        FakeState& s = state();
        if (s.write_failures > 0) {
            --s.write_failures;
            throw DoorError(error_code::device_io, "device I/O error");
        }
        s.output.append(bytes);
        s.writes.emplace_back(bytes);
    }
};

}  // namespace

namespace fake {

void reset() {
    FakeState& s = state();
    s = FakeState{};
    set_clock(1990, 12, 21, 14 * 3600 + 5 * 60 + 9);
}

void set_clock(int year, int month, int day, double seconds_since_midnight) {
    FakeState& s = state();
    s.day_serial = platform::days_from_civil(year, month, day);
    s.seconds = seconds_since_midnight;
    s.last_scheduled = now();
}

void advance_clock(double seconds) {
    state().seconds += seconds;
}

void local_keys(const std::string& keys, double after) {
    for (char c : keys) {
        schedule(Event{0, EventKind::local_key, std::string(1, c)}, after);
    }
}

void local_burst(const std::string& keys, double after) {
    bool first = true;
    for (char c : keys) {
        schedule(Event{0, EventKind::local_key, std::string(1, c)}, first ? after : 0.0);
        first = false;
    }
}

void local_extended_key(char scan_code, double after) {
    schedule(Event{0, EventKind::local_key, std::string{'\0', scan_code}}, after);
}

void sysop_key(platform::SysopKey key, double after) {
    schedule(Event{0, EventKind::sysop_key, "", key}, after);
}

void remote_bytes(const std::string& bytes, double after) {
    schedule(Event{0, EventKind::remote_bytes, bytes}, after);
}

void remote_keys(const std::string& keys, double after) {
    for (char c : keys) remote_bytes(std::string(1, c), after);
}

void drop_carrier(double after) {
    schedule(Event{0, EventKind::drop_carrier, ""}, after);
}
void fail_line_writes(int count) {
    state().write_failures = count;
}
void fail_clock() {
    state().clock_fails = true;
}
void fail_line_open(int code) {
    state().open_failure = code;
}
void set_port_carrier(bool present) {
    state().port_carrier = present;
}

void open_descriptor(int fd, platform::DescriptorLine kind) {
    state().descriptors[fd] = kind;
}
std::string line_output() {
    return state().output;
}
const std::vector<std::string>& line_writes() {
    return state().writes;
}
const std::vector<long>& write_allowances() {
    return state().write_allowances;
}
void clear_line_output() {
    state().output.clear();
    state().writes.clear();
}
bool line_open() {
    return state().line_open;
}
bool line_closed() {
    return state().line_closed;
}
int input_discards() {
    return state().input_discards;
}
std::string line_port() {
    return state().port;
}
long line_speed() {
    return state().speed;
}
bool line_eight_bit() {
    return state().eight_bit;
}
const std::vector<std::string>& dtr_raised() {
    return state().dtr;
}
void set_keyboard(bool present) {
    state().keyboard = present;
}
bool console_active() {
    return state().console_active;
}
long waits() {
    return state().waits;
}
std::string standard_output() {
    return state().standard_output;
}
std::string standard_error() {
    return state().standard_error;
}
void set_system_log_reachable(bool reachable) {
    state().system_log_reachable = reachable;
}
void set_standard_error_stream(platform::ErrorStream stream) {
    state().error_stream = stream;
}
void set_standard_error_reaches_caller(bool reaches) {
    state().error_reaches_caller = reaches;
}

void rlogin_client_sends(const std::string& bytes, bool hangs_up) {
    state().rlogin_sent = bytes;
    state().rlogin_hangs_up = hangs_up;
}
void rlogin_relay_certificate(const std::string& subject, bool believed) {
    state().rlogin_certificate = subject;
    state().rlogin_certificate_believed = believed;
}
const std::vector<std::string>& system_log() {
    return state().system_log;
}

}  // namespace fake

namespace platform {

ClockReading read_clock() {
    FakeState& s = state();
    if (s.clock_fails)
        throw DoorError(error_code::overflow, "clock cannot be read");
    long days = s.day_serial + static_cast<long>(std::floor(s.seconds / 86400.0));
    double seconds = s.seconds - std::floor(s.seconds / 86400.0) * 86400.0;
    return clock_reading_from_serial(days, seconds);
}

ScreenModel& local_screen() {
    return state().screen;
}
void console_activate() {
    state().console_active = true;
}
void console_detach() {}
void console_refresh() {}
void console_restore() {
    state().console_active = false;
}

std::string console_poll_key() {
    absorb_due_events(true);
    FakeState& s = state();
    if (!s.events.empty() && due(s.events.front()) &&
        s.events.front().kind == EventKind::local_key) {
        std::string key = s.events.front().bytes;
        s.events.pop_front();
        return key;
    }
    return "";
}

std::deque<SysopKey>& console_sysop_keys() {
    absorb_due_events(true);
    return state().sysop_queue;
}

bool console_has_keyboard() {
    return state().keyboard;
}

std::string console_missing_reason() {
    return state().keyboard ? "" : "the fake console has no keyboard";
}

int console_wait_fd() {
    return -1;
}

std::unique_ptr<SerialLine> open_serial_line(const std::string& port, long speed, bool eight_bit) {
    FakeState& s = state();
    if (s.open_failure != 0)
        throw DoorError(s.open_failure, "cannot open", port, "the fake line fails");
    s.port = port;
    s.speed = speed;
    s.eight_bit = eight_bit;
    s.line_open = true;
    return std::make_unique<FakeLine>();
}

// Recorded as the port that names the socket, with no speed.
std::unique_ptr<SerialLine> open_socket_line(int fd) {
    return open_serial_line("TELNET:" + std::to_string(fd), 0, true);
}

bool port_handed_over(const std::string& port) {
    return port == "STDIO" || port.starts_with("TELNET:");
}

// The client's start-up read at once; the line is recorded under the port's name.
RloginConnection open_rlogin_line(int fd, std::chrono::milliseconds) {
    FakeState& s = state();
    RloginConnection c;
    c.peer = "192.0.2.7 port 1023";
    c.certificate = s.rlogin_certificate_believed ? s.rlogin_certificate : "";
    c.certificate_not_believed = !s.rlogin_certificate_believed && !s.rlogin_certificate.empty();
    std::size_t taken = c.startup.feed(s.rlogin_sent);
    c.line = open_serial_line("RLOGIN:" + std::to_string(fd), 0, true);
    switch (c.startup.state()) {
        case RloginStartup::State::complete:
            c.outcome = RloginOutcome::started;
            s.remote_input += s.rlogin_sent.substr(taken);
            c.line->write(std::string(1, '\0'));
            break;
        case RloginStartup::State::malformed:
            c.outcome = RloginOutcome::malformed;
            break;
        case RloginStartup::State::reading:
            c.outcome = s.rlogin_hangs_up ? RloginOutcome::hung_up : RloginOutcome::timed_out;
            break;
    }
    return c;
}

void log_refusal(const std::string& message) {
    state().system_log.push_back("warning: " + message);
}
void log_notice(const std::string& message) {
    state().system_log.push_back("info: " + message);
}

bool standard_error_reaches_caller(const std::string&) {
    return state().error_reaches_caller;
}

bool port_is_console(const std::string&) {
    return false;
}

bool port_carrier(const std::string&) {
    return state().port_carrier;
}
DescriptorLine descriptor_line(int fd) {
    auto found = state().descriptors.find(fd);
    return found == state().descriptors.end() ? DescriptorLine::none : found->second;
}
void raise_dtr_on_port(const std::string& port) {
    state().dtr.push_back(port);
}

void write_standard_output(std::string_view text) {
    state().standard_output.append(text);
}
void write_standard_error(std::string_view text) {
    state().standard_error.append(text);
}
void log_failure(const std::string& message) {
    if (state().system_log_reachable)
        state().system_log.push_back("error: " + message);
}
bool system_log_reachable() {
    return state().system_log_reachable;
}
platform::ErrorStream standard_error_stream() {
    return state().error_stream;
}

void install_signal_handlers() {}
bool hangup_signalled() {
    return false;
}
bool termination_signalled() {
    return false;
}

void wait_for_input(SerialLine* line, int timeout_ms) {
    FakeState& s = state();
    ++s.waits;
    // As the real wait does, none while the line holds input not yet taken.
    if (line != nullptr && line->input_waiting())
        return;
    double step = timeout_ms / 1000.0;
    if (!s.events.empty()) {
        double until = s.events.front().time - now();
        if (until <= 0)
            return;
        if (until <= step) {
            s.seconds = s.events.front().time;  // exactly at the event, not a hair short
            return;
        }
    } else if (now() - s.last_scheduled > 7 * 86400.0) {
        throw std::logic_error("fake platform: the script has run out and the door still waits");
    }
    s.seconds += step;
}

}  // namespace platform
