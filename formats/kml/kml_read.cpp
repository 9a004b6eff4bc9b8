/*
 * Reads a logbook file and rebuilds one track from it. TrackScanner walks every tag from
 * xml_next_tag and checks nesting and stray text. For each top-level Folder it records the one
 * Placemark whose Metadata type is "track", keeping views into the file text for the FsInfo
 * attributes, time offsets, pressure altitudes and coordinates. read_kml_track lets the user pick
 * among several such tracks. decode_track then parses the lists into TrackPoints, feeds the keyed
 * hash in the order the texts appear, and compares the result with the stored hash attribute. Any
 * failure clears the output and returns 0.
 */
#include "formats/kml/kml_read.h"

#include <charconv>
#include <cstdio>
#include <new>
#include <optional>
#include <string>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/text_buffer.h"
#include "formats/common/xml_text.h"
#include "formats/kml/kml_hash.h"

namespace zk {

namespace {

constexpr const char* kCaption = "Parsing track log file";
// At most 19 elements may be open at once; an opening tag at greater depth fails the scan.
constexpr std::size_t kMaxDepth = 19;
// Attribute values of up to 79 characters are read, with one byte of the room kept back.
constexpr std::size_t kAttributeRoom = 80;  // 79 characters
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The texts of one track placemark, pointing into the file text.
struct TrackPieces {
    // has_fs_info tells an FsInfo element with no attributes apart from a placemark that has no
    // FsInfo at all. Every view points into the scanned text, which must outlive these pieces
    // until decode_track has finished.
    bool has_fs_info = false;
    std::string_view fs_info;  // attribute text of FsInfo
    std::string_view seconds;
    bool has_pressure = false;
    std::string_view pressure;
    std::string_view coordinates;
};

// A failure: its message, shown unless quiet.
struct Failure {
    std::string message;
};

std::string shown_name(std::string_view name) {
    // A 25-character name is shown as its first 20 characters followed by "...", which keeps the
    // messages short.
    if (name.size() > 20) {
        return std::string(name.substr(0, 20)) + "...";
    }
    return std::string(name);
}

bool is_blank_text(std::string_view text) {
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return false;
    }
    return true;
}

// Walks the whole file and collects the tracks of the top-level folders.
class TrackScanner {
public:
    TrackScanner(App& app, bool quiet) : app_(app), quiet_(quiet) {}

    // Returns the failure, or nothing when the walk ended well.
    std::optional<Failure> scan(std::string_view text) {
        std::size_t cursor = 0;
        XmlTag tag;
        int kind = xml_next_tag(text, cursor, tag);
        if (kind == kXmlEndOfText) return Failure{"No tags found"};
        if (kind == kXmlEndInsideTag) return Failure{"End-of-file encountered within a tag"};
        // Trailing blanks are trimmed first, so the only things allowed before the first tag are
        // blanks or a byte order mark followed by blanks.
        std::string_view before = tag.before;
        while (!before.empty() && is_blank_text(before.substr(before.size() - 1))) before.remove_suffix(1);
        if (!before.empty() && before != kByteOrderMark) return Failure{"Unknown BOM before opening tag"};
        // Cleared so that the text before the first tag is not checked again as data before an
        // element.
        tag.before = {};
        // An XML declaration is skipped and never enters the nesting stack.
        if (tag.name == "?xml") {
            kind = xml_next_tag(text, cursor, tag);
        }
        while (true) {
            if (kind == kXmlEndInsideTag) return Failure{"End-of-file encountered within a tag"};
            if (kind == kXmlEndOfText) {
                if (!open_.empty()) return Failure{"Nesting level not zero at end-of-file"};
                if (!tag.before.empty()) return Failure{"Data found after last tag"};
                return std::nullopt;
            }
            // Tags whose name starts with '!' are skipped without changing the nesting.
            if (!tag.name.starts_with('!')) {
                if (std::optional<Failure> f = element(tag, kind)) return f;
                // Once the track limit sets stopped_, the rest of the file is not read and the
                // scan counts as successful.
                if (stopped_) return std::nullopt;
            }
            kind = xml_next_tag(text, cursor, tag);
        }
    }

    std::vector<TrackPieces>& tracks() { return tracks_; }

private:
    std::optional<Failure> element(const XmlTag& tag, int kind) {
        if (tag.name.starts_with('/')) {
            return closing(tag.name.substr(1), tag.before);
        }
        if (open_.size() >= kMaxDepth) {
            return Failure{"Nesting limit exceeded at tag <" + shown_name(tag.name) + ">"};
        }
        // Text between tags is allowed only before a closing tag, where it becomes that element's
        // content.
        if (!tag.before.empty()) {
            return Failure{"Data found before tag <" + shown_name(tag.name) + ">"};
        }
        // depth counts the open ancestors, so the root element has depth 0; closing() computes the
        // same value after its pop.
        const std::size_t depth = open_.size();
        open_.push_back(tag.name);
        if (std::optional<Failure> f = opened(tag.name, tag.attributes, depth)) return f;
        if (stopped_) return std::nullopt;
        // A self-closing tag is opened and then closed at once with empty content.
        if (kind == kXmlTagEmpty) {
            return closing(tag.name, {});
        }
        return std::nullopt;
    }

    // Works as a state machine. Outside a folder only Folder matters, and inside a folder only
    // Placemark matters. Inside a placemark at depth p, Metadata and LineString count only at p+1,
    // and FsInfo only at p+2 within track Metadata. Example: with the Placemark at depth 2, FsInfo
    // must sit at 4 and SecondsFromTimeOfFirstPoint at 5. A Folder nested inside a folder is not
    // treated as a new folder.
    std::optional<Failure> opened(std::string_view name, std::string_view attributes, std::size_t depth) {
        if (!in_folder_) {
            if (name == "Folder") {
                // The limit applies when one more Folder opens after kKmlMaxTracks tracks have
                // been collected; folders without a track are not counted.
                if (tracks_.size() >= static_cast<std::size_t>(kKmlMaxTracks)) {
                    if (!quiet_) {
                        char message[64];
                        std::snprintf(message, sizeof message, "Number of tracks limited to %d", kKmlMaxTracks);
                        info_box(app_, message, kCaption);
                    }
                    stopped_ = true;
                    return std::nullopt;
                }
                in_folder_ = true;
                folder_depth_ = depth;
                folder_track_.reset();
            }
            return std::nullopt;
        }
        if (!in_placemark_) {
            if (name == "Placemark") {
                in_placemark_ = true;
                placemark_depth_ = depth;
                pieces_ = TrackPieces{};
                is_track_ = false;
            }
            return std::nullopt;
        }
        const std::size_t p = placemark_depth_;
        if (name == "Metadata" && depth == p + 1) {
            std::string type;
            // The type value, read with room for 31 characters, has its blanks collapsed before
            // being compared with "track".
            if (xml_attribute(attributes, "type", type, 31) == 0 && (collapse_blanks(type), type == "track")) {
                if (is_track_) return Failure{"Multiple tracks in one <Placemark> element"};
                is_track_ = true;
                in_track_metadata_ = true;
            }
        } else if (name == "FsInfo" && in_track_metadata_ && depth == p + 2) {
            in_fs_info_ = true;
            pieces_.has_fs_info = true;
            // Only the raw attribute text is kept; its values are parsed later by decode_track and
            // track_row_text.
            pieces_.fs_info = attributes;
        } else if (name == "LineString" && depth == p + 1) {
            in_line_string_ = true;
        }
        return std::nullopt;
    }

    std::optional<Failure> closing(std::string_view name, std::string_view content) {
        if (open_.empty()) {
            return Failure{"Terminating tag <" + shown_name(name) + "> encountered at root level"};
        }
        // A closing tag must name the innermost open element exactly.
        if (open_.back() != name) {
            return Failure{"Tag <" + shown_name(open_.back()) + "> is terminated by <" + shown_name(name) + ">"};
        }
        open_.pop_back();
        const std::size_t depth = open_.size();
        const std::size_t p = placemark_depth_;
        if (in_placemark_) {
            // content is the text directly before the closing tag, which is the element's whole
            // text because child tags preceded by text fail in element().
            if (in_fs_info_ && depth == p + 3 && name == "SecondsFromTimeOfFirstPoint") {
                pieces_.seconds = content;
            } else if (in_fs_info_ && depth == p + 3 && name == "PressureAltitude") {
                pieces_.has_pressure = true;
                pieces_.pressure = content;
            } else if (in_fs_info_ && depth == p + 2 && name == "FsInfo") {
                in_fs_info_ = false;
            } else if (in_track_metadata_ && depth == p + 1 && name == "Metadata") {
                in_track_metadata_ = false;
            } else if (in_line_string_ && depth == p + 2 && name == "coordinates") {
                pieces_.coordinates = content;
            } else if (in_line_string_ && depth == p + 1 && name == "LineString") {
                in_line_string_ = false;
            } else if (depth == p && name == "Placemark") {
                in_placemark_ = in_track_metadata_ = in_fs_info_ = in_line_string_ = false;
                if (is_track_) {
                    if (folder_track_) return Failure{"Multiple tracks in one <Folder> element"};
                    folder_track_ = pieces_;
                }
            }
        }
        // The Folder is finished only at its recorded depth; its track, if any, is appended, and a
        // folder without a track adds nothing.
        if (in_folder_ && depth == folder_depth_ && name == "Folder") {
            in_folder_ = false;
            if (folder_track_) tracks_.push_back(*folder_track_);
            folder_track_.reset();
        }
        return std::nullopt;
    }

    App& app_;
    bool quiet_;
    bool stopped_ = false;
    std::vector<std::string_view> open_;
    std::vector<TrackPieces> tracks_;
    bool in_folder_ = false;
    std::size_t folder_depth_ = 0;
    std::optional<TrackPieces> folder_track_;
    bool in_placemark_ = false;
    std::size_t placemark_depth_ = 0;
    bool is_track_ = false;
    bool in_track_metadata_ = false;
    bool in_fs_info_ = false;
    bool in_line_string_ = false;
    TrackPieces pieces_;
};

// One integer item of a blank-separated list: an optional '-' and digits.
bool next_integer(std::string_view text, std::size_t& i, int32_t& value) {
    // Digits are limited to 10 and the value is checked in 64 bits, so "-2147483648" is accepted
    // and "2147483648" is rejected. A lone '-' fails because no digits follow it.
    const std::size_t start = i;
    if (i < text.size() && text[i] == '-') ++i;
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == digits || i - digits > 10) return false;
    int64_t v = 0;
    std::from_chars(text.data() + start, text.data() + i, v);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = static_cast<int32_t>(v);
    return true;
}

// A coordinate number: an optional sign, digits and an optional fraction.
bool next_number(std::string_view text, std::size_t& i, double& value) {
    // The sign is handled here and only the digits go to from_chars. The fraction may be empty, as
    // in "12.", and an exponent is not consumed, so the following check fails on it.
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == start) return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    }
    double v = 0.0;
    if (std::from_chars(text.data() + start, text.data() + i, v).ec != std::errc()) return false;
    value = negative ? -v : v;
    return true;
}

// After an item: the end of the list, or one blank before the next item.
enum class Next { End, More, Bad };
// Items must be separated by exactly one space; a space at the very end of the text, or any other
// character, gives Bad.
Next after_item(std::string_view text, std::size_t& i) {
    if (i == text.size()) return Next::End;
    if (text[i] == ' ' && i + 1 < text.size()) {
        ++i;
        return Next::More;
    }
    return Next::Bad;
}

// On a missing or bad time, the error text itself becomes the row, so the track is still listed
// for the user to choose.
std::string track_row_text(std::string_view fs_info) {
    std::string value;
    if (xml_attribute(fs_info, "time_of_first_point", value, kAttributeRoom) != 0) {
        return "Missing track time";
    }
    bool utc = false;
    const int64_t time = parse_xml_time(value, utc);
    if (time < 0) {
        return "Bad track time";
    }
    const SystemTime t = date_from_timestamp(static_cast<uint32_t>(time));
    char row[64];
    std::snprintf(row, sizeof row, "%d-%02d-%02d   %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return row;
}

// Rebuilds the positions of one track and checks its hash.
std::optional<Failure> decode_track(const TrackPieces& pieces, std::string_view key_constant, KmlTrackRead& out) {
    // The collapsed forms are what get parsed and, for the time offsets, hashed.
    const std::string fs_info = collapsed(pieces.fs_info);
    if (!pieces.has_fs_info || fs_info.empty()) return Failure{"No track log information found"};
    const std::string seconds = collapsed(pieces.seconds);
    if (seconds.empty()) return Failure{"No track log time offsets found"};
    const std::string coordinates = collapsed(pieces.coordinates);
    if (coordinates.empty()) return Failure{"No track log positions found"};

    KmlHash hash;
    hash.begin(key_constant);
    uint32_t base_time = 0;  // a track without a first time starts at the time base
    bool first_time_utc = false;
    std::string value;
    // time_of_first_point is optional. When it is present it must parse, and its text is hashed
    // exactly as written.
    if (xml_attribute(fs_info, "time_of_first_point", value, kAttributeRoom) == 0 && !value.empty()) {
        const int64_t time = parse_xml_time(value, first_time_utc);
        if (time < 0) return Failure{"Bad time_of_first_point"};
        base_time = static_cast<uint32_t>(time);
        hash.add(value);
    }
    // The instrument is written with XML escapes; the hash covers the plain text.
    if (xml_attribute(fs_info, "instrument", value, fs_info.size() + 1) == 0) {
        std::string plain = xml_unescape(value);
        // The unescaped instrument is cut to 79 characters before hashing. The hash order is: key,
        // first time, instrument, downloaded, offsets, pressures, coordinates.
        if (plain.size() > kAttributeRoom - 1) plain.resize(kAttributeRoom - 1);
        if (!plain.empty()) hash.add(plain);
    }
    if (xml_attribute(fs_info, "downloaded", value, kAttributeRoom) == 0 && !value.empty()) {
        hash.add(value);
    }
    // The offsets list is hashed as one piece of collapsed text, while pressures and coordinates
    // are hashed as numbers printed again.
    hash.add(seconds);

    std::vector<TrackPoint>& points = out.points;
    try {
        points.reserve(1000);
        std::size_t i = 0;
        while (true) {
            int32_t offset = 0;
            if (!next_integer(seconds, i, offset)) return Failure{"Bad <SecondsFromTimeOfFirstPoint> data"};
            TrackPoint p;
            // Only the first point is marked as the start of a segment.
            p.flags = points.empty() ? kSegmentStart : 0;
            // The offset is added with unsigned wraparound, so a negative offset moves before the
            // base: with base 1000 and offset -5 the time is 995.
            p.time = base_time + static_cast<uint32_t>(offset);
            // Capacity is doubled before the push so that growth happens inside the try block.
            if (points.size() == points.capacity()) points.reserve(points.capacity() * 2);
            points.push_back(p);
            const Next next = after_item(seconds, i);
            if (next == Next::End) break;
            if (next == Next::Bad) return Failure{"Bad <SecondsFromTimeOfFirstPoint> data"};
        }
    } catch (const std::bad_alloc&) {
        return Failure{"Track log memory allocation"};
    }
    // The number of time offsets fixes the number of positions, and the pressure and coordinate
    // lists must have exactly this many items.
    const std::size_t count = points.size();

    if (pieces.has_pressure) {
        const std::string pressure = collapsed(pieces.pressure);
        std::size_t i = 0;
        for (std::size_t n = 0; n < count; ++n) {
            if (i >= pressure.size()) return Failure{"Bad number of positions in <PressureAltitude>"};
            int32_t altitude = 0;
            if (!next_integer(pressure, i, altitude)) return Failure{"Bad <PressureAltitude> data"};
            points[n].pressure_altitude = altitude;
            const Next next = after_item(pressure, i);
            if (next == Next::Bad) return Failure{"Bad <PressureAltitude> data"};
            // The list must end exactly at the last point; a list that ends early or carries more
            // items is a count error.
            if ((next == Next::End) != (n + 1 == count)) {
                return Failure{"Bad number of positions in <PressureAltitude>"};
            }
            // The parsed integer is hashed, so "-007" in the file is hashed as "-7", followed by a
            // space except after the last item.
            hash.add(std::to_string(altitude) + (n + 1 < count ? " " : ""));
        }
    }

    std::size_t i = 0;
    for (std::size_t n = 0; n < count; ++n) {
        if (i >= coordinates.size()) return Failure{"Bad number of positions in <coordinates>"};
        double longitude = 0.0, latitude = 0.0, altitude = 0.0;
        if (!next_number(coordinates, i, longitude) || i >= coordinates.size() || coordinates[i++] != ',' ||
            !next_number(coordinates, i, latitude)) {
            return Failure{"Bad <coordinates> data"};
        }
        // The altitude is optional and stays 0 when it is absent.
        if (i < coordinates.size() && coordinates[i] == ',') {
            ++i;
            if (!next_number(coordinates, i, altitude)) return Failure{"Bad <coordinates> data"};
        }
        // The bounds are exclusive: a longitude of exactly 180 or a latitude of exactly 90 is
        // rejected.
        if (!(longitude > -180.0 && longitude < 180.0) || !(latitude > -90.0 && latitude < 90.0) ||
            !(altitude > -2.0e8 && altitude < 2.0e8)) {
            return Failure{"Bad <coordinates> data"};
        }
        // Adding 0.5 and truncating toward zero gives 12.5 → 13, but -3.7 → -3.
        const int32_t metres = static_cast<int32_t>(altitude + 0.5);
        const Next next = after_item(coordinates, i);
        if (next == Next::Bad) return Failure{"Bad <coordinates> data"};
        if ((next == Next::End) != (n + 1 == count)) return Failure{"Bad number of positions in <coordinates>"};
        // The position is hashed in printed-again form rather than as the file text: both angles
        // through format_fixed with 6, then the whole metres, joined by commas, with a space
        // between positions.
        hash.add(format_fixed(longitude, 6) + "," + format_fixed(latitude, 6) + "," + std::to_string(metres) +
                 (n + 1 < count ? " " : ""));
        TrackPoint& p = points[n];
        p.latitude = radians_to_semicircles(latitude * kDegreesToRadians);
        p.longitude = radians_to_semicircles(longitude * kDegreesToRadians);
        // gps_altitude is stored as ten times the metres.
        p.gps_altitude = metres * 10;
    }

    const std::string digest = hash.end();
    std::string stored;
    // The signature holds only when the hash attribute is present, the digest has 40 digits and
    // the two match exactly, upper case included. An unverified track is still returned, with
    // signature 0.
    const bool verified = xml_attribute(fs_info, "hash", stored, kAttributeRoom) == 0 &&
                          digest.size() == kKmlHashLength && stored == digest;
    out.signature = verified ? kKmlSignatureVerified : 0;
    // The UTC flag of the first time is kept only for a verified track.
    out.utc = verified && first_time_utc;
    out.pressure_altitude = pieces.has_pressure;
    return std::nullopt;
}

}  // namespace

// Resets out, then returns the number of points read, or 0 after a failure or a cancelled choice.
int read_kml_track(App& app, std::string_view text, bool quiet, KmlTrackRead& out) {
    out = KmlTrackRead{};
    // Failures clear out again, so points from a partly decoded track never remain.
    const auto fail = [&](const Failure& f) {
        if (!quiet) error_box(app, f.message, kCaption);
        out = KmlTrackRead{};
        return 0;
    };
    TrackScanner scanner(app, quiet);
    if (std::optional<Failure> f = scanner.scan(text)) {
        return fail(*f);
    }
    const std::vector<TrackPieces>& tracks = scanner.tracks();
    if (tracks.empty()) {
        return fail({"No track log found"});
    }
    std::size_t chosen = 0;
    // In quiet mode the first track is taken without a dialog when there are several.
    if (tracks.size() > 1 && !quiet) {
        std::vector<std::string> rows;
        rows.reserve(tracks.size());
        for (const TrackPieces& t : tracks) rows.push_back(track_row_text(collapsed(t.fs_info)));
        const int row = app.ui->select_track_dialog(rows);
        if (row == -1) {
            // A cancel returns 0 without a message, with out still empty.
            return 0;  // cancelled
        }
        if (row < 0 || static_cast<std::size_t>(row) >= tracks.size()) {
            return fail({"Dialog box error"});
        }
        chosen = static_cast<std::size_t>(row);
    }
    if (std::optional<Failure> f = decode_track(tracks[chosen], kml_key_constant(app.settings), out)) {
        return fail(*f);
    }
    return static_cast<int>(out.points.size());
}

}  // namespace zk
