/*
 * Turns an errno value, or one of the program's two own file codes, into the text an error box
 * shows.
 */
#include "core/app/file_errors.h"

#include <cstring>

namespace zk {

std::string system_error_text(int error_code) {
    if (error_code == kErrorNotRegularFile) return "Not a regular file (a FIFO, device or socket)";
    if (error_code == kErrorFileTooLarge) return "File too large (more than 512 MB)";
    return std::strerror(error_code);
}

}  // namespace zk
