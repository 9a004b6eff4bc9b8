// The element walk of the XML file readers (GPX tracks and waypoints, Google
// Earth waypoints): nesting checks with their messages, the open element
// path, and the text content of each element as it closes.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/xml_text.h"

namespace zk {

struct App;

struct XmlWalkHandlers {
    // An element opened; path ends with its name. Return -1 (after a message) to stop.
    std::function<int(const std::vector<std::string_view>& path, const XmlTag& tag)> open;
    // An element closes; path still ends with its name; text is its trimmed
    // text content before the closing tag (empty for elements with children).
    std::function<int(const std::vector<std::string_view>& path, std::string_view text)> close;
};

// Checks the head (no tag: "No tags found"; text other than the UTF-8 byte
// order mark before the first tag: "Unknown BOM before opening tag '<?xml>'";
// a first tag other than "?xml": "Missing opening tag '<?xml>'") and walks
// every element. Messages go to a box with caption. Returns 0, or -1 after a
// message (or after a handler's -1).
int xml_walk(App& app, std::string_view text, std::string_view caption, const XmlWalkHandlers& handlers);

}  // namespace zk
