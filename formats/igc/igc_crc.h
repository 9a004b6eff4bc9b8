// The running check value of the IGC security record: the reflected CRC-32 of
// IEEE 802.3 (polynomial 0xEDB88320), started at 0xFFFFFFFF, never inverted.
#pragma once

#include <cstdint>
#include <string_view>

namespace zk {

class IgcCrc {
public:
    IgcCrc() = default;
    explicit IgcCrc(uint32_t start) : register_(start) {}
    void feed(uint8_t byte);
    void feed(std::string_view bytes);
    uint32_t value() const { return register_; }

private:
    uint32_t register_ = 0xFFFFFFFFU;
};

}  // namespace zk
