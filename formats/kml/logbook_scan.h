// Checks an existing logbook file before a new folder is appended to it and
// finds the span of its top-level folders.
#pragma once

#include <cstddef>
#include <string_view>

namespace zk {

struct LogbookExtent {
    std::size_t start = 0;  // offset of the '<' of the first folder
    std::size_t end = 0;    // just after the '>' of the last folder at that depth
    int folders = 0;
};

// Returns 0 with the extent, or -1 when the text is not a well-nested file
// with at least one folder.
int logbook_scan(std::string_view text, LogbookExtent& extent);

}  // namespace zk
