// The answer to "V": five words separated by blanks, ended by CR LF. Fed one
// byte at a time.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zk::graviter {

class IdentityParser {
public:
    static constexpr std::size_t kWordMax = 20;

    void reset();
    // True when the byte completes the answer.
    bool feed(uint8_t byte);
    const std::string& word(int n) const { return words_[static_cast<std::size_t>(n - 1)]; }  // 1..5

private:
    int state_ = 0;
    std::array<std::string, 5> words_{};
    std::array<bool, 5> started_{};  // at least one character of the word seen
};

}  // namespace zk::graviter
