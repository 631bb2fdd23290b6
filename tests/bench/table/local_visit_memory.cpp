// The peak resident memory of a whole local visit of the real program: started
// LOCAL on a pseudo-terminal standing for the sysop's terminal, it is played
// through (his name, the colour answer, the key after the title, Leo, the key after
// the horoscope) and its ru_maxrss taken from wait4, beside that of cat of a small
// file, started and reaped the same way.
//
// Linux counts into a child's ru_maxrss what it held as a fork of this process
// before its exec (the pages of this process's written mappings). The measure runs
// first, while this process holds little, and a figure that is not above what a
// bare fork of this process shows is refused.
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "horoscope/sign_store.h"
#include "tests/bench/table/measures.h"
#include "tests/bench/table/program_run.h"
#include "tests/bench/table/scratch_directory.h"
#include "tests/support/pty_pair.h"

namespace bench {

namespace {

constexpr int runs = 3;

// The peak resident KiB that a child of this process shows for nothing but being
// its fork: one that ends at once, without an exec.
long fork_copy_kib() {
    pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    int status = 0;
    rusage usage{};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        throw std::runtime_error("cannot fork a child that ends at once");
    return usage.ru_maxrss;
}

// The peak resident KiB of `end`; throws when it could be no more than the fork's copy.
double peak_kib(const ProgramEnd& end, const char* what) {
    long copy = fork_copy_kib();
    if (end.usage.ru_maxrss <= copy)
        throw std::runtime_error(std::string("the peak of ") + what + ", " +
                                 std::to_string(end.usage.ru_maxrss) +
                                 " KiB, is no more than a bare fork of this process shows, " +
                                 std::to_string(copy) + " KiB");
    return static_cast<double>(end.usage.ru_maxrss);
}

// The peak resident KiB of one local visit; throws unless the visit went through
// to the caller's sign stored and the door's clean end.
double visit_peak_kib() {
    ScratchDirectory directory;
    pty_test::PtyPair console;
    winsize size{25, 80, 0, 0};
    ::ioctl(console.master(), TIOCSWINSZ, &size);
    Command door{
        {SIDERIX_BINARY, "LOCAL"}, directory.path(), {{"TERM", "xterm"}, {"LC_ALL", "C.UTF-8"}}};
    pid_t pid = start_command(door, console.slave(), console.slave(), {console.master()}, true);
    console.close_slave();
    std::string shown = pty_test::read_until(console.master(), "Enter First and Last name: ", 5000);
    if (!shown.ends_with("Enter First and Last name: ")) {
        ::kill(pid, SIGKILL);
        wait_for_end(pid, 5000);
        throw std::runtime_error("the local start did not ask for the sysop's name");
    }
    // Each key once the door has drawn its screen and waits.
    for (const char* key : {"John Smith\r", "Y", " ", "G", " "}) {
        pty_test::drain(console.master(), 250);
        pty_test::write_all(console.master(), key);
    }
    pty_test::drain(console.master(), 250);
    ProgramEnd end = wait_for_end(pid, 5000);
    std::string expected_store =
        encode_record({"Sysop Local", 0, 0}) + encode_record({"John Smith", 7, 0});
    if (!exited_cleanly(end) || directory.read("SIDERIX.DAT") != expected_store)
        throw std::runtime_error("the local visit did not end with Leo stored (status " +
                                 std::to_string(end.status) + ")");
    return peak_kib(end, "the local visit");
}

// The peak resident KiB of cat of a small file.
double cat_peak_kib() {
    ScratchDirectory directory;
    directory.write("small.txt", "A small file.\n");
    ProgramEnd end = run_timed({{"cat", "small.txt"}, directory.path(), {}}, 5000);
    if (!exited_cleanly(end))
        throw std::runtime_error("cat ended with status " + std::to_string(end.status));
    return peak_kib(end, "cat");
}

}  // namespace

std::vector<TableRow> measure_local_visit_memory() {
    std::vector<double> visits, cats;
    for (int i = 0; i < runs; ++i) {
        visits.push_back(visit_peak_kib());
        cats.push_back(cat_peak_kib());
    }
    return {{"peak resident memory of a whole local visit, KiB, median of " + std::to_string(runs),
             median(visits), "cat of a small file", median(cats)}};
}

}  // namespace bench
