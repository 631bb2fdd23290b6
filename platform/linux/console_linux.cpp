// The sysop's console on Linux: the local screen model, drawn with ncurses on the
// terminal of standard input and output, and the local keyboard read through it.
//
// The model is the truth. Whenever its generation has moved on, every cell is handed
// to ncurses again, which sends the terminal only what changed. Each cell is drawn as
// the glyph of its byte (code page 437), never as the byte itself, so nothing a caller
// types can reach the sysop's terminal as a control code. Rows and columns of the
// model count from 1; ncurses counts from 0. The terminal may have any size: the
// status rows go on its last rows and the mirror of the caller's screen fills the
// rows above (console_view.h). A resize (SIGWINCH) is taken at the next look at the
// keyboard or the next refresh, and everything is drawn again at the new size; the
// size is always the terminal's own, never LINES or COLUMNS of the environment,
// which would be stale after the first resize.
//
// A terminal that takes no output (a frozen window, a remote session whose network
// has gone) would hold ncurses for ever: its output loop writes again after every
// refused or interrupted write. So ncurses writes to a descriptor of the console's
// own, and every update of the terminal runs under a watchdog: an update that has
// not finished within console_stall_limit_s seconds has /dev/null put in place of
// that descriptor by a timer signal, finishes there, and the console draws no more
// for the rest of the run. It still reads the sysop's keys, and its terminal's modes
// are still put back at the end. The door waits on a stalled console once, for at
// most that long.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "platform/console.h"
#include "platform/console_view.h"
#include "platform/cp437.h"
#include "platform/linux/console_input.h"
#include "platform/linux/terminal_restore.h"
#include "platform/linux/wait_wakeup.h"

namespace platform {
namespace {

// waiting: not taken over yet; active: ncurses runs the terminal; off: no terminal,
// detached, or given back.
enum class ConsoleMode { waiting, active, off };

// The console's whole state for the run.
struct Console {
    Console() { history.watch(screen); }
    ScreenModel screen;
    ScrollHistory history;  // rows scrolled out of the screen, for a taller terminal
    ConsoleMode mode = ConsoleMode::waiting;
    SCREEN* terminal = nullptr;
    bool utf8 = false;     // the locale can show every glyph; otherwise nearest ASCII
    bool colours = false;  // the terminal has colour and its pairs are set up
    bool drawn = false;    // drawn_generation holds what the terminal shows
    std::uint64_t drawn_generation = 0;
    int cursor_shown = -1;         // the visibility last set: -1 not yet set, 0 hidden, 1 shown
    std::deque<std::string> keys;  // ordinary keys, oldest first
    std::deque<SysopKey> sysop_keys;
    FILE* output = nullptr;           // ncurses's output, on a descriptor of its own
    bool stalled = false;             // the terminal took no output: nothing is drawn any more
    std::optional<termios> original;  // the terminal's modes before ncurses took it
    std::string reset_text;           // what puts the terminal's display back
    std::string missing;              // why there is no console, while mode is off
};

Console& console() {
    static Console c;
    return c;
}

// Like a PC's keyboard buffer, the queue of keys not yet taken is bounded: a flood
// of pasted text is not kept beyond it.
constexpr std::size_t key_queue_limit = 256;

// How long ncurses waits after Esc for the rest of a function key's sequence. Its
// default of a second would hold the read loop that long whenever Esc is pressed.
constexpr int escape_delay_ms = 25;

// The longest one update of the terminal may take before the console is taken
// for stalled: a whole screen is a few kilobytes, which even a terminal on a slow
// serial line takes in that time.
constexpr int console_stall_limit_s = 5;

// What the watchdog's signal handler works on: the descriptor ncurses writes to,
// and /dev/null to put in its place. Set before the watchdog is first armed.
volatile sig_atomic_t watched_fd = -1;
volatile sig_atomic_t null_fd = -1;
volatile sig_atomic_t stall_seen = 0;
// The terminal has been resized since the console last fitted itself to it.
volatile sig_atomic_t resize_seen = 0;

// The update has taken too long: from now on ncurses writes to /dev/null. Only
// async-signal-safe calls.
void on_console_stall(int) {
    if (watched_fd >= 0 && null_fd >= 0)
        ::dup2(null_fd, watched_fd);
    stall_seen = 1;
}

void on_resize(int) {
    resize_seen = 1;
    wake_the_wait();
}

// Catch SIGWINCH, without SA_RESTART, so that a wait ends and the read loop comes to
// the keyboard, where the resize is taken. Installed before ncurses starts, which
// then leaves the signal to us.
void catch_resize() {
    struct sigaction action {};
    action.sa_handler = on_resize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGWINCH, &action, nullptr);
}

// Give ncurses the terminal's size as the terminal reports it now.
void fit_to_terminal() {
    resize_seen = 0;
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0)
        resize_term(size.ws_row, size.ws_col);
}

void arm_watchdog(int seconds) {
    itimerval timer{};
    timer.it_value.tv_sec = seconds;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

// Run `update`, which writes to the terminal, under the watchdog; a console found
// stalled draws no more.
template <typename Update>
void watched(Console& c, Update update) {
    arm_watchdog(console_stall_limit_s);
    update();
    arm_watchdog(0);
    if (stall_seen)
        c.stalled = true;
}

// A descriptor of the console's own for ncurses's output, the watchdog's handler
// and /dev/null ready; null when there is none to be had.
FILE* watched_output() {
    int out = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    FILE* output = out >= 0 ? ::fdopen(out, "w") : nullptr;
    if (output == nullptr || devnull < 0) {
        if (output == nullptr && out >= 0)
            ::close(out);
        if (output != nullptr)
            std::fclose(output);
        if (devnull >= 0)
            ::close(devnull);
        return nullptr;
    }
    watched_fd = out;
    null_fd = devnull;
    struct sigaction action {};
    action.sa_handler = on_console_stall;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the stalled write is to end
    ::sigaction(SIGALRM, &action, nullptr);
    return output;
}

// PC colours 0-7 (black, blue, green, cyan, red, magenta, brown, white).
constexpr short curses_colours[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                     COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The pair for PC foreground `fg` (0-7) on background `bg` (0-7). White on black is
// pair 0, the default pair, so all 64 combinations fit an 8-colour terminal's 64 pairs.
int pair_number(int fg, int bg) {
    return bg * 8 + (7 - fg);
}

void set_up_colours(Console& c) {
    if (!has_colors() || start_color() == ERR)
        return;
    // The PC screen is white on black whatever the sysop's terminal prefers.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int bg = 0; bg < 8; ++bg)
        for (int fg = 0; fg < 8; ++fg) {
            int pair = pair_number(fg, bg);
            if (pair != 0 && pair < COLOR_PAIRS)
                init_pair(static_cast<short>(pair), curses_colours[fg], curses_colours[bg]);
        }
    c.colours = true;
}

// The ncurses attributes and pair of a PC attribute byte: bright foregrounds are
// bold, bit 7 blinks. Without colour, a coloured background is shown reversed.
attr_t cell_attributes(const Console& c, std::uint8_t attribute, short& pair) {
    int fg = attribute & 0x07;
    int bg = (attribute >> 4) & 0x07;
    attr_t attributes = A_NORMAL;
    if (attribute & 0x08)
        attributes |= A_BOLD;
    if (attribute & 0x80)
        attributes |= A_BLINK;
    pair = 0;
    if (c.colours) {
        int number = pair_number(fg, bg);
        if (number < COLOR_PAIRS)
            pair = static_cast<short>(number);
    } else if (bg != 0) {
        attributes |= A_REVERSE;
    }
    return attributes;
}

// Hand every cell of the terminal and the cursor to ncurses and update the terminal.
void draw(Console& c) {
    const ScreenModel& screen = c.screen;
    ConsoleView view = lay_out(screen, c.history, LINES);
    int columns = std::min(COLS, screen_columns);
    static const ScreenRow blank_row{};
    cchar_t line[screen_columns];
    for (int r = 0; r < static_cast<int>(view.rows.size()); ++r) {
        const ScreenRow& cells = view.rows[r] != nullptr ? *view.rows[r] : blank_row;
        for (int col = 0; col < columns; ++col) {
            const ScreenCell& cell = cells[col];
            wchar_t glyph[2] = {c.utf8 ? static_cast<wchar_t>(cp437_glyph(cell.byte))
                                       : static_cast<wchar_t>(cp437_ascii(cell.byte)),
                                L'\0'};
            short pair = 0;
            attr_t attributes = cell_attributes(c, cell.attribute, pair);
            setcchar(&line[col], glyph, attributes, pair, nullptr);
        }
        // The string form neither wraps nor moves the cursor, so the bottom right
        // cell of the terminal is drawn without scrolling it.
        mvwadd_wchnstr(stdscr, r, 0, line, columns);
    }
    int column = screen.cursor_column() - 1;
    bool on_terminal = view.cursor_row >= 0 && column < columns;
    if (on_terminal)
        wmove(stdscr, view.cursor_row, column);
    int shown = screen.cursor_visible() && on_terminal ? 1 : 0;
    if (shown != c.cursor_shown) {
        curs_set(shown);
        c.cursor_shown = shown;
    }
    wrefresh(stdscr);
    c.drawn = true;
    c.drawn_generation = screen.generation();
}

// The terminal has been resized: fit to it and draw everything again, every cell
// sent, since a resized terminal may have moved or dropped what it showed.
void redraw_resized(Console& c) {
    fit_to_terminal();
    if (c.stalled)
        return;
    watched(c, [&] {
        clearok(curscr, TRUE);
        draw(c);
    });
}

// The text that resets the display when the program dies without endwin: leave the
// alternate screen, plain attributes, cursor shown.
std::string display_reset_text() {
    std::string text;
    for (const char* name : {"rmcup", "sgr0", "cnorm"}) {
        const char* value = tigetstr(name);
        if (value != nullptr && value != reinterpret_cast<const char*>(-1))
            text += value;
    }
    return text;
}

void queue_key(Console& c, std::string key) {
    if (c.keys.size() < key_queue_limit)
        c.keys.push_back(std::move(key));
}

// The PC scan code of a function or cursor key, or 0 for a key the PC has not.
int scan_code(wint_t key) {
    if (key >= static_cast<wint_t>(KEY_F(1)) && key <= static_cast<wint_t>(KEY_F(10)))
        return 59 + static_cast<int>(key - KEY_F(1));
    switch (key) {
        case KEY_F(11):
            return 133;
        case KEY_F(12):
            return 134;
        case KEY_HOME:
            return 71;
        case KEY_UP:
            return 72;
        case KEY_PPAGE:
            return 73;
        case KEY_LEFT:
            return 75;
        case KEY_B2:
            return 76;
        case KEY_RIGHT:
            return 77;
        case KEY_END:
            return 79;
        case KEY_DOWN:
            return 80;
        case KEY_NPAGE:
            return 81;
        case KEY_IC:
            return 82;
        case KEY_DC:
            return 83;
        case KEY_BTAB:
            return 15;
        default:
            return 0;
    }
}

void take_function_key(Console& c, wint_t key, bool& redraw) {
    if (key == static_cast<wint_t>(KEY_F(8))) {
        c.sysop_keys.push_back(SysopKey::f8);
    } else if (key == static_cast<wint_t>(KEY_F(9))) {
        c.sysop_keys.push_back(SysopKey::f9);
    } else if (key == KEY_ENTER) {
        queue_key(c, "\r");
    } else if (key == KEY_BACKSPACE) {
        queue_key(c, "\b");
    } else if (key == KEY_RESIZE) {
        redraw = true;
    } else if (int code = scan_code(key); code != 0) {
        queue_key(c, std::string{'\0', static_cast<char>(code)});
    }
}

// A character key. Control keys give their byte, as on a PC keyboard; a character
// beyond ASCII gives the code page 437 byte that shows it, if there is one.
void take_character(Console& c, wint_t ch) {
    if (ch == L'\r' || ch == L'\n') {
        queue_key(c, "\r");
    } else if (ch == 127 || ch == 8) {
        queue_key(c, "\b");
    } else if (ch == 0) {
        queue_key(c, std::string{'\0', '\3'});  // Ctrl-@ is an extended key on a PC
    } else if (ch < 127) {
        queue_key(c, std::string(1, static_cast<char>(ch)));
    } else {
        for (int b = 128; b < 255; ++b)
            if (cp437_glyph(static_cast<std::uint8_t>(b)) == static_cast<char32_t>(ch)) {
                queue_key(c, std::string(1, static_cast<char>(b)));
                return;
            }
    }
}

// Read everything the terminal has for us into the queues.
void read_pending_keys(Console& c) {
    if (c.mode != ConsoleMode::active)
        return;
    bool redraw = false;
    for (;;) {
        wint_t key = 0;
        int kind = wget_wch(stdscr, &key);
        if (kind == ERR)
            break;
        if (kind == KEY_CODE_YES)
            take_function_key(c, key, redraw);
        else
            take_character(c, key);
    }
    if (redraw || resize_seen)
        redraw_resized(c);
}

// The console's own output given up: the watchdog is left with nothing to watch.
void close_output(Console& c) {
    if (c.output != nullptr)
        std::fclose(c.output);
    c.output = nullptr;
    watched_fd = -1;
    if (null_fd >= 0)
        ::close(null_fd);
    null_fd = -1;
}

// ncurses's own restore of a stalled terminal went to /dev/null: its modes are put
// back here, and the text that resets its display is offered once, without waiting.
void give_back_stalled_terminal(const Console& c) {
    if (c.original)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &*c.original);
    int fd = ::open("/proc/self/fd/1", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    ssize_t ignored = ::write(fd, c.reset_text.data(), c.reset_text.size());
    (void)ignored;
    ::close(fd);
}

}  // namespace

ScreenModel& local_screen() {
    return console().screen;
}

void console_activate() {
    Console& c = console();
    if (c.mode != ConsoleMode::waiting)
        return;
    c.mode = ConsoleMode::off;
    if (!isatty(STDIN_FILENO)) {
        c.missing = "standard input is no terminal";
        return;
    }
    if (!isatty(STDOUT_FILENO)) {
        c.missing = "standard output is no terminal";
        return;
    }
    termios original{};
    bool have_original = tcgetattr(STDIN_FILENO, &original) == 0;
    // Only the character type: the wide glyphs need it, while numbers must go on
    // being read and written with a decimal point whatever the sysop's locale.
    setlocale(LC_CTYPE, "");
    c.utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    c.output = watched_output();
    if (c.output == nullptr) {
        c.missing = "no descriptor is left for the terminal's output";
        return;
    }
    catch_resize();
    // newterm, unlike initscr, comes back with nothing instead of ending the program
    // when TERM is unset or unknown; the screen then stays in the model.
    watched(c, [&] { c.terminal = newterm(nullptr, c.output, stdin); });
    if (c.terminal == nullptr) {
        close_output(c);
        const char* type = std::getenv("TERM");
        c.missing = type == nullptr || *type == '\0'
                        ? "TERM is not set"
                        : "TERM names no terminal that ncurses can drive";
        return;
    }
    c.mode = ConsoleMode::active;
    static bool restore_registered = false;
    if (!restore_registered) {
        restore_registered = true;
        std::atexit(console_restore);
    }
    c.reset_text = display_reset_text();
    if (have_original) {
        c.original = original;
        remember_terminal(STDIN_FILENO, original, STDOUT_FILENO, c.reset_text);
    }
    watched(c, [&] {
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        nodelay(stdscr, TRUE);
        set_escdelay(escape_delay_ms);
        set_up_colours(c);
        fit_to_terminal();
        draw(c);
    });
}

void console_detach() {
    console_restore();
    console().mode = ConsoleMode::off;
    console().missing = "standard I/O is the caller's line";
}

void console_refresh() {
    Console& c = console();
    if (c.mode != ConsoleMode::active)
        return;
    if (resize_seen) {
        redraw_resized(c);
        return;
    }
    if (c.stalled)
        return;
    if (!c.drawn || c.drawn_generation != c.screen.generation())
        watched(c, [&] { draw(c); });
}

void console_restore() {
    Console& c = console();
    if (c.mode == ConsoleMode::active) {
        watched(c, [&] {
            endwin();
            delscreen(c.terminal);
        });
        c.terminal = nullptr;
        if (c.stalled)
            give_back_stalled_terminal(c);
        close_output(c);
        forget_terminal(STDIN_FILENO);
        c.keys.clear();
        c.sysop_keys.clear();
        c.missing = "the terminal has been given back";
    }
    if (c.mode == ConsoleMode::waiting)
        c.missing = "the terminal has not been taken over";
    c.mode = ConsoleMode::off;
}

std::string console_poll_key() {
    Console& c = console();
    read_pending_keys(c);
    if (c.keys.empty())
        return "";
    std::string key = std::move(c.keys.front());
    c.keys.pop_front();
    return key;
}

std::deque<SysopKey>& console_sysop_keys() {
    Console& c = console();
    read_pending_keys(c);
    return c.sysop_keys;
}

int console_wait_fd() {
    return console().mode == ConsoleMode::active ? STDIN_FILENO : -1;
}

bool console_has_keyboard() {
    return console().mode == ConsoleMode::active;
}

std::string console_missing_reason() {
    const Console& c = console();
    if (c.mode == ConsoleMode::active)
        return "";
    return c.mode == ConsoleMode::waiting ? "the terminal has not been taken over" : c.missing;
}

bool console_keys_queued() {
    return !console().keys.empty();
}

void console_terminal_lost() {
    console_restore();
    console().missing = "its terminal has gone";
}

}  // namespace platform
