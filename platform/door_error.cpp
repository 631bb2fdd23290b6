// Mapping of operating-system failures onto the door's error codes.
#include "platform/door_error.h"

#include <cerrno>
#include <cstring>

namespace platform {

int error_code_from_errno(int err) {
    switch (err) {
        case ENOENT:
            return error_code::file_not_found;
        case ENOTDIR:
            return error_code::path_not_found;
        case EACCES:
        case EPERM:
        case EROFS:
            return error_code::permission_denied;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return error_code::disk_full;
        case EMFILE:
        case ENFILE:
            return error_code::too_many_files;
        case ENAMETOOLONG:
            return error_code::bad_file_name;
        case EINVAL:
            return error_code::bad_file_name_or_number;
        case EIO:
            return error_code::device_io;
        case ENXIO:
        case ENODEV:
        case EBUSY:
            return error_code::device_unavailable;
        case ETIMEDOUT:
            return error_code::device_timeout;
        case ENOMEM:
            return error_code::out_of_memory;
        default:
            return error_code::path_file_access;
    }
}

void throw_errno(int err, const std::string& action, const std::string& object) {
    throw DoorError(error_code_from_errno(err), action, object, std::strerror(err));
}

}  // namespace platform
