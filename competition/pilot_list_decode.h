// Decoding a pilot list text: an FS database (.fsdb), a race database or a
// CSV list. Pure: no boxes, no application state.
#pragma once

#include <string>
#include <string_view>

#include "core/model/pilot.h"

namespace zk {

// Fills list from text. Returns 0, or -1 with the message in error (the
// caller shows it with the caption "Decoding pilot list file"); list is then
// left in an unspecified state and must not replace the current one.
int decode_pilot_list(std::string_view text, PilotList& list, std::string& error);

// The CSV form alone (also used when the text holds no tag).
int decode_pilot_csv(std::string_view text, PilotList& list, std::string& error);

// At most max characters of UTF-8 text, never splitting a sequence.
std::string cut_utf8_chars(std::string_view text, std::size_t max);
// At most max bytes, never splitting a sequence.
std::string cut_utf8_bytes(std::string_view text, std::size_t max);
std::size_t utf8_length(std::string_view text);

}  // namespace zk
