/*
 * Turns a pilot list file's text into a PilotList, choosing the form by its first tag: no tag
 * means CSV, <RACE> a race database and <?xml> an FS database. The XML forms run walk_xml_subset
 * with one of two handlers. Each handler builds a PilotEntry in current_ when a pilot tag opens
 * and appends it when that tag closes, rejecting bad IDs with a message numbered by the pilot's
 * position. The CSV form splits each line into up to seven tidied fields. The UTF-8 cutting
 * helpers keep names and device tags within their limits without splitting a multi-byte sequence.
 */
#include "competition/pilot_list_decode.h"

#include <charconv>
#include <cstdio>

#include "competition/xml_subset.h"

namespace zk {

namespace {

// Bytes of the form 10xxxxxx continue a UTF-8 sequence; every other byte starts a character.
bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0U) == 0x80U; }

// templ holds one %d for the pilot number; longer results are cut to fit the 96-byte buffer.
std::string numbered(const char* templ, int pilot) {
    char text[96];
    std::snprintf(text, sizeof text, templ, pilot);
    return text;
}

// Integer attribute as an ID: 1 given, 0 absent, -1 malformed or negative.
int id_attribute(std::string_view attributes, std::string_view name, int32_t& id) {
    // xml_int_attribute accepts a sign and any long long, so the range 0..INT32_MAX is enforced
    // here; an absent attribute leaves id untouched.
    long long value = 0;
    const int found = xml_int_attribute(attributes, name, value);
    if (found <= 0) return found;
    if (value < 0 || value > INT32_MAX) return -1;
    id = static_cast<int32_t>(value);
    return 1;
}

// FS database: <Fs> ... <FsParticipants><FsParticipant name= id= CIVLID=> ...
class FsHandler : public XmlSubsetHandler {
public:
    explicit FsHandler(PilotList& list) : list_(list) {}

    int open(std::string_view name, std::string_view attributes, const std::vector<std::string>& path,
             std::string& error) override {
        // open receives the path without the tag itself, so the parent must be FsParticipants
        // inside Fs; in_fs ignores participants anywhere under FsTasks.
        if (name == "FsParticipant" && in_participants(path)) {
            // Messages count pilots from 1, giving the position this pilot would take in the list.
            const int number = list_.count() + 1;
            if (!has_attribute_text(attributes)) {
                error = numbered("Missing data for pilot %d in list", number);
                return -1;
            }
            current_ = PilotEntry{};
            in_participant_ = true;
            civl_given_ = false;
            std::string pilot_name;
            if (xml_text_attribute(attributes, "name", pilot_name) == 0 || pilot_name.empty()) {
                error = numbered("Missing name for pilot %d in list", number);
                return -1;
            }
            current_.name = cut_utf8_chars(pilot_name, kPilotEntryNameMax);
            // An absent id is accepted and keeps the value from PilotEntry{}; only a malformed or
            // out-of-range one fails.
            if (id_attribute(attributes, "id", current_.comp_id) < 0) {
                error = numbered("Bad/missing comp. ID for pilot %d in list", number);
                return -1;
            }
            const int civl = id_attribute(attributes, "CIVLID", current_.civl_id);
            if (civl < 0) {
                error = numbered("Bad CIVL ID for pilot %d in list", number);
                return -1;
            }
            // Remembered so that a nested FsCivlPilot supplies the CIVL ID only when the
            // participant's own CIVLID attribute was missing.
            civl_given_ = civl > 0;
            return 0;
        }
        // Only a direct child of the participant being built counts.
        if (name == "FsCivlPilot" && in_participant_ && !civl_given_ && !path.empty() &&
            path.back() == "FsParticipant") {
            if (id_attribute(attributes, "id", current_.civl_id) < 0) {
                error = numbered("Bad CIVL ID for pilot %d in list", list_.count() + 1);
                return -1;
            }
        }
        return 0;
    }

    int close(std::string_view name, const std::vector<std::string>& path, std::string&) override {
        if (name == "FsParticipant" && in_participant_ && in_participants(path)) {
            // A self-closing participant is closed by the walker right after open, so it is
            // appended here too.
            list_.entries.push_back(std::move(current_));
            in_participant_ = false;
        } else if (name == "FsParticipants" && in_fs(path)) {
            // The walker turns this 1 into success and stops at once, skipping its end-of-text
            // checks, so nothing after the participants is read, well formed or not.
            return 1;  // nothing after the participants is read
        }
        return 0;
    }

private:
    // True when Fs is on the path and FsTasks is nowhere on it.
    static bool in_fs(const std::vector<std::string>& path) {
        bool fs = false;
        for (const std::string& element : path) {
            if (element == "Fs") fs = true;
            if (element == "FsTasks") return false;
        }
        return fs;
    }
    static bool in_participants(const std::vector<std::string>& path) {
        return !path.empty() && path.back() == "FsParticipants" && in_fs(path);
    }

    PilotList& list_;
    PilotEntry current_;
    bool in_participant_ = false;
    bool civl_given_ = false;
};

// Race database: <RACE> ... <tblPilot/> marks the table, then one
// <tblPilot pilFirstName= pilLastName= pilNumber= pilIDGlobal=> per pilot.
class RaceHandler : public XmlSubsetHandler {
public:
    explicit RaceHandler(PilotList& list) : list_(list) {}

    int open(std::string_view name, std::string_view attributes, const std::vector<std::string>&,
             std::string& error) override {
        // Attribute-less tblPilot tags frame the table: the first opens it, the second ends it,
        // and after that every tblPilot is ignored. For example, <tblPilot/>, two pilot rows, then
        // <tblPilot/> yields two pilots, and any row before the first marker is skipped.
        if (name != "tblPilot" || table_ == kEnded) return 0;
        if (!has_attribute_text(attributes)) {
            table_ = table_ == kNotOpen ? kOpen : kEnded;
            return 0;
        }
        if (table_ != kOpen) return 0;
        const int number = list_.count() + 1;
        current_ = PilotEntry{};
        std::string first;
        std::string last;
        xml_text_attribute(attributes, "pilFirstName", first);
        xml_text_attribute(attributes, "pilLastName", last);
        // Only the first name is length-checked; the joined name is cut to kPilotEntryNameMax
        // characters below.
        if (utf8_length(first) > kPilotEntryNameMax) {
            error = numbered("Name too long for pilot %d in list", number);
            return -1;
        }
        if (first.empty() && last.empty()) {
            error = numbered("Missing name for pilot %d in list", number);
            return -1;
        }
        // When only one part is given it is used alone, without a separating space.
        const std::string joined = first.empty() ? last : last.empty() ? first : first + " " + last;
        current_.name = cut_utf8_chars(joined, kPilotEntryNameMax);
        // Absent attributes are accepted; only malformed or out-of-range values fail.
        if (id_attribute(attributes, "pilNumber", current_.comp_id) < 0) {
            error = numbered("Bad/missing pilot ID for pilot %d in list", number);
            return -1;
        }
        if (id_attribute(attributes, "pilIDGlobal", current_.civl_id) < 0) {
            error = numbered("Bad/missing CIVL ID for pilot %d in list", number);
            return -1;
        }
        in_pilot_ = true;
        return 0;
    }

    int close(std::string_view name, const std::vector<std::string>&, std::string&) override {
        // in_pilot_ is set only by a row that passed every check, so markers and ignored rows
        // append nothing.
        if (name == "tblPilot" && in_pilot_) {
            list_.entries.push_back(std::move(current_));
            in_pilot_ = false;
        }
        return 0;
    }

private:
    static constexpr int kNotOpen = 0;
    static constexpr int kOpen = 1;
    static constexpr int kEnded = 2;
    PilotList& list_;
    PilotEntry current_;
    int table_ = kNotOpen;
    bool in_pilot_ = false;
};

// Leading and trailing blanks removed, runs of blanks reduced to one.
std::string tidy_field(std::string_view field) {
    // A blank is emitted only before the next non-blank character and only once text has started,
    // so leading and trailing blanks vanish and runs shrink: "  Ann   Lee " gives "Ann Lee".
    std::string out;
    bool blank = false;
    for (const char c : field) {
        if (c == ' ' || c == '\t') {
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        out.push_back(c);
    }
    return out;
}

// An ID field: empty or negative gives -1; -2 when it is not a number.
int32_t csv_id(const std::string& field) {
    // -2 is kept apart from -1 because -1 is the valid unknown value stored in entries. A leading
    // '+' is skipped because from_chars rejects it, so "+" alone gives -2; "-7" gives -1.
    if (field.empty()) return -1;
    long long value = 0;
    const char* first = field.data() + (field[0] == '+' ? 1 : 0);
    const auto [ptr, ec] = std::from_chars(first, field.data() + field.size(), value);
    if (ec != std::errc{} || ptr != field.data() + field.size() || first == field.data() + field.size()) return -2;
    if (value < 0) return -1;
    if (value > INT32_MAX) return -2;
    return static_cast<int32_t>(value);
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // ASCII letters only; other bytes must match exactly.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

std::size_t utf8_length(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        if (!is_continuation(c)) ++count;
    }
    return count;
}

std::string cut_utf8_chars(std::string_view text, std::size_t max) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!is_continuation(text[i])) {
            // Cuts before the lead byte of character max+1: with max 2, "aéb" (bytes a, C3 A9, b)
            // keeps "aé", three bytes.
            if (count == max) return std::string(text.substr(0, i));
            ++count;
        }
    }
    return std::string(text);
}

std::string cut_utf8_bytes(std::string_view text, std::size_t max) {
    if (text.size() <= max) return std::string(text);
    // Backs up to the lead byte at the cut so a sequence is dropped whole: "aé" with max 2 finds a
    // continuation byte at index 2 and returns "a".
    std::size_t end = max;
    while (end > 0 && is_continuation(text[end])) --end;
    return std::string(text.substr(0, end));
}

int decode_pilot_csv(std::string_view text, PilotList& list, std::string& error) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // A missing final newline still yields the last line; a trailing CR is dropped so CR LF
        // files decode too.
        std::size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        std::vector<std::string> fields;
        std::size_t start = 0;
        // At most seven fields are taken, and text after the seventh comma is ignored;
        // fields.resize below pads short lines with empty fields.
        while (fields.size() < 7) {
            const std::size_t comma = line.find(',', start);
            fields.push_back(tidy_field(line.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                             : comma - start)));
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        // Lines with no name are skipped, which also covers blank lines.
        if (fields[0].empty()) continue;
        // A "Name" header is skipped only before any pilot, so a later pilot literally named Name
        // is kept.
        if (list.empty() && equals_ignoring_case(fields[0], "Name")) continue;
        fields.resize(7);
        PilotEntry entry;
        entry.name = cut_utf8_chars(fields[0], kPilotEntryNameMax);
        entry.comp_id = csv_id(fields[1]);
        if (entry.comp_id == -2) {
            error = "Bad CompId number";
            return -1;
        }
        entry.civl_id = csv_id(fields[2]);
        if (entry.civl_id == -2) {
            error = "Bad CivlId number";
            return -1;
        }
        // Fields 3 onward fill the device slots, each cut to kPilotDeviceMax bytes.
        for (std::size_t d = 0; d < kPilotDeviceSlots; ++d) {
            entry.devices[d] = cut_utf8_bytes(fields[3 + d], kPilotDeviceMax);
        }
        list.entries.push_back(std::move(entry));
    }
    if (list.empty()) {
        error = "No pilots found";
        return -1;
    }
    return 0;
}

int decode_pilot_list(std::string_view text, PilotList& list, std::string& error) {
    // Both decoders append, so the list is emptied first; reserve only preallocates.
    list.entries.clear();
    list.entries.reserve(kPilotListFirstRoom);
    const FirstTag first = find_first_tag(text);
    // No tag at all, or a first tag that the text ends inside, means CSV.
    if (first.name.empty()) return decode_pilot_csv(text, list, error);

    const bool race = first.name == "RACE";
    if (!race && first.name != "?xml") {
        error = "Missing opening tag '<?xml>'";
        return -1;
    }
    // find_first_tag allows only whitespace, optionally followed by a UTF-8 byte order mark,
    // before the first tag.
    if (!first.clean_prefix) {
        error = race ? "Unknown BOM before opening tag '<RACE>'" : "Unknown BOM before opening tag '<?xml>'";
        return -1;
    }
    FsHandler fs(list);
    RaceHandler race_handler(list);
    std::vector<std::string> path;
    // A non-empty <RACE> stays open, so it goes on the path for its closing tag to match; the
    // <?xml> declaration is not an element and leaves the path empty.
    if (race && !first.empty_element) path.emplace_back("RACE");
    // Both handlers would append to the same list; only the chosen one is passed to the walker.
    XmlSubsetHandler& handler = race ? static_cast<XmlSubsetHandler&>(race_handler) : fs;
    if (walk_xml_subset(text, first.after, std::move(path), handler, error) != 0) return -1;
    if (list.empty()) {
        error = "No pilots found";
        return -1;
    }
    return 0;
}

}  // namespace zk
