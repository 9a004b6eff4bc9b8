/*
 * Parses OpenAir airspace text into a list of Ctr records, one line at a time. A Reader holds the
 * parse state across lines: the CTR being filled (always the last output element), the pending
 * centre and direction from V and DP records, a state number that enforces the order of centre,
 * arc and circle records, and a line counter for messages. The free helpers read numbers,
 * coordinates and radii from string views and advance a shared offset. Any error clears the output
 * and keeps a message; parse_openair wraps the Reader and returns the number of CTRs opened.
 */
#include "airspace/openair_reader.h"

#include <cmath>
#include <cstdio>

#include "airspace/ctr_text.h"

namespace zk::airspace {

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }
bool digit(char c) { return c >= '0' && c <= '9'; }

std::size_t skip_blanks(std::string_view s, std::size_t at) {
    while (at < s.size() && blank(s[at])) ++at;
    return at;
}

// Digits with a limit tested digit by digit; -1 when none or at the limit.
int64_t bounded_digits(std::string_view s, std::size_t& at, int64_t limit) {
    if (at >= s.size() || !digit(s[at])) return -1;
    int64_t value = 0;
    while (at < s.size() && digit(s[at])) {
        value = value * 10 + (s[at++] - '0');
        // The test runs after each digit, so the value stays below the limit and cannot overflow
        // however many digits follow; the limit itself is rejected. Example with limit 60: "59"
        // gives 59, "60" and "075" give -1.
        if (value >= limit) return -1;
    }
    return value;
}

// An optional fraction after one of the separators; returns it (0 when absent).
double fraction(std::string_view s, std::size_t& at, bool comma_too) {
    if (at >= s.size() || !(s[at] == '.' || (comma_too && s[at] == ','))) return 0.0;
    if (at + 1 >= s.size() || !digit(s[at + 1])) return 0.0;  // a lone separator is not a fraction
    ++at;
    // Example: ".25" gives 0.2 + 0.05 = 0.25, and at is left after the last digit.
    double value = 0.0;
    double scale = 0.1;
    while (at < s.size() && digit(s[at])) {
        value += (s[at++] - '0') * scale;
        scale /= 10.0;
    }
    return value;
}

// Callers apply this after parse_position, so any trailing text other than blanks or a '*' comment
// makes the position fail.
bool position_end(std::string_view s, std::size_t at) { return at >= s.size() || blank(s[at]) || s[at] == '*'; }

// Latitude, blanks, longitude; returns the offset after the longitude's letter or -1.
int parse_position(std::string_view s, double& latitude, double& longitude) {
    const int lat_end = parse_openair_coordinate(s, true, latitude);
    if (lat_end < 0) return -1;
    const std::size_t at = static_cast<std::size_t>(lat_end);
    // At least one blank or tab must separate the latitude's hemisphere letter from the longitude.
    if (at >= s.size() || !blank(s[at])) return -1;
    // The longitude is parsed from a view that starts at that blank, so its offset is relative to
    // the view and is added back to at on return.
    const int lon_end = parse_openair_coordinate(s.substr(at), false, longitude);
    if (lon_end < 0) return -1;
    return static_cast<int>(at) + lon_end;
}

// A positive number with an optional fraction; -1 when absent.
double plain_number(std::string_view s, std::size_t& at, bool comma_too) {
    if (at >= s.size() || !digit(s[at])) return -1.0;
    double value = 0.0;
    while (at < s.size() && digit(s[at])) {
        // Digits beyond 1e12 are still consumed but no longer added, which keeps the value finite.
        if (value < 1e12) value = value * 10.0 + (s[at] - '0');
        ++at;
    }
    return value + fraction(s, at, comma_too);
}

// Radius with its optional unit: metres, or -1.
int32_t parse_radius(std::string_view s, std::size_t& at, bool comma_too) {
    at = skip_blanks(s, at);
    const double number = plain_number(s, at, comma_too);
    // A missing number (-1), zero and anything above 10000 before unit conversion are rejected.
    if (!(number > 0.0) || number > 10000.0) return -1;
    at = skip_blanks(s, at);
    // Without a unit the number is multiplied by 1852.185; only "km" or "KM" after optional blanks
    // switches to kilometres. Example: "2.5 km" gives 2500 m, "2" gives lround(3704.37) = 3704 m.
    double metres = number * 1852.185;
    if (s.substr(at).starts_with("km") || s.substr(at).starts_with("KM")) {
        metres = number * 1000.0;
        at += 2;
    }
    return static_cast<int32_t>(std::lround(metres));
}

// The rest of a record must be blanks, then the line end or '*'.
bool record_end(std::string_view s, std::size_t at) {
    at = skip_blanks(s, at);
    return at >= s.size() || s[at] == '*';
}

std::string on_line(const char* text, int line) {
    // The format carries one %d for the line; snprintf truncates anything past 95 characters.
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, text, line);
    return buffer;
}

std::string cut(std::string text, std::size_t max) {
    if (text.size() > max) text.resize(max);
    return text;
}

// Records of published files that this dialect does not use; skipped.
bool skipped_modern_record(std::string_view keyword) {
    return keyword == "AY" || keyword == "AF" || keyword == "AG" || keyword == "AI" || keyword == "AA" ||
           keyword == "AX" || keyword == "AR";
}

// State for one parse; out_ and dy_notice_ are references, so both must outlive the Reader.
class Reader {
public:
    Reader(std::vector<Ctr>& out, const DyNotice& dy_notice) : out_(out), dy_notice_(dy_notice) {}

    int run(std::string_view text) {
        // Text after the first NUL byte is ignored.
        const std::size_t nul = text.find('\0');
        if (nul != std::string_view::npos) text = text.substr(0, nul);
        std::size_t at = 0;
        // The loop runs while at <= size so a last line without a break is still read; a text
        // ending in a break yields one trailing empty line, which record accepts.
        while (at <= text.size()) {
            std::size_t end = at;
            while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
            if (!record(text.substr(at, end - at))) return -1;
            if (end >= text.size()) break;
            if (text[end] == '\n') ++line_;
            at = end + 1;
        }
        // The open CTR gets its closing checks here: it needs segments unless TO/TC closed it, and
        // state 2 means a centre or odd arc still awaits its DB or DC.
        if (have_current_ && (state_ == 1 || state_ == 3) && current().segments.empty()) {
            return fail(on_line("No segments in airspace (line %d)", line_));
        }
        if (have_current_ && state_ == 2) return fail(on_line("Missing DB or DC segment (line %d)", line_));
        // Dropped CTRs are included, since opened_ is never decremented.
        return opened_;
    }

    std::string message;

private:
    enum class Style { Undecided, AcFirst, AnFirst };

    // Valid only while have_current_ is true.
    Ctr& current() { return out_.back(); }

    int fail(std::string text) {
        message = std::move(text);
        // Clearing here keeps partial CTRs from reaching the caller; parse_openair clears again
        // and releases the memory.
        out_.clear();
        return -1;
    }

    bool open_ctr() {
        // The previous CTR is checked when the next one opens: in AC-first text it needs a name
        // from an AN record, and in any text it needs segments.
        if (have_current_) {
            if (style_ == Style::AcFirst && current().name.empty()) return failed("Missing airspace name");
            if (current().segments.empty()) return failed(on_line("No segments in airspace (line %d)", line_));
        }
        Ctr& ctr = out_.emplace_back();
        ctr.start_line = line_;
        ctr.warning_distance = kCtrDefaultWarningDistance;
        direction_ = '+';
        have_current_ = true;
        ++opened_;
        return true;
    }

    bool failed(std::string text) {
        fail(std::move(text));
        return false;
    }

    bool record(std::string_view line) {
        const std::size_t first = skip_blanks(line, 0);
        // Blank lines and lines whose first non-blank is '*' are comments.
        if (first >= line.size() || line[first] == '*') return true;
        line = line.substr(first);
        const std::size_t blank_at = line.find_first_of(" \t");
        const std::string_view keyword = line.substr(0, blank_at);
        const std::string_view argument =
            blank_at == std::string_view::npos ? std::string_view() : line.substr(blank_at + 1);

        // AC and AN are handled before the guard below because they open CTRs and decide the
        // text's style.
        if (keyword == "AC" || keyword == "AN") return name_or_class(keyword == "AC", argument);
        if (style_ == Style::Undecided || !have_current_) return true;  // nothing to apply it to yet

        if (keyword == "AL" || keyword == "AH") {
            // The height value is read from the collapsed and cut text, and both are stored.
            std::string text = cut(collapse_ctr_blanks(argument), kCtrTextMax);
            const int32_t value = ctr_height_value(text);
            if (keyword == "AL") {
                current().floor_text = std::move(text);
                current().floor_value = value;
            } else {
                current().ceiling_text = std::move(text);
                current().ceiling_value = value;
            }
            return true;
        }
        if (keyword == "AT" || keyword == "SB" || keyword == "SP") return true;
        if (skipped_modern_record(keyword)) {
            // AY supplies a class only when no AC has set one.
            if (keyword == "AY" && current().class_text.empty()) set_class(argument);
            return true;
        }
        if (keyword == "TO" || keyword == "TC") {
            // Closing needs at least one segment; state 0 then lets a DA/DB follow, turning about
            // the last DP or X= centre.
            if (current().segments.empty()) return failed(on_line("No segments in airspace (line %d)", line_));
            state_ = 0;
            return true;
        }
        if (keyword == "V") return variable(argument);
        if (keyword == "DP") return point(argument);
        if (keyword == "DA" || keyword == "DB") return arc(keyword == "DA", argument);
        if (keyword == "DC") return circle(argument);
        if (keyword == "DY") return drop_current();
        return failed(on_line("Unknown record type on line %d", line_));
    }

    void set_class(std::string_view argument) {
        const std::string text = collapse_ctr_blanks(argument);
        current().class_text = cut(text, kCtrClassMax);
        // The class code is taken from the full text, before it is cut to kCtrClassMax.
        current().class_code = ctr_class_code(text);
    }

    bool name_or_class(bool is_class, std::string_view argument) {
        std::string text = collapse_ctr_blanks(argument);
        // An empty argument fails for AC as well as AN.
        if (text.empty()) return failed("Missing airspace name");
        // The first AC/AN fixes the style for the whole text: when it is AC, every AC opens a CTR
        // and AN only names it; when it is AN, the roles swap.
        if (style_ == Style::Undecided) style_ = is_class ? Style::AcFirst : Style::AnFirst;
        const bool opens = is_class == (style_ == Style::AcFirst);
        if (opens) {
            if (!open_ctr()) return false;
        } else if (!have_current_) {
            return true;  // after a dropped CTR: ignored until the next opening record
        }
        if (is_class) {
            current().class_code = ctr_class_code(text);
            current().class_text = cut(std::move(text), kCtrClassMax);
        } else {
            current().name = cut(std::move(text), kCtrTextMax);
        }
        // Any AC/AN, opening or not, returns the state to 1, so an arc needs a fresh X= centre
        // first.
        state_ = 1;
        return true;
    }

    bool variable(std::string_view argument) {
        std::size_t at = skip_blanks(argument, 0);
        // An empty argument gives letter '\0', which then fails the known-letter test.
        const char letter = at < argument.size() ? argument[at] : '\0';
        at = skip_blanks(argument, at + 1);
        // T, W and Z are accepted and their values ignored; only D and X change anything.
        const bool known = letter == 'D' || letter == 'T' || letter == 'W' || letter == 'X' || letter == 'Z';
        if (!known || at >= argument.size() || argument[at] != '=') {
            return failed(on_line("Bad variable assignment format on line %d", line_));
        }
        at = skip_blanks(argument, at + 1);
        if (at >= argument.size()) return failed(on_line("Bad variable assignment format on line %d", line_));
        const std::string_view value = argument.substr(at);
        if (letter == 'D') {
            // D takes exactly one sign followed by the end or a blank; "+5" and "++" fail.
            if ((value[0] != '+' && value[0] != '-') || !(value.size() == 1 || blank(value[1]))) {
                return failed(on_line("Bad direction format on line %d", line_));
            }
            direction_ = value[0];
        } else if (letter == 'X') {
            double lat = 0.0;
            double lon = 0.0;
            const int end = parse_position(value, lat, lon);
            if (end < 0 || !position_end(value, static_cast<std::size_t>(end))) {
                return failed(on_line("Bad position format on line %d", line_));
            }
            // A second X= is refused while the previous centre still waits for its arc or circle.
            if (state_ == 2) return failed("Multiple V record types");
            centre_lat_ = lat;
            centre_lon_ = lon;
            state_ = 2;
        }
        return true;
    }

    bool point(std::string_view argument) {
        if (state_ == 2) return failed(on_line("Expected a DB or DC record (line %d)", line_));
        CtrSegment segment;
        segment.kind = kCtrPoint;
        const int end = parse_position(argument, segment.latitude, segment.longitude);
        if (end < 0 || !position_end(argument, static_cast<std::size_t>(end))) {
            return failed(on_line("Bad position format on line %d", line_));
        }
        current().segments.push_back(segment);
        // A DP also becomes the centre for a later arc and resets the direction to clockwise.
        centre_lat_ = segment.latitude;
        centre_lon_ = segment.longitude;
        direction_ = '+';
        return true;
    }

    bool arc(bool by_angles, std::string_view argument) {
        // Right after AC/AN or a DC no centre is pending, so an arc is refused.
        if (state_ == 1) return failed(on_line("Missing centre for DB record (line %d)", line_));
        CtrSegment segment;
        segment.latitude = centre_lat_;
        segment.longitude = centre_lon_;
        segment.direction = direction_;
        // The direction is kept after an arc, so consecutive arcs share it until a DP or DC resets
        // it.
        const bool ok = by_angles ? arc_by_angles(argument, segment) : arc_by_ends(argument, segment);
        if (!ok) return failed(on_line("Bad arc position format on line %d", line_));
        current().segments.push_back(segment);
        // States 2 and 3 alternate with each arc; from 0 or 3 an arc leads to 2.
        state_ = state_ == 2 ? 3 : 2;
        return true;
    }

    static bool arc_by_angles(std::string_view s, CtrSegment& segment) {
        segment.kind = kCtrArcByAngles;
        std::size_t at = 0;
        // Commas separate radius and bearings here, so no comma decimal is read: "DA 2, 90, 180"
        // gives radius 3704 m, bearings 90 and 180, each within 0..360.
        segment.radius = parse_radius(s, at, false);
        if (segment.radius < 0) return false;
        double angles[2] = {0.0, 0.0};
        for (double& angle : angles) {
            at = skip_blanks(s, at);
            if (at >= s.size() || s[at] != ',') return false;
            at = skip_blanks(s, at + 1);
            angle = plain_number(s, at, false);
            if (angle < 0.0 || angle > 360.0) return false;
        }
        segment.start_bearing = angles[0];
        segment.end_bearing = angles[1];
        return record_end(s, at);
    }

    static bool arc_by_ends(std::string_view s, CtrSegment& segment) {
        segment.kind = kCtrArcByEnds;
        // The form is start, optional blanks, a comma, end; the end parser skips blanks after the
        // comma.
        const int first = parse_position(s, segment.start_latitude, segment.start_longitude);
        if (first < 0) return false;
        std::size_t at = skip_blanks(s, static_cast<std::size_t>(first));
        if (at >= s.size() || s[at] != ',') return false;
        const std::string_view rest = s.substr(at + 1);
        const int second = parse_position(rest, segment.end_latitude, segment.end_longitude);
        return second >= 0 && position_end(rest, static_cast<std::size_t>(second));
    }

    bool circle(std::string_view argument) {
        // A circle needs state 0 or 2, so a centre from X= or a DP must precede it.
        if (state_ == 1 || state_ == 3) return failed(on_line("Missing centre for DC record (line %d)", line_));
        CtrSegment segment;
        segment.kind = kCtrCircle;
        segment.latitude = centre_lat_;
        segment.longitude = centre_lon_;
        std::size_t at = 0;
        // A circle radius may use a comma as decimal separator.
        segment.radius = parse_radius(argument, at, true);
        if (segment.radius < 0 || !record_end(argument, at)) {
            return failed(on_line("Bad radius format on line %d", line_));
        }
        current().segments.push_back(segment);
        direction_ = '+';
        state_ = 1;
        return true;
    }

    // The records up to the next opening record belong to the dropped CTR and are ignored.
    bool drop_current() {
        // The notice gets the dropped CTR's start line before it is removed.
        if (dy_notice_) dy_notice_(current().start_line);
        out_.pop_back();
        have_current_ = false;
        state_ = 0;
        return true;
    }

    std::vector<Ctr>& out_;
    // Empty callbacks are allowed; drop_current tests before calling.
    const DyNotice& dy_notice_;
    Style style_ = Style::Undecided;
    bool have_current_ = false;
    // 0: before the first CTR, after TO/TC or DY; 1: after AC/AN or DC; 2: after X=, or an arc
    // from state 0 or 3; 3: after an arc from state 2. DP leaves it unchanged.
    int state_ = 0;
    // Lines are counted from 1 and advanced by each LF.
    int line_ = 1;
    int opened_ = 0;
    char direction_ = '+';
    double centre_lat_ = 0.0;
    double centre_lon_ = 0.0;
};

}  // namespace

int parse_openair_coordinate(std::string_view s, bool latitude, double& degrees) {
    std::size_t at = skip_blanks(s, 0);
    // Degrees must stay below 90 for latitude and 180 for longitude, so 90N and 180E fail.
    const int64_t whole = bounded_digits(s, at, latitude ? 90 : 180);
    if (whole < 0) return -1;
    double value = static_cast<double>(whole);
    if (at < s.size() && s[at] == ':') {
        ++at;
        const int64_t minutes = bounded_digits(s, at, 60);
        if (minutes < 0) return -1;
        double m = static_cast<double>(minutes);
        if (at < s.size() && s[at] == ':') {
            ++at;
            const int64_t seconds = bounded_digits(s, at, 60);
            if (seconds < 0) return -1;
            // Example: "47:30:15.5 N" gives 47 + (30 + 15.5/60)/60 = 47.50431; "47:30.5N" gives
            // 47.50833; "47.5 N" gives 47.5.
            m += (static_cast<double>(seconds) + fraction(s, at, true)) / 60.0;
        } else {
            m += fraction(s, at, true);
        }
        value += m / 60.0;
    } else {
        value += fraction(s, at, true);
    }
    at = skip_blanks(s, at);
    if (at >= s.size()) return -1;
    // Clearing bit 0x20 upper-cases an ASCII letter, so 'n', 's', 'e' and 'w' are accepted too.
    const char letter = static_cast<char>(s[at] & ~0x20);
    if (latitude ? (letter != 'N' && letter != 'S') : (letter != 'E' && letter != 'W')) return -1;
    // South and west become negative degrees.
    degrees = letter == 'S' || letter == 'W' ? -value : value;
    return static_cast<int>(at + 1);
}

int parse_openair(std::string_view text, std::vector<Ctr>& out, std::string& message, const DyNotice& dy_notice) {
    out.clear();
    Reader reader(out, dy_notice);
    const int result = reader.run(text);
    if (result < 0) {
        message = reader.message;
        out.clear();
        // On failure the vector's capacity is released as well.
        out.shrink_to_fit();
    }
    return result;
}

}  // namespace zk::airspace
