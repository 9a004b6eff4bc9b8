/*
 * Checks that a logbook text is well nested and locates its top-level folders by walking it tag by
 * tag with xml_next_tag while keeping a stack of open element names. It rejects the text on a
 * mismatched close, text before an opening tag (other than a leading byte order mark), more than
 * 19 open levels, or anything still open at the end. The depth of the first Folder fixes the level
 * at which folders count. Each Folder closed at that level moves extent.end forward, so the extent
 * runs from the first such folder to the last.
 */
#include "formats/kml/logbook_scan.h"

#include <string>
#include <vector>

#include "formats/common/xml_text.h"

namespace zk {

namespace {

constexpr std::size_t kMaxDepth = 19;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

int logbook_scan(std::string_view text, LogbookExtent& extent) {
    extent = LogbookExtent{};
    std::vector<std::string_view> open;
    std::size_t cursor = 0;
    std::size_t folder_depth = 0;
    bool folder_seen = false;
    bool first = true;
    while (true) {
        XmlTag tag;
        const int kind = xml_next_tag(text, cursor, tag);
        if (kind == kXmlEndInsideTag) {
            return -1;
        }
        if (kind == kXmlEndOfText) {
            // Reaching the end with an element still open, or with text left after the last tag,
            // fails.
            if (!open.empty() || !tag.before.empty()) return -1;
            break;
        }
        if (first) {
            first = false;
            // Only the very first tag may be preceded by anything, and only by the byte order
            // mark; clearing it keeps the text check further down from rejecting it.
            if (!tag.before.empty() && tag.before != kByteOrderMark) return -1;
            tag.before = {};
            if (tag.name == "?xml") continue;
        }
        if (tag.name.starts_with('!')) {
            continue;  // comment or CDATA section
        }
        // tag.name is a view into text just after the '<', so stepping back one gives the offset
        // of the '<' that extent.start records.
        const std::size_t tag_start = static_cast<std::size_t>(tag.name.data() - text.data()) - 1;
        const auto close = [&](std::string_view name) {
            if (open.empty() || open.back() != name) return false;
            open.pop_back();
            // Only folders closing at the first folder's depth count. For example, if the first
            // Folder opens with open.size() == 2, its close leaves 2 again and counts, while a
            // Folder nested inside it closes at 3 and does not.
            if (name == "Folder" && folder_seen && open.size() == folder_depth) {
                extent.end = cursor;
                ++extent.folders;
            }
            return true;
        };
        if (tag.name.starts_with('/')) {
            if (!close(tag.name.substr(1))) return -1;
            continue;
        }
        if (!tag.before.empty() || open.size() >= kMaxDepth) {
            return -1;
        }
        if (tag.name == "Folder" && !folder_seen) {
            folder_seen = true;
            folder_depth = open.size();
            extent.start = tag_start;
        }
        open.push_back(tag.name);
        // A self-closing tag is pushed and popped at once, so a self-closing Folder at the right
        // depth counts the same way.
        if (kind == kXmlTagEmpty && !close(tag.name)) {
            return -1;
        }
    }
    if (extent.folders == 0 || extent.start >= extent.end) {
        return -1;
    }
    return 0;
}

}  // namespace zk
