// A caller's end of the relay: a Unix datagram socket bound to a temporary path.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace zk::testing {

// The word is the datagram's first four bytes; the text is every byte after them.
struct RelayMessage {
    uint32_t word = 0;
    std::string text;
};

class RelayListener {
public:
    RelayListener() {
        // If mkdtemp fails, path_ stays empty, the bind fails, and bound() reports false.
        char folder[] = "/tmp/zk-relay-XXXXXX";
        if (::mkdtemp(folder) != nullptr) {
            folder_ = folder;
            path_ = folder_ + "/notify.sock";
        }
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The copy stops one byte short of sun_path, so the zeroed address keeps it terminated; a
        // longer path would be cut.
        std::strncpy(address.sun_path, path_.c_str(), sizeof address.sun_path - 1);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    // The socket file is unlinked first because rmdir removes only an empty folder.
    ~RelayListener() {
        ::close(fd_);
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    RelayListener(const RelayListener&) = delete;
    RelayListener& operator=(const RelayListener&) = delete;

    bool bound() const { return bound_; }
    const std::string& path() const { return path_; }

    // The next datagram, or nothing after timeout_ms.
    std::optional<RelayMessage> receive(int timeout_ms = 2000) {
        pollfd waiting{fd_, POLLIN, 0};
        // poll returns 0 on timeout and -1 on error, and both come back as nothing.
        if (::poll(&waiting, 1, timeout_ms) != 1) {
            return std::nullopt;
        }
        char buffer[2048];
        // A datagram longer than 2048 bytes is truncated by recv.
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // A datagram too short to hold the four-byte word is dropped as nothing.
        if (n < 4) {
            return std::nullopt;
        }
        RelayMessage message;
        for (int i = 0; i < 4; ++i) {
            // The word is read little-endian, byte i giving bits 8i to 8i+7; for example 4242,
            // which is 0x1092, arrives as 92 10 00 00.
            message.word |= static_cast<uint32_t>(static_cast<unsigned char>(buffer[i])) << (8 * i);
        }
        message.text.assign(buffer + 4, static_cast<std::size_t>(n - 4));
        return message;
    }

private:
    std::string folder_;
    std::string path_;
    int fd_ = -1;
    bool bound_ = false;
};

}  // namespace zk::testing
