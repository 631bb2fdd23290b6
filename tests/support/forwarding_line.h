// A line that hands every call on to another one: tests derive from it and change
// only the call they are about.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>
#include <utility>

#include "platform/serial_line.h"

class ForwardingLine : public platform::SerialLine {
  public:
    explicit ForwardingLine(std::unique_ptr<platform::SerialLine> line) : line_(std::move(line)) {}
    void write(std::string_view bytes) override { line_->write(bytes); }
    void limit_write_wait(std::chrono::milliseconds longest) override {
        line_->limit_write_wait(longest);
    }
    bool input_waiting() override { return line_->input_waiting(); }
    int read_byte() override { return line_->read_byte(); }
    void discard_input() override { line_->discard_input(); }
    bool carrier() override { return line_->carrier(); }
    void raise_dtr() override { line_->raise_dtr(); }
    int wait_fd() override { return line_->wait_fd(); }
    int carrier_tick_ms() override { return line_->carrier_tick_ms(); }
    void close() override { line_->close(); }

  private:
    std::unique_ptr<platform::SerialLine> line_;
};
