// The XML text routines of the file readers: a tag scanner that walks a text
// without changing it, the attribute reader, the blank collapser and the time
// parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zk {

inline constexpr int kXmlTagOpen = 0;          // also comments, CDATA sections and closing tags
inline constexpr int kXmlTagEmpty = 1;         // <name ... />
inline constexpr int kXmlEndOfText = -1;       // no further tag
inline constexpr int kXmlEndInsideTag = -2;    // the text ends inside a tag

struct XmlTag {
    std::string_view name;        // "Folder", "/Folder", "?xml", "!-- ... --", "![CDATA[ ... ]]"
    std::string_view attributes;  // the text after the name, up to '>' (without the '/' of an empty element)
    std::string_view before;      // the text before the tag, from its first non-blank character
};

// Finds the next tag from cursor and moves the cursor past its '>'.
// Returns kXmlTagOpen or kXmlTagEmpty; at the end kXmlEndOfText with the text
// left over in tag.before; kXmlEndInsideTag when a tag is not closed.
int xml_next_tag(std::string_view text, std::size_t& cursor, XmlTag& tag);

// The value of the attribute name (quoted with '"' or '\''), at most room - 1
// characters. Returns 0, or -1 when the attribute is missing or malformed.
int xml_attribute(std::string_view attributes, std::string_view name, std::string& value, std::size_t room);

// Every run of blanks, tabs, CRs and LFs becomes one blank; leading and
// trailing blanks are removed. Returns the new length.
std::size_t collapse_blanks(std::string& text);
std::string collapsed(std::string_view text);

// "yyyy-mm-ddThh:mm:ss[.fff][Z|+hh[[:]mm[[:]ss]]|-...]" to the time base.
// Returns the timestamp, or -1 when the text is not such a time; utc tells
// whether the text named UTC (a "Z" or an offset).
int64_t parse_xml_time(std::string_view text, bool& utc);

// The five predefined entities in attribute values, and back.
std::string xml_escape_attribute(std::string_view text);
std::string xml_unescape(std::string_view text);

}  // namespace zk
