// The small XML reader of the pilot databases: elements, attributes, comments
// and CDATA sections, with the structure checks the databases need. Text
// between tags other than whitespace is not expected and is refused.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zk {

inline constexpr int kXmlSubsetMaxDepth = 18;

class XmlSubsetHandler {
public:
    virtual ~XmlSubsetHandler() = default;
    // An element opened; path holds the open elements above it (outermost
    // first). Returns 0 to go on, 1 to stop reading, -1 after setting error.
    virtual int open(std::string_view name, std::string_view attributes, const std::vector<std::string>& path,
                     std::string& error) = 0;
    // The element name closed (also right after open for "<name/>").
    virtual int close(std::string_view name, const std::vector<std::string>& path, std::string& error) = 0;
};

// Walks text from cursor with the elements of open_path already open. Returns
// 0 when done (end of text or the handler stopped), -1 with the message in error.
int walk_xml_subset(std::string_view text, std::size_t cursor, std::vector<std::string> open_path,
                    XmlSubsetHandler& handler, std::string& error);

// The first tag of a pilot list text: its name ("" when the text holds no
// complete tag), where reading goes on after it, and whether only whitespace
// stood before it (bom: a UTF-8 byte-order mark right before the tag).
struct FirstTag {
    std::string name;
    std::string attributes;
    bool empty_element = false;
    std::size_t after = 0;
    bool clean_prefix = true;
};
FirstTag find_first_tag(std::string_view text);

// The integer attribute name of attribute text. Returns 1 given (value set),
// 0 absent or empty, -1 malformed.
int xml_int_attribute(std::string_view attributes, std::string_view name, long long& value);
// The text attribute name, entities resolved. Returns 1 given, 0 absent.
int xml_text_attribute(std::string_view attributes, std::string_view name, std::string& value);
// Whether attribute text holds anything but whitespace.
bool has_attribute_text(std::string_view attributes);

}  // namespace zk
