/*
 * Checks the nesting of an XML text tag by tag, as xml_next_tag returns them. Handlers see each
 * element as it opens and closes, together with the path of open element names. The first tag must
 * be "<?xml", with nothing before it but kBom. The first structural problem gets a box with the
 * caller's caption and -1. A handler's nonzero result also returns -1, with no box here.
 */
#include "formats/tracks/xml_walk.h"

#include "core/app/boxes.h"

namespace zk {

namespace {

// A twentieth nested open element is rejected.
constexpr std::size_t kMaxOpen = 19;
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string shown(std::string_view name) {
    return name.size() > 20 ? std::string(name.substr(0, 20)) + "..." : std::string(name);
}

std::string_view trimmed(std::string_view t) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
    return t;
}

}  // namespace

int xml_walk(App& app, std::string_view text, std::string_view caption, const XmlWalkHandlers& handlers) {
    const auto fail = [&](const std::string& message) {
        error_box(app, message, caption);
        return -1;
    };
    std::size_t cursor = 0;
    XmlTag tag;
    int kind = xml_next_tag(text, cursor, tag);
    if (kind == kXmlEndOfText) return fail("No tags found");
    if (kind == kXmlEndInsideTag) return fail("End-of-file encountered within a tag");
    // Only kBom itself may precede "<?xml"; any other leading text fails.
    if (!tag.before.empty() && tag.before != kBom) return fail("Unknown BOM before opening tag '<?xml>'");
    if (tag.name != "?xml") return fail("Missing opening tag '<?xml>'");

    std::vector<std::string_view> path;
    while (true) {
        kind = xml_next_tag(text, cursor, tag);
        if (kind == kXmlEndInsideTag) return fail("End-of-file encountered within a tag");
        if (kind == kXmlEndOfText) {
            if (!path.empty()) return fail("Nesting level not zero at end-of-file");
            if (!tag.before.empty()) return fail("Data found after last tag");
            return 0;
        }
        const std::string_view name = tag.name;
        // Tags starting with these characters are skipped together with any text before them.
        if (name.starts_with("!") || name.starts_with("?")) continue;  // comments, CDATA, instructions
        if (name.starts_with("/")) {
            const std::string_view closing = name.substr(1);
            if (path.empty()) return fail("Terminating tag <" + shown(closing) + "> encountered at root level");
            if (path.back() != closing) {
                return fail("Tag <" + shown(path.back()) + "> is terminated by <" + shown(closing) + ">");
            }
            // close receives the text just before the closing tag with trailing whitespace
            // removed, while path still ends with the element.
            if (handlers.close && handlers.close(path, trimmed(tag.before)) != 0) return -1;
            path.pop_back();
            continue;
        }
        if (path.size() >= kMaxOpen) return fail("Nesting limit exceeded at tag <" + shown(name) + ">");
        if (!tag.before.empty()) return fail("Data found before tag <" + shown(name) + ">");
        path.push_back(name);
        if (handlers.open && handlers.open(path, tag) != 0) return -1;
        // A self-closing element is closed at once with empty text, after open has seen it on the
        // path.
        if (kind == kXmlTagEmpty) {
            if (handlers.close && handlers.close(path, {}) != 0) return -1;
            path.pop_back();
        }
    }
}

}  // namespace zk
