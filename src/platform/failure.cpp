/*
 * Gives failures one thrown form: failure_for_errno turns a system error code into a failure
 * number, and raise_failure throws such a number with its texts.
 */
#include "platform/failure.h"

#include <cerrno>

namespace tavolen {

void raise_failure(int number, std::string detail, std::string looked_for) {
  throw RuntimeFailure{number, std::move(detail), std::move(looked_for)};
}

int failure_for_errno(int error_number) {
  switch (error_number) {
    // ENOENT also comes when a folder on the way is missing, so that gives 53 here; 76 needs a
    // path component that is not a directory.
    case ENOENT: return failure::file_not_found;
    case ENOTDIR: return failure::path_not_found;
    case EACCES:
    case EPERM:
    case EROFS: return failure::permission_denied;
    case EISDIR:
    case ETXTBSY:
    case EBUSY:
    case ELOOP: return failure::path_file_access;
    case ENAMETOOLONG:
    case EINVAL:
    case EILSEQ: return failure::bad_file_name;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return failure::disk_full;
    case EIO: return failure::disk_not_ready;
    case ENXIO:
    case ENODEV: return failure::device_unavailable;
    case EBADF: return failure::bad_file_number;
    case ENOMEM: return failure::out_of_memory;
    default: return failure::device_io;
  }
}

}  // namespace tavolen
