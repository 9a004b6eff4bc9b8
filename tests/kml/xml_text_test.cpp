// The XML text routines shared by the readers: tag scanner, attributes,
// blank collapsing and the time parser.
#include <gtest/gtest.h>

#include "core/geodesy/time_base.h"
#include "formats/common/xml_text.h"

namespace zk {
namespace {

// One input for xml_next_tag with the kind, name, attribute text and preceding text it must
// report.
struct TagCase {
    const char* text;
    int kind;
    const char* name;
    const char* attributes;
    const char* before;
};

TEST(XmlText, NextTagCases) {
    const TagCase cases[] = {
        {"<Folder>", kXmlTagOpen, "Folder", "", ""},
        {"  \r\n<a  x=\"1\">", kXmlTagOpen, "a", " x=\"1\"", ""},
        {"text here <b/>", kXmlTagEmpty, "b", "", "text here "},
        {"<FsInfo track_idx=\"1 2\" />", kXmlTagEmpty, "FsInfo", "track_idx=\"1 2\" ", ""},
        {"0 5 10\r\n   </seconds>", kXmlTagOpen, "/seconds", "", "0 5 10\r\n   "},
        {"<!-- a > b -->", kXmlTagOpen, "!-- a > b --", "", ""},
        {"<![CDATA[x <y> z]]>", kXmlTagOpen, "![CDATA[x <y> z]]", "", ""},
        {"<?xml version=\"1.0\"?>", kXmlTagOpen, "?xml", "version=\"1.0\"?", ""},
        {"trailing", kXmlEndOfText, "", "", "trailing"},
        {"   ", kXmlEndOfText, "", "", ""},
        {"<open", kXmlEndInsideTag, "", "", ""},
        {"<!-- never closed ->", kXmlEndInsideTag, "", "", ""},
        {"<![CDATA[ never closed ]>", kXmlEndInsideTag, "", "", ""},
    };
    // Each case is scanned once from cursor 0. Name, attributes and cursor are checked only when a
    // tag was found; the cursor must then sit at the end, because no case holds a second tag. The
    // before field is checked in every case: blank-only text before a tag or at the end comes back
    // empty, but other text keeps its trailing blanks.
    for (const TagCase& c : cases) {
        std::size_t cursor = 0;
        XmlTag tag;
        EXPECT_EQ(xml_next_tag(c.text, cursor, tag), c.kind) << c.text;
        if (c.kind >= 0) {
            EXPECT_EQ(tag.name, c.name) << c.text;
            EXPECT_EQ(tag.attributes, c.attributes) << c.text;
            EXPECT_EQ(cursor, std::string_view(c.text).size()) << c.text;
        }
        EXPECT_EQ(tag.before, c.before) << c.text;
    }
}

// One cursor is shared across calls, so each call resumes where the previous one stopped. Text
// between tags turns up as the before field of the next tag, as "x" does on "/b". The loop stops
// at the first negative kind, which must be end of text rather than end inside a tag.
TEST(XmlText, WalksADocumentInOrder) {
    const std::string text = "<?xml version=\"1.0\"?>\r\n<a><b k='v'>x</b><c/></a>";
    std::vector<std::string> seen;
    std::size_t cursor = 0;
    XmlTag tag;
    int kind = 0;
    while ((kind = xml_next_tag(text, cursor, tag)) >= 0) seen.push_back(std::string(tag.name) + "|" + std::string(tag.before));
    EXPECT_EQ(kind, kXmlEndOfText);
    EXPECT_EQ(seen, (std::vector<std::string>{"?xml|", "a|", "b|", "/b|x", "c|", "/a|"}));
}

// The room limit includes one place beyond the kept characters: with room 4, "abcdefgh" is kept as
// "abc". The name must match a whole attribute, so "typex" is passed over. Unquoted or unclosed
// values, an absent name, empty text and a valueless word before the attribute all give -1.
TEST(XmlText, AttributeCases) {
    struct Case {
        const char* attributes;
        const char* name;
        std::size_t room;
        int result;
        const char* value;
    };
    const Case cases[] = {
        {"type=\"track\"", "type", 31, 0, "track"},
        {"  a=\"1\"   type='trip'", "type", 31, 0, "trip"},
        {"name=\"with blanks\" type=\"x\"", "type", 31, 0, "x"},
        {"typex=\"1\" type=\"2\"", "type", 31, 0, "2"},
        {"type=\"abcdefgh\"", "type", 4, 0, "abc"},
        {"type=track", "type", 31, -1, ""},
        {"type=\"open", "type", 31, -1, ""},
        {"other=\"1\"", "type", 31, -1, ""},
        {"", "type", 31, -1, ""},
        {"flag type=\"1\"", "type", 31, -1, ""},
    };
    for (const Case& c : cases) {
        std::string value;
        EXPECT_EQ(xml_attribute(c.attributes, c.name, value, c.room), c.result) << c.attributes;
        if (c.result == 0) {
            EXPECT_EQ(value, c.value) << c.attributes;
        }
    }
}

// The string is rewritten in place. Its ends are trimmed, and each run of blanks, tabs, CR and LF
// becomes one space. The returned value is the new length.
TEST(XmlText, CollapseBlanks) {
    const std::pair<const char*, const char*> cases[] = {
        {"  a \t\r\n b  ", "a b"}, {"0 5\r\n10 ", "0 5 10"}, {"", ""}, {" \r\n ", ""}, {"x", "x"}};
    for (const auto& [in, out] : cases) {
        std::string text = in;
        EXPECT_EQ(collapse_blanks(text), std::string_view(out).size());
        EXPECT_EQ(text, out);
    }
}

TEST(XmlText, TimeCases) {
    const uint32_t base = timestamp_from_date(SystemTime{2021, 6, 0, 5, 10, 20, 30, 0});
    struct Case {
        const char* text;
        int64_t expected;  // -1: refused
        bool utc;
    };
    const Case cases[] = {
        {"2021-06-05T10:20:30", base, false},
        {"2021-06-05T10:20:30Z", base, true},
        {"2021-6-5T10:20:30Z", base, true},
        {"2021-06-05T10:20:30.499Z", base, true},
        {"2021-06-05T10:20:30.5", base + 1, false},
        {"2021-06-05T10:20:30+02", base - 7200, true},
        {"2021-06-05T10:20:30+02:00", base - 7200, true},
        {"2021-06-05T10:20:30-0130", base + 5400, true},
        {"2021-06-05T10:20:30+01:00:15", base - 3615, true},
        {"2021-06-05T10:20", -1, false},
        {"2021-06-05 10:20:30", -1, false},
        {"2021-06-05T10:20:30ZZ", -1, false},
        {"2021-06-05T10:20:30+2", -1, false},
        {"2021-06-05T10:20:30.", -1, false},
        {"2021-06-05T10:20:30 ", -1, false},
        {"", -1, false},
    };
    // Offsets move the result to UTC: "+02" gives base - 7200, "-0130" gives base + 5400, and
    // "+01:00:15" gives base - 3615. Fractions round half up, so ".499" keeps base and ".5" gives
    // base + 1.
    for (const Case& c : cases) {
        // The flag starts opposite to the expected value, so the check fails unless parse_xml_time
        // sets it.
        bool utc = !c.utc;
        EXPECT_EQ(parse_xml_time(c.text, utc), c.expected) << c.text;
        if (c.expected >= 0) {
            EXPECT_EQ(utc, c.utc) << c.text;
        }
    }
}

TEST(XmlText, EscapesRoundTrip) {
    const std::string plain = "A&B <\"x\"> 'y'";
    // Ampersand, angle brackets and double quotes are escaped; the apostrophe is left as it is.
    // Unescaping decodes &apos; but passes an unknown entity and a lone ampersand through
    // unchanged.
    EXPECT_EQ(xml_escape_attribute(plain), "A&amp;B &lt;&quot;x&quot;&gt; 'y'");
    EXPECT_EQ(xml_unescape(xml_escape_attribute(plain)), plain);
    EXPECT_EQ(xml_unescape("&apos;&unknown;&"), "'&unknown;&");
}

}  // namespace
}  // namespace zk
