// Line speeds through termios2, which takes any speed (128000 included).
// Kept in its own file: the kernel's termios2 header clashes with <termios.h>.
#include "core/serial/serial_speed.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace zk {

int set_line_speed(int fd, int speed) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        return -1;
    }
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = static_cast<speed_t>(speed);
    tio.c_ospeed = static_cast<speed_t>(speed);
    if (::ioctl(fd, TCSETS2, &tio) != 0) {
        return -1;
    }
    return 0;
}

int get_line_speed(int fd) {
    struct termios2 tio {};
    if (::ioctl(fd, TCGETS2, &tio) != 0) {
        return -1;
    }
    return static_cast<int>(tio.c_ospeed);
}

}  // namespace zk
