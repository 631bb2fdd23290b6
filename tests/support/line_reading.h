// Reading the real serial line in tests: its bytes one read_byte at a time, with the
// platform's wait between looks.
#pragma once

#include <chrono>
#include <string>

#include "platform/process.h"
#include "platform/serial_line.h"

namespace line_test {

// Everything the line has for us within `limit_ms`, up to `count` bytes.
inline std::string read_from_line(platform::SerialLine& line, std::size_t count,
                                  int limit_ms = 2000) {
    std::string bytes;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
        int b = line.read_byte();
        if (b < 0)
            platform::wait_for_input(&line, 20);
        else
            bytes += static_cast<char>(b);
    }
    return bytes;
}

}  // namespace line_test
