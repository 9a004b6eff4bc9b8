// nmea_split: the fields stay inside the sentence and their count inside the room.
#include <array>
#include <string_view>

#include "core/geodesy/nmea.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view sentence = zk::fuzz::bytes_of(data, size);
    // Twenty-four slots; the returned count must not be more than that.
    std::array<std::string_view, 24> fields{};
    const int count = zk::nmea_split(sentence, fields);
    if (count > static_cast<int>(fields.size())) zk::fuzz::finding();
    for (int i = 0; i < count; ++i) {
        const std::string_view f = fields[static_cast<std::size_t>(i)];
        if (f.empty()) continue;
        // A non-empty field must start and end inside the sentence's own bytes. Empty fields are
        // skipped, because their pointer may lie anywhere.
        if (f.data() < sentence.data() || f.data() + f.size() > sentence.data() + sentence.size()) zk::fuzz::finding();
    }
    return 0;
}
