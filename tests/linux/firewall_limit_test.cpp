// The per-address rate limit README gives the door server's sysop for his
// firewall (doc/examples/siderix-limit.nft): README shows the shipped ruleset as
// it is, nft accepts it, and loaded in a network namespace of the test's own it
// lets each address open its first connections at once and then one a second,
// while another address comes in at once. Skipped where nft is not installed
// (Debian's nftables) or the test may not make a network namespace (it must run
// as root).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/rlogin_listener.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const nft = "/usr/sbin/nft";
const std::string ruleset_path =
    std::string(SIDERIX_SOURCE_DIR) + "/doc/examples/siderix-limit.nft";

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Run nft with `arguments` in the current network namespace; whether it ended
// with status 0.
bool run_nft(const std::vector<std::string>& arguments) {
    pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<std::string> words = arguments;
        std::vector<char*> argv{const_cast<char*>(nft)};
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int null_fd = ::open("/dev/null", O_WRONLY);
        ::dup2(null_fd, STDOUT_FILENO);
        ::execv(nft, argv.data());
        ::_exit(127);
    }
    int status = -1;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether a connection from `from` to 127.0.0.1 port 513 is answered within
// `limit_ms` (a dropped first packet is not).
bool answered(const char* from, int limit_ms) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in source{}, target{};
    source.sin_family = target.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &source.sin_addr);
    ::inet_pton(AF_INET, "127.0.0.1", &target.sin_addr);
    target.sin_port = htons(513);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source) == 0;
    if (ok && ::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        pollfd p{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        ok = errno == EINPROGRESS && ::poll(&p, 1, limit_ms) == 1 &&
             ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    ::close(fd);
    return ok;
}

TEST(FirewallLimitTest, ReadmeShowsTheShippedRulesetAsItIs) {
    std::vector<std::string> file = lines_of(rlogin_test::file_text(ruleset_path));
    std::vector<std::string> readme =
        lines_of(rlogin_test::file_text(std::string(SIDERIX_SOURCE_DIR) + "/README.md"));
    std::size_t first = 0;
    while (first < file.size() && file[first] != "table inet siderix {") ++first;
    ASSERT_LT(first, file.size()) << "siderix-limit.nft has no table inet siderix";
    std::vector<std::string> shown;
    for (std::size_t i = first; i < file.size(); ++i) shown.push_back("    " + file[i]);
    bool found = false;
    for (std::size_t at = 0; at + shown.size() <= readme.size() && !found; ++at)
        found = std::equal(shown.begin(), shown.end(), readme.begin() + at);
    EXPECT_TRUE(found) << "README does not show siderix-limit.nft's table line for line";
}

// In a network namespace of its own: the ruleset loads (twice: loading it again
// replaces it), and from one address the first 20 connections are answered at
// once, then about one a second (each try waits 100 ms), while another address
// is answered at once.
TEST(FirewallLimitTest, EachAddressOpensItsFirstTwentyAtOnceThenOneASecond) {
    if (::access(nft, X_OK) != 0)
        GTEST_SKIP() << nft << " is not installed (Debian package nftables)";
    if (::geteuid() != 0)
        GTEST_SKIP() << "a network namespace of the test's own needs root";
    int results[2];
    ASSERT_EQ(::pipe(results), 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(results[0]);
        if (::unshare(CLONE_NEWNET) != 0)
            ::_exit(3);
        // The namespace's loopback interface starts down.
        int control = ::socket(AF_INET, SOCK_DGRAM, 0);
        ifreq loopback{};
        std::strcpy(loopback.ifr_name, "lo");
        loopback.ifr_flags = IFF_UP | IFF_LOOPBACK | IFF_RUNNING;
        if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0)
            ::_exit(4);
        if (!run_nft({"-c", "-f", ruleset_path}) || !run_nft({"-f", ruleset_path}) ||
            !run_nft({"-f", ruleset_path}))
            ::_exit(5);
        int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(513);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
            ::listen(listener, 512) != 0)
            ::_exit(6);
        Clock::time_point start = Clock::now();
        int first_address = 0;
        for (int i = 0; i < 40; ++i) first_address += answered("127.0.0.5", 100) ? 1 : 0;
        long elapsed_ms = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        int other_address = answered("127.0.0.6", 100) ? 1 : 0;
        std::string line = std::to_string(first_address) + " " + std::to_string(elapsed_ms) + " " +
                           std::to_string(other_address);
        if (::write(results[1], line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            ::_exit(7);
        ::_exit(0);
    }
    ::close(results[1]);
    char text[64] = "";
    ssize_t n = ::read(results[0], text, sizeof text - 1);
    ::close(results[0]);
    int status = -1;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 3)
        GTEST_SKIP() << "no network namespace could be made here";
    ASSERT_EQ(WEXITSTATUS(status), 0) << "step " << WEXITSTATUS(status) << " failed";
    ASSERT_GT(n, 0);
    int first_address = 0, other_address = 0;
    long elapsed_ms = 0;
    ASSERT_EQ(std::sscanf(text, "%d %ld %d", &first_address, &elapsed_ms, &other_address), 3);
    std::printf("from one address %d of 40 connections answered in %ld ms; another address: %s\n",
                first_address, elapsed_ms, other_address ? "answered" : "not answered");
    EXPECT_GE(first_address, 20);
    EXPECT_LE(first_address, 20 + 1 + static_cast<int>(elapsed_ms / 1000));
    EXPECT_EQ(other_address, 1);
}

}  // namespace
