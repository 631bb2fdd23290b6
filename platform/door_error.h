// The one way a platform service fails: a DoorError carrying the error code that
// the error log records. The error trap is the only place that catches it.
#pragma once

#include <stdexcept>
#include <string>

namespace error_code {
constexpr int illegal_function_call = 5;
constexpr int overflow = 6;
constexpr int out_of_memory = 7;
constexpr int out_of_string_space = 14;
constexpr int device_timeout = 24;
constexpr int device_fault = 25;
constexpr int bad_file_name_or_number = 52;
constexpr int file_not_found = 53;
constexpr int bad_file_mode = 54;
constexpr int file_already_open = 55;
constexpr int device_io = 57;  // the one code the trap retries
constexpr int disk_full = 61;
constexpr int input_past_end = 62;
constexpr int bad_record_number = 63;
constexpr int bad_file_name = 64;
constexpr int too_many_files = 67;
constexpr int device_unavailable = 68;
constexpr int permission_denied = 70;
constexpr int disk_not_ready = 71;
constexpr int path_file_access = 75;
constexpr int path_not_found = 76;
}  // namespace error_code

struct DoorError : std::runtime_error {
    DoorError(int code, const std::string& what) : std::runtime_error(what), code(code) {}
    int code;  // one of error_code::*
};

namespace platform {
// Map an errno value of a failed file or device call to the error code.
int error_code_from_errno(int err);
// Throw the DoorError for errno `err`; `what` names the failed step for debugging.
[[noreturn]] void throw_errno(int err, const std::string& what);
}  // namespace platform
