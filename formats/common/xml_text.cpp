/*
 * Scans and decodes XML text without building a tree. xml_next_tag walks the text tag by tag and
 * returns views into the caller's text, so that text must outlive every XmlTag. xml_attribute then
 * reads one attribute from a tag's attribute text, and collapse_blanks, xml_unescape and
 * parse_xml_time turn element text into values. xml_escape_attribute is the writing side.
 */
#include "formats/common/xml_text.h"

#include <utility>

#include "core/geodesy/time_base.h"

namespace zk {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int xml_next_tag(std::string_view text, std::size_t& cursor, XmlTag& tag) {
    tag = XmlTag{};
    std::size_t i = cursor;
    std::size_t first_non_blank = std::string_view::npos;
    // A '\0' ends the scan like the end of the text, so anything after a NUL is never seen.
    while (i < text.size() && text[i] != '<' && text[i] != '\0') {
        if (first_non_blank == std::string_view::npos && !is_blank(text[i])) {
            first_non_blank = i;
        }
        ++i;
    }
    if (first_non_blank != std::string_view::npos) {
        tag.before = text.substr(first_non_blank, i - first_non_blank);
    }
    // At the end the cursor rests on the end or on the NUL; on kXmlEndInsideTag below it is left
    // where it was.
    if (i >= text.size() || text[i] != '<') {
        cursor = i;
        return kXmlEndOfText;
    }
    const std::size_t start = i + 1;  // first character of the tag text
    const std::string_view rest = text.substr(start);
    if (rest.starts_with("!--")) {
        // Runs to the first '>' preceded by at least two '-'.
        const std::size_t close = text.find("-->", start + 1);
        if (close == std::string_view::npos) {
            return kXmlEndInsideTag;
        }
        // The name keeps everything up to, but not including, the '>', so "<!-- a -->" gives "!--
        // a --".
        tag.name = text.substr(start, close + 2 - start);
        cursor = close + 3;
        return kXmlTagOpen;
    }
    if (rest.starts_with("![CDATA[")) {
        const std::size_t close = text.find("]]>", start + 8);
        if (close == std::string_view::npos) {
            return kXmlEndInsideTag;
        }
        tag.name = text.substr(start, close + 2 - start);
        cursor = close + 3;
        return kXmlTagOpen;
    }
    const std::size_t close = text.find('>', start);
    // A NUL inside an ordinary tag counts as an unclosed tag.
    if (close == std::string_view::npos || text.substr(start, close - start).find('\0') != std::string_view::npos) {
        return kXmlEndInsideTag;
    }
    std::string_view inner = text.substr(start, close - start);
    int kind = kXmlTagOpen;
    // Example: "<wpt lat='1'/>" gives name "wpt", attributes "lat='1'" and kXmlTagEmpty; "</wpt>"
    // gives name "/wpt" as kXmlTagOpen.
    if (!inner.empty() && inner.back() == '/') {
        inner.remove_suffix(1);
        kind = kXmlTagEmpty;
    }
    std::size_t name_end = 0;
    while (name_end < inner.size() && !is_blank(inner[name_end])) {
        ++name_end;
    }
    tag.name = inner.substr(0, name_end);
    // Only the one character after the name is skipped; further blanks stay at the front of
    // attributes, and xml_attribute skips them.
    tag.attributes = name_end < inner.size() ? inner.substr(name_end + 1) : std::string_view{};
    cursor = close + 1;
    return kind;
}

int xml_attribute(std::string_view attributes, std::string_view name, std::string& value, std::size_t room) {
    std::size_t i = 0;
    const std::size_t n = attributes.size();
    while (true) {
        while (i < n && is_blank(attributes[i])) ++i;
        if (i >= n) {
            return -1;
        }
        const std::size_t name_start = i;
        while (i < n && attributes[i] != '=' && !is_blank(attributes[i])) ++i;
        const std::string_view this_name = attributes.substr(name_start, i - name_start);
        if (i >= n || attributes[i] != '=') {
            return -1;  // a name without a value
        }
        ++i;
        // A quoted value may hold blanks and the other quote character; an unquoted value of
        // another attribute runs to the next blank and is skipped.
        if (i < n && (attributes[i] == '"' || attributes[i] == '\'')) {
            const char quote = attributes[i++];
            const std::size_t value_start = i;
            while (i < n && attributes[i] != quote) ++i;
            if (i >= n) {
                return -1;  // unterminated value
            }
            // Names compare exactly, and the first matching name wins.
            if (this_name == name) {
                const std::size_t length = i - value_start;
                // room counts a terminator: room 5 with a 10-character value keeps 4 characters,
                // and room 0 keeps none.
                const std::size_t keep = room == 0 ? 0 : (length < room - 1 ? length : room - 1);
                value.assign(attributes.substr(value_start, keep));
                return 0;
            }
            ++i;
        } else {
            if (this_name == name) {
                return -1;  // the wanted value is not quoted
            }
            while (i < n && !is_blank(attributes[i])) ++i;
        }
    }
}

// Compacts in place: out never passes the read position, so writing text[out] cannot disturb
// characters not yet read.
std::size_t collapse_blanks(std::string& text) {
    std::size_t out = 0;
    bool pending_blank = false;
    for (const char c : text) {
        if (is_blank(c)) {
            // A blank before any kept character is dropped, and a blank is written only when a
            // later non-blank follows, so "  a \n b  " becomes "a b".
            pending_blank = out > 0;
            continue;
        }
        if (pending_blank) {
            text[out++] = ' ';
            pending_blank = false;
        }
        text[out++] = c;
    }
    text.resize(out);
    return out;
}

std::string collapsed(std::string_view text) {
    std::string out(text);
    collapse_blanks(out);
    return out;
}

// The timestamp is widened from 32 unsigned bits, so a successful result is never -1; utc is left
// untouched on failure.
int64_t parse_xml_time(std::string_view text, bool& utc) {
    std::size_t i = 0;
    // A run of digits; false when there is none or it is too long to be a field.
    const auto field = [&](uint32_t& value) {
        const std::size_t start = i;
        value = 0;
        while (i < text.size() && is_digit(text[i])) {
            // A tenth digit fails the field, which keeps the value within 999999999 and so within
            // uint32_t.
            if (i - start >= 9) return false;
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
            ++i;
        }
        return i > start;
    };
    const auto expect = [&](char c) {
        if (i < text.size() && text[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    uint32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!field(year) || !expect('-') || !field(month) || !expect('-') || !field(day) || !expect('T') ||
        !field(hour) || !expect(':') || !field(minute) || !expect(':') || !field(second)) {
        return -1;
    }
    // Each field must fit the uint16_t members of SystemTime; no calendar range is checked here.
    if (year > 0xFFFF || month > 0xFFFF || day > 0xFFFF || hour > 0xFFFF || minute > 0xFFFF || second > 0xFFFF) {
        return -1;
    }
    if (expect('.')) {
        const std::size_t start = i;
        while (i < text.size() && is_digit(text[i])) ++i;
        if (i == start) {
            return -1;
        }
        // Only the first fraction digit decides: ".49" keeps the second, ".5" adds one, which can
        // turn 59 into 60.
        if (text[start] >= '5') {
            ++second;  // a fraction of 0.5 or more
        }
    }
    int64_t offset = 0;
    bool named_utc = false;
    if (i < text.size()) {
        // 'Z' is accepted only as the last character.
        if (text[i] == 'Z' && i + 1 == text.size()) {
            named_utc = true;
            i = text.size();
        } else if (text[i] == '+' || text[i] == '-') {
            const int sign = text[i] == '+' ? 1 : -1;
            ++i;
            const auto pair = [&](int64_t& v) {
                if (i + 2 > text.size() || !is_digit(text[i]) || !is_digit(text[i + 1])) return false;
                v = (text[i] - '0') * 10 + (text[i + 1] - '0');
                i += 2;
                return true;
            };
            int64_t hours = 0, minutes = 0, seconds = 0;
            if (!pair(hours)) {
                return -1;
            }
            // Minutes and seconds are optional, and the result of expect(':') is ignored, so
            // "+0530" and "+05:30" both give 5 hours 30 minutes.
            for (int64_t* next : {&minutes, &seconds}) {
                if (i == text.size()) break;
                expect(':');
                if (!pair(*next)) {
                    return -1;
                }
            }
            // Anything after the offset, a trailing blank for instance, rejects the whole time.
            if (i != text.size()) {
                return -1;
            }
            offset = sign * (hours * 3600 + minutes * 60 + seconds);
            named_utc = true;
        } else {
            return -1;
        }
    }
    SystemTime date;
    date.year = static_cast<uint16_t>(year);
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    date.hour = static_cast<uint16_t>(hour);
    date.minute = static_cast<uint16_t>(minute);
    date.second = static_cast<uint16_t>(second);
    // Stored times are unsigned seconds; the offset wraps with them.
    const uint32_t local = timestamp_from_date(date);
    // Subtracting the offset converts to UTC: "12:00:00+02:00" gives 10:00:00 of that day; a
    // negative offset adds, wrapping modulo 2^32 like the stored times.
    const uint32_t result = local - static_cast<uint32_t>(static_cast<int32_t>(offset));
    utc = named_utc;
    return static_cast<int64_t>(result);
}

// Replaces '&', '<', '>' and '"' by entity references; every other character, the apostrophe
// included, is copied unchanged.
std::string xml_escape_attribute(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string xml_unescape(std::string_view text) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        // An '&' that begins none of the five entities, a numeric reference such as "&#38;" for
        // instance, is copied as it stands, with the rest of its text.
        if (text[i] == '&') {
            for (const auto& [entity, c] : kEntities) {
                if (text.substr(i).starts_with(entity)) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace zk
