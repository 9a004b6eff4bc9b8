// Why a file was not read, for the message boxes: errno values plus two codes
// of the program's own for files that are never read.
#pragma once

#include <string>

namespace zk {

// A FIFO, device or socket: reading it could block forever or never end.
inline constexpr int kErrorNotRegularFile = 0x10001;
// Beyond the size limit of every reader.
inline constexpr int kErrorFileTooLarge = 0x10002;

// The system's message for an errno value, or the text of the two codes above.
std::string system_error_text(int error_code);

}  // namespace zk
