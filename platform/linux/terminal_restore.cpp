// Last-resort restore of terminal modes at exit() and on fatal signals.
#include "platform/linux/terminal_restore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace platform {
namespace {

// One remembered terminal. Written only outside signal handlers, and `in_use` last,
// so a handler sees either nothing or a whole record.
struct RememberedTerminal {
    volatile sig_atomic_t in_use = 0;
    int fd = -1;
    termios original{};
    int display_fd = -1;
    char reset_text[256] = {};
    size_t reset_length = 0;
};

// The console and a standard-I/O line: never more than two at once.
RememberedTerminal remembered[2];

// Every signal whose default action ends the program with a core dump.
constexpr int fatal_signals[] = {SIGSEGV, SIGBUS, SIGFPE,  SIGILL, SIGABRT,
                                 SIGQUIT, SIGSYS, SIGTRAP, SIGXCPU};
struct sigaction previous_actions[std::size(fatal_signals)];
bool handlers_installed = false;

// Only async-signal-safe calls: tcsetattr and write.
void restore_remembered() {
    for (RememberedTerminal& t : remembered) {
        if (!t.in_use)
            continue;
        if (t.reset_length > 0) {
            ssize_t ignored = ::write(t.display_fd, t.reset_text, t.reset_length);
            (void)ignored;
        }
        ::tcsetattr(t.fd, TCSANOW, &t.original);
        t.in_use = 0;
    }
}

// A fault the kernel raised at an instruction, which meets the program again when
// the handler returns to it.
bool is_instruction_fault(int sig, const siginfo_t* info) {
    bool fault_signal = sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL;
    return fault_signal && info != nullptr && info->si_code > 0;
}

// Put the terminals back, then let the signal do what it would have done: the
// previous action is reinstated, and a fault returns to the faulting instruction to
// meet it; any other signal, sent or raised by the kernel (a CPU limit, a trap), is
// raised again.
void on_fatal_signal(int sig, siginfo_t* info, void*) {
    restore_remembered();
    for (size_t i = 0; i < std::size(fatal_signals); ++i)
        if (fatal_signals[i] == sig)
            ::sigaction(sig, &previous_actions[i], nullptr);
    if (!is_instruction_fault(sig, info))
        ::raise(sig);
}

void install_handlers() {
    if (handlers_installed)
        return;
    handlers_installed = true;
    std::atexit(restore_remembered);
    for (size_t i = 0; i < std::size(fatal_signals); ++i) {
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        ::sigaction(fatal_signals[i], &action, &previous_actions[i]);
    }
}

}  // namespace

void remember_terminal(int fd, const termios& original, int display_fd,
                       std::string_view reset_text) {
    install_handlers();
    forget_terminal(fd);
    for (RememberedTerminal& t : remembered) {
        if (t.in_use)
            continue;
        t.fd = fd;
        t.original = original;
        t.display_fd = display_fd;
        t.reset_length = std::min(reset_text.size(), sizeof t.reset_text);
        std::memcpy(t.reset_text, reset_text.data(), t.reset_length);
        t.in_use = 1;
        return;
    }
}

void forget_terminal(int fd) {
    for (RememberedTerminal& t : remembered)
        if (t.in_use && t.fd == fd)
            t.in_use = 0;
}

}  // namespace platform
