// printf-style formatting of the short texts of the statistics and the views.
#pragma once

#include <cstdio>
#include <string>

namespace zk {

template <typename... Args>
std::string format_text(const char* pattern, Args... args) {
    char text[128];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

}  // namespace zk
