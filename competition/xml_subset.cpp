/*
 * Reads the small XML subset used by pilot databases: tags and attributes only. Comments, CDATA,
 * declarations and processing instructions are skipped, and any non-blank text between tags is
 * rejected. find_first_tag locates and checks the first tag, and walk_xml_subset continues after
 * it. The walker keeps the names of open elements in a path and calls the handler's open and close
 * for each element; handlers read attributes through xml_int_attribute and xml_text_attribute. A
 * negative handler result aborts with the handler's message, and a positive one stops the walk as
 * a success.
 */
#include "competition/xml_subset.h"

#include <charconv>

#include "formats/common/xml_text.h"

namespace zk {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A tag name as the messages show it: at most 20 characters, then "...".
std::string shown(std::string_view name) {
    if (name.size() <= 20) return std::string(name);
    return std::string(name.substr(0, 20)) + "...";
}

struct Tag {
    std::string_view name;
    std::string_view attributes;
    bool empty_element = false;
    bool special = false;  // comment, CDATA, declaration or processing instruction
};

// Reads the tag starting at text[pos] == '<'. Returns the position after it,
// or npos when the text ends inside the tag.
std::size_t read_tag(std::string_view text, std::size_t pos, Tag& tag) {
    const std::string_view rest = text.substr(pos + 1);
    // Comments and CDATA may contain '>', so they end only at their own terminator; the search
    // starts after the opening marker, four bytes for "<!--" and nine for "<![CDATA[".
    if (rest.starts_with("!--")) {
        const std::size_t end = text.find("-->", pos + 4);
        if (end == std::string_view::npos) return end;
        tag = Tag{"!--", {}, true, true};
        return end + 3;
    }
    if (rest.starts_with("![CDATA[")) {
        const std::size_t end = text.find("]]>", pos + 9);
        if (end == std::string_view::npos) return end;
        tag = Tag{"![CDATA[", {}, true, true};
        return end + 3;
    }
    // Every other tag ends at the next '>'.
    const std::size_t end = text.find('>', pos + 1);
    if (end == std::string_view::npos) return end;
    std::string_view inner = text.substr(pos + 1, end - pos - 1);
    tag = Tag{};
    // A trailing '/' makes an empty element; closing tags keep the '/' at the front of their name,
    // e.g. "/Fs".
    if (!inner.empty() && inner.back() == '/') {
        tag.empty_element = true;
        inner.remove_suffix(1);
    }
    std::size_t name_end = 0;
    while (name_end < inner.size() && !is_space(inner[name_end])) ++name_end;
    tag.name = inner.substr(0, name_end);
    // attributes keeps its leading whitespace, which find_attribute skips.
    tag.attributes = inner.substr(name_end);
    // Names starting with '!' or '?', such as "?xml", are flagged so the walker skips them.
    tag.special = !tag.name.empty() && (tag.name[0] == '!' || tag.name[0] == '?');
    return end + 1;
}

// Finds attribute name in attributes; value is the raw text between the quotes.
// Returns 1 found, 0 absent, -1 malformed attribute text before it was found.
int find_attribute(std::string_view attributes, std::string_view name, std::string_view& value) {
    std::size_t i = 0;
    const std::size_t n = attributes.size();
    // Each pass reads one name, an '=', and a value quoted with either quote kind.
    while (true) {
        while (i < n && is_space(attributes[i])) ++i;
        if (i >= n) return 0;
        const std::size_t name_start = i;
        while (i < n && !is_space(attributes[i]) && attributes[i] != '=') ++i;
        const std::string_view this_name = attributes.substr(name_start, i - name_start);
        while (i < n && is_space(attributes[i])) ++i;
        // Malformed text ends the search: -1 if it belongs to the wanted name, else 0, so a wanted
        // attribute after a malformed one is reported absent.
        if (i >= n || attributes[i] != '=') return this_name == name ? -1 : 0;
        ++i;
        while (i < n && is_space(attributes[i])) ++i;
        if (i >= n || (attributes[i] != '"' && attributes[i] != '\'')) return this_name == name ? -1 : 0;
        const char quote = attributes[i++];
        const std::size_t close = attributes.find(quote, i);
        if (close == std::string_view::npos) return this_name == name ? -1 : 0;
        if (this_name == name) {
            value = attributes.substr(i, close - i);
            return 1;
        }
        i = close + 1;
    }
}

}  // namespace

int xml_int_attribute(std::string_view attributes, std::string_view name, long long& value) {
    std::string_view raw;
    const int found = find_attribute(attributes, name, raw);
    if (found < 0) return -1;
    if (found == 0) return 0;
    std::string text = xml_unescape(raw);
    collapse_blanks(text);
    // A value empty after xml_unescape and collapse_blanks counts as absent.
    if (text.empty()) return 0;
    std::size_t start = 0;
    // Only an optional sign followed by digits passes; the '+' is skipped because from_chars
    // rejects it, and a value beyond long long fails through the error code.
    if (text[0] == '+' || text[0] == '-') start = 1;
    if (start == text.size() || text.find_first_not_of("0123456789", start) != std::string::npos) return -1;
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(first, text.data() + text.size(), value);
    if (ec != std::errc{} || ptr != text.data() + text.size()) return -1;
    return 1;
}

int xml_text_attribute(std::string_view attributes, std::string_view name, std::string& value) {
    std::string_view raw;
    // Absent and malformed both return 0 and leave value unchanged.
    if (find_attribute(attributes, name, raw) != 1) return 0;
    value = xml_unescape(raw);
    collapse_blanks(value);
    return 1;
}

bool has_attribute_text(std::string_view attributes) {
    for (const char c : attributes) {
        if (!is_space(c)) return true;
    }
    return false;
}

FirstTag find_first_tag(std::string_view text) {
    FirstTag first;
    const std::size_t open = text.find('<');
    // No '<', or a first tag that the text ends inside, gives an empty name.
    if (open == std::string_view::npos) return first;
    Tag tag;
    const std::size_t after = read_tag(text, open, tag);
    if (after == std::string_view::npos) return first;
    first.name = std::string(tag.name);
    first.attributes = std::string(tag.attributes);
    first.empty_element = tag.empty_element;
    first.after = after;
    // Whitespace may come before the UTF-8 byte order mark but not after it: a mark followed by a
    // space before the tag is not clean.
    std::string_view prefix = text.substr(0, open);
    std::size_t lead = 0;
    while (lead < prefix.size() && is_space(prefix[lead])) ++lead;
    prefix.remove_prefix(lead);
    first.clean_prefix = prefix.empty() || prefix == "\xEF\xBB\xBF";
    return first;
}

int walk_xml_subset(std::string_view text, std::size_t cursor, std::vector<std::string> open_path,
                    XmlSubsetHandler& handler, std::string& error) {
    // Set by non-blank text and reported at the next element tag or at the end, since only
    // comments and declarations may follow such text.
    bool data_pending = false;
    while (true) {
        while (cursor < text.size() && is_space(text[cursor])) ++cursor;
        if (cursor >= text.size()) break;
        if (text[cursor] != '<') {
            data_pending = true;
            const std::size_t next = text.find('<', cursor);
            cursor = next == std::string_view::npos ? text.size() : next;
            continue;
        }
        Tag tag;
        const std::size_t after = read_tag(text, cursor, tag);
        if (after == std::string_view::npos) {
            error = "End-of-file encountered within a tag";
            return -1;
        }
        cursor = after;
        if (tag.special) continue;  // comments and declarations are never nested
        if (data_pending) {
            error = "Data found before tag <" + shown(tag.name) + ">";
            return -1;
        }
        if (!tag.name.empty() && tag.name[0] == '/') {
            if (open_path.empty()) {
                error = "Terminating tag <" + shown(tag.name) + "> encountered at root level";
                return -1;
            }
            if (tag.name.substr(1) != open_path.back()) {
                error = "Tag <" + shown(open_path.back()) + "> is terminated by <" + shown(tag.name) + ">";
                return -1;
            }
            // The name is popped before close, so handlers get the parent's path, the same path
            // open received.
            const std::string name = std::move(open_path.back());
            open_path.pop_back();
            const int r = handler.close(name, open_path, error);
            // A positive handler result ends the walk as success without the end-of-text checks
            // below.
            if (r != 0) return r < 0 ? -1 : 0;
            continue;
        }
        // Depth is checked before open, so a handler never sees a tag deeper than
        // kXmlSubsetMaxDepth.
        if (open_path.size() >= static_cast<std::size_t>(kXmlSubsetMaxDepth)) {
            error = "Nesting limit exceeded at tag <" + shown(tag.name) + ">";
            return -1;
        }
        int r = handler.open(tag.name, tag.attributes, open_path, error);
        if (r != 0) return r < 0 ? -1 : 0;
        // An empty element gets open and close back to back with the same path and never goes on
        // the path.
        if (tag.empty_element) {
            r = handler.close(tag.name, open_path, error);
            if (r != 0) return r < 0 ? -1 : 0;
        } else {
            open_path.emplace_back(tag.name);
        }
    }
    // Reached only when the text runs out; trailing data and unclosed elements are errors there.
    if (data_pending) {
        error = "Data found after last tag";
        return -1;
    }
    if (!open_path.empty()) {
        error = "Nesting level not zero at end-of-file";
        return -1;
    }
    return 0;
}

}  // namespace zk
