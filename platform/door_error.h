// The one way a platform service fails: a DoorError carrying the error code that
// the error log records. The error trap is the only place that catches it.
#pragma once

#include <exception>
#include <string>
#include <utility>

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

// The failure carries its words for the sysop as well: what failed ("cannot open"),
// what the object is to the door ("drop file"), the file or port, and the system's
// reason. The platform knows the first, third and fourth; the layer that knows what
// the file is for names it on the way out (naming_subject).
class DoorError : public std::exception {
  public:
    // A failure told in one phrase ("record file locked by another node").
    DoorError(int code, const std::string& words) : code(code), action_(words) { compose(); }
    // A failure of `action` on `object` ("cannot open", "/bbs/DORINFO1.DEF") for
    // `reason` ("No such file or directory").
    DoorError(int code, std::string action, std::string object, std::string reason)
        : code(code),
          action_(std::move(action)),
          object_(std::move(object)),
          reason_(std::move(reason)) {
        compose();
    }
    // The failure in words: "cannot open drop file /bbs/DORINFO1.DEF: No such file
    // or directory".
    const char* what() const noexcept override { return words_.c_str(); }
    // The same words without the file or port ("cannot open drop file: No such file
    // or directory"): what a line may say where the caller could read it too, since
    // the board's paths are no business of his.
    std::string words_without_object() const { return composed(false); }
    // Add `clause` to the reason, after a blank: what the layer above knows of why
    // ("(read as PCBOARD.SYS, ...)").
    void add_to_reason(const std::string& clause) {
        reason_ += (reason_.empty() ? "" : " ") + clause;
        compose();
    }
    // Say what the object is to the door; the innermost name given stays.
    void name_subject(const std::string& subject) {
        if (subject_.empty() && !object_.empty()) {
            subject_ = subject;
            compose();
        }
    }
    // Say how the object is shown where no file of that name was found: as the
    // board or sysop wrote its name, not as the door looked for it.
    void show_object_as(const std::string& shown) {
        if (!object_.empty()) {
            object_ = shown;
            compose();
        }
    }

    int code;  // one of error_code::*

  private:
    std::string composed(bool with_object) const {
        std::string words = action_;
        if (!subject_.empty())
            words += " " + subject_;
        if (with_object && !object_.empty())
            words += " " + object_;
        if (!reason_.empty())
            words += ": " + reason_;
        return words;
    }
    void compose() { words_ = composed(true); }

    std::string action_;
    std::string subject_;
    std::string object_;
    std::string reason_;
    std::string words_;
};

// Run `step`; a DoorError leaving it says that its object is the `subject`.
template <class Step>
auto naming_subject(const std::string& subject, Step step) {
    try {
        return step();
    } catch (DoorError& failure) {
        failure.name_subject(subject);
        throw;
    }
}

namespace platform {
// Map an errno value of a failed file or device call to the error code.
int error_code_from_errno(int err);
// Throw the DoorError for errno `err`: `action` failed on `object` ("cannot read",
// a path), for the system's reason.
[[noreturn]] void throw_errno(int err, const std::string& action, const std::string& object);
}  // namespace platform
