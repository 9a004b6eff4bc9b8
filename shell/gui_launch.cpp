#include "shell/gui_launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace zk {

namespace {

// The folder of this program, from /proc (empty when it cannot be read).
std::string own_folder() {
    std::vector<char> path(4096);
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    std::string text(path.data(), static_cast<std::size_t>(length));
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? std::string() : text.substr(0, slash);
}

}  // namespace

int exec_gui_program(App&, int argc, char** argv) {
    const std::string folder = own_folder();
    // Beside this program in a build tree; installed, under libexec.
    const std::vector<std::string> candidates{folder + "/" ZK_GUI_PROGRAM,
                                              folder + "/../" ZK_GUI_LIBEXEC "/" ZK_GUI_PROGRAM};
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    int error = ENOENT;
    for (const std::string& path : candidates) {
        if (folder.empty()) break;
        ::execv(path.c_str(), args.data());
        if (errno != ENOENT) error = errno;
    }
    std::fprintf(stderr, "zentrak: cannot start the window program %s (%s); run a batch job with /WIN=0\n",
                 ZK_GUI_PROGRAM, std::strerror(error));
    return 2;
}

}  // namespace zk
