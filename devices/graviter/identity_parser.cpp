/*
 * Splits the "V" answer with a small state machine. state_ is the index of the word being filled
 * and advances at a blank that follows word text. The fifth word ends at CR or a blank (state 5,
 * which waits for LF) or directly at LF (state 6, done).
 */
#include "devices/graviter/identity_parser.h"

namespace zk::graviter {

void IdentityParser::reset() {
    state_ = 0;
    words_ = {};
    started_ = {};
}

bool IdentityParser::feed(uint8_t byte) {
    const char c = static_cast<char>(byte);
    if (state_ == 5) {
        if (c == '\n') {
            state_ = 6;
            return true;
        }
        return false;
    }
    // After completion every byte is ignored until reset. In words 1 to 4, CR and LF are kept as
    // ordinary characters.
    if (state_ > 5) return false;
    const auto w = static_cast<std::size_t>(state_);
    if (state_ == 4) {
        if (c == '\n') {
            state_ = 6;
            return true;
        }
        if (c == '\r' || (c == ' ' && started_[w])) {
            state_ = 5;
            return false;
        }
    } else if (c == ' ' && started_[w]) {
        ++state_;
        return false;
    }
    if (c == ' ' && !started_[w]) return false;  // leading blanks
    started_[w] = true;
    if (words_[w].size() < kWordMax) words_[w] += c;
    return false;
}

}  // namespace zk::graviter
