// Setting and reading any line speed on a terminal descriptor.
#pragma once

namespace zk {

// Both directions to speed; 0 or -1 (errno set).
int set_line_speed(int fd, int speed);
// The output speed, -1 on failure.
int get_line_speed(int fd);

}  // namespace zk
