#include "formats/igc/igc_crc.h"
#include "formats/igc/igc_sign.h"
#include "formats/igc/igc_verify.h"

namespace zk {

IgcSecurity igc_check_security(std::string_view text, const IgcKey& key) {
    text = text.substr(0, text.find('\0'));
    IgcCrc crc;
    std::size_t pos = 0;
    const auto included_line = [&]() {
        const std::size_t lf = text.find('\n', pos);
        if (lf == std::string_view::npos) return false;
        // The line is fed including its '\n', and any '\r' before it. A counted line with no '\n'
        // makes the check fail.
        crc.feed(text.substr(pos, lf - pos + 1));
        pos = lf + 1;
        return true;
    };
    const auto skipped_line = [&]() {
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) return false;
        // A skipped line also swallows every CR and LF after it, so blank lines after a skipped
        // line are never seen as records.
        pos = text.find_first_not_of("\r\n", end);
        if (pos == std::string_view::npos) pos = text.size();
        return true;
    };
    while (true) {
        // Text that ends before any G line, empty text included, has no record rather than a
        // failed one.
        if (pos >= text.size()) return IgcSecurity::NoRecord;
        const char first = text[pos];
        bool ok = false;
        switch (first) {
            case 'A':
            case 'B':
            case 'I':
                ok = included_line();
                break;
            case 'H':
            case 'L': {
                // An H or L as the very last character has no second character to test.
                if (pos + 1 >= text.size()) return IgcSecurity::Failed;
                const char counted = first == 'H' ? 'F' : 'X';
                ok = text[pos + 1] == counted ? included_line() : skipped_line();
                break;
            }
            case 'G': {
                const std::string expected = igc_sign(crc.value(), key);
                // A G line with fewer than 16 characters after it compares unequal and fails.
                if (text.substr(pos + 1, 16) != expected) return IgcSecurity::Failed;
                const std::string_view rest = text.substr(pos + 17);
                return rest.find_first_not_of("\r\n") == std::string_view::npos ? IgcSecurity::Passed
                                                                                : IgcSecurity::Failed;
            }
            default:
                return IgcSecurity::Failed;
        }
        if (!ok) return IgcSecurity::Failed;
    }
}

}  // namespace zk
