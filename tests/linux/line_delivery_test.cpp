// The bounded wait for the door's last bytes: what each kind of descriptor tells of
// its reader, the linger a pseudo-terminal gets for what a slow board may not have
// moved, and a pipe's wait that lasts until its reader has taken everything, ends
// at once when he has gone, and gives up on one who takes nothing.
#include "platform/linux/line_delivery.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/support/door_harness.h"
#include "tests/support/pty_pair.h"

namespace {

using platform::OutputReader;
using platform::PtyBacklog;
using Clock = PtyBacklog::Clock;
using std::chrono::milliseconds;

TEST(LineDelivery, EachDescriptorSaysWhatItCanTellOfItsReader) {
    pty_test::PtyPair pty;
    pty_test::Pipe pipe;
    int sockets[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
    int null_fd = ::open("/dev/null", O_WRONLY);
    door_test::DoorDirectory directory;
    directory.write("FILE", "");
    int file_fd = ::open(directory.path_of("FILE").c_str(), O_WRONLY);
    struct Case {
        const char* name;
        int fd;
        OutputReader reader;
    };
    const Case cases[] = {
        {"a pty's slave", pty.slave(), OutputReader::pseudo_terminal},
        {"a pty's master", pty.master(), OutputReader::unknown},
        {"a pipe", pipe.write_end, OutputReader::pipe},
        {"a socket", sockets[0], OutputReader::socket},
        {"the null device", null_fd, OutputReader::unknown},
        {"a file", file_fd, OutputReader::unknown},
        {"a closed descriptor", 1000, OutputReader::unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::output_reader(c.fd), c.reader) << c.name;
    ::close(sockets[0]);
    ::close(sockets[1]);
    ::close(null_fd);
    ::close(file_fd);
}

// Two bytes a millisecond: 700 bytes linger 350 ms, less the time since; more
// bytes add to what is left; a key of the caller's clears it.
TEST(LineDelivery, ThePseudoTerminalsLingerFollowsWhatIsLeftForASlowBoard) {
    Clock::time_point t0 = Clock::now();
    PtyBacklog backlog;
    EXPECT_EQ(backlog.linger_ms(t0), 0);
    backlog.wrote(700, t0);
    EXPECT_EQ(backlog.linger_ms(t0), 350);
    EXPECT_EQ(backlog.linger_ms(t0 + milliseconds(100)), 250);
    EXPECT_EQ(backlog.linger_ms(t0 + milliseconds(400)), 0);
    backlog.wrote(100, t0 + milliseconds(100));  // 500 left and 100 more
    EXPECT_EQ(backlog.linger_ms(t0 + milliseconds(100)), 300);
    backlog.wrote(10, t0 + milliseconds(2000));  // the rest long gone
    EXPECT_EQ(backlog.linger_ms(t0 + milliseconds(2000)), 5);
    backlog.caller_answered();
    EXPECT_EQ(backlog.linger_ms(t0 + milliseconds(2000)), 0);
}

long delivery_ms(int hangup_fd, int out_fd, OutputReader reader, const PtyBacklog& backlog) {
    Clock::time_point start = Clock::now();
    platform::deliver_written(hangup_fd, out_fd, reader, backlog);
    return door_test::milliseconds_since(start);
}

TEST(LineDelivery, APipeIsWaitedForUntilItsReaderHasTakenEveryByte) {
    {
        // 1000 bytes: at most 500 ms; the reader takes them after 150.
        pty_test::Pipe pipe;
        ASSERT_EQ(::write(pipe.write_end, std::string(1000, '.').data(), 1000), 1000);
        std::thread reader([&] {
            std::this_thread::sleep_for(milliseconds(150));
            char bytes[2000];
            (void)!::read(pipe.read_end, bytes, sizeof bytes);
        });
        long ms = delivery_ms(pipe.write_end, pipe.write_end, OutputReader::pipe, PtyBacklog{});
        reader.join();
        EXPECT_GE(ms, 140);
        EXPECT_LT(ms, 400);
    }
    {
        // The reader has gone: no wait.
        pty_test::Pipe pipe;
        ASSERT_EQ(::write(pipe.write_end, "closing", 7), 7);
        pipe.close_read();
        EXPECT_LT(delivery_ms(pipe.write_end, pipe.write_end, OutputReader::pipe, PtyBacklog{}),
                  50);
    }
    {
        // A reader who takes nothing is given up on as soon as a slow board would
        // have taken the bytes: 400 bytes, 200 ms.
        pty_test::Pipe pipe;
        ASSERT_EQ(::write(pipe.write_end, std::string(400, '.').data(), 400), 400);
        long ms = delivery_ms(pipe.write_end, pipe.write_end, OutputReader::pipe, PtyBacklog{});
        EXPECT_GE(ms, 190);
        EXPECT_LT(ms, 1000);
    }
}

TEST(LineDelivery, APseudoTerminalLingersUnlessTheBoardHangsUp) {
    PtyBacklog backlog;
    backlog.wrote(400, Clock::now());  // some 200 ms
    {
        pty_test::PtyPair pty;
        long ms = delivery_ms(pty.slave(), pty.slave(), OutputReader::pseudo_terminal, backlog);
        EXPECT_GE(ms, 150);
        EXPECT_LT(ms, 1000);
    }
    {
        pty_test::PtyPair pty;
        backlog.wrote(400, Clock::now());
        std::thread board([&] {
            std::this_thread::sleep_for(milliseconds(30));
            pty.close_master();
        });
        long ms = delivery_ms(pty.slave(), pty.slave(), OutputReader::pseudo_terminal, backlog);
        board.join();
        EXPECT_LT(ms, 120);
    }
}

}  // namespace
