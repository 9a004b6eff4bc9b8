/*
 * Builds the $PBRCTRW sentences that upload a CTR, and parses the two kinds of reply the
 * instrument sends. For an upload, ctr_sentence_count gives the total that every sentence
 * announces. The name sentence is number 0 and the remark is number 1; ctr_segment_sentences then
 * numbers the segments from 2 on. An arc given by angles is first turned into start and end points
 * through the UTM plane of its centre. CtrAckParser checks one $PBRANS acknowledge and its XOR
 * checksum. CtrListParser assembles checksummed sentences and drives a state machine through name,
 * remark and segments to rebuild the CTR list.
 */
#include "devices/flytec/ctr_sentences.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/geodesy/text.h"
#include "core/geodesy/units.h"
#include "core/geodesy/utm.h"
#include "devices/flytec/pbr_sentences.h"

namespace zk::flytec {

namespace {

// Degrees to radians (pi / 180).
constexpr double kDeg = 0.017453292519943295;
// Longest body accepted between '$' and '*'; the 82nd body byte is a sentence error.
constexpr std::size_t kMaxListSentence = 81;

// Separators would split the sentence; the instrument gets blanks instead.
std::string wire_text(std::string_view text, std::size_t width) {
    // Cut to width, then padded with blanks: "A,B" at width 5 gives "A B  ".
    std::string out(text.substr(0, width));
    for (char& c : out) {
        if (c == ',' || c == '*' || c == '$' || c == '\r' || c == '\n') c = ' ';
    }
    out.resize(width, ' ');
    return out;
}

std::string numbered(int count, int number) {
    char text[40];
    // For example, count 7 and number 2 give "PBRCTRW,007,002,". The trailing comma lets the
    // caller append the next field directly.
    std::snprintf(text, sizeof text, "PBRCTRW,%03d,%03d,", count, number);
    return text;
}

std::string wire_coordinate(double degrees, int degree_digits, char positive, char negative) {
    // Rounds to thousandths of a minute before splitting, so 59.9996' carries into the next
    // degree. For example, 47.5 gives 2850000, which splits into 47 degrees, (2850 % 60) = 30
    // minutes and 000, so the result is "4730.000,N".
    const long long v = std::llround(std::fabs(degrees) * 60000.0);
    char text[24];
    std::snprintf(text, sizeof text, "%0*lld%02lld.%03lld,%c", degree_digits, v / 60000, (v / 1000) % 60, v % 1000,
                  degrees < 0.0 ? negative : positive);
    return text;
}

// Only upper-case hex digits pass, so a lower-case checksum is a format error.
bool is_hex_upper(uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool all_digits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number_of(std::string_view s) {
    long v = 0;
    // Each step is capped at 100000000, so a long run of digits cannot overflow.
    for (const char c : s) v = std::min(v * 10 + (c - '0'), 100000000L);
    return static_cast<int>(v);
}

// Always gives at least one field: an empty body yields one empty field and ",," yields empty
// fields. This makes f[0] always valid in sentence().
std::vector<std::string_view> split_fields(std::string_view body) {
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = body.find(',', from);
        fields.push_back(body.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return fields;
}

// "DDMM.mmm" below limit (hundreds of degrees x 100): degrees, or a code.
int wire_degrees(std::string_view s, int limit, int below_code, int dot_code, int rest_code, double& degrees) {
    // The integer part is DDMM and is checked against the limit while it is read, e.g. limit 9000
    // allows latitudes below 90 degrees. "4730.500" gives (47*60 + 30 + 0.5) / 60 = 47.50833
    // degrees. No digits gives below_code, a missing '.' gives dot_code, and a non-digit after '.'
    // gives rest_code.
    std::size_t at = 0;
    long whole = 0;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
        whole = whole * 10 + (s[at++] - '0');
        if (whole >= limit) return below_code;
    }
    if (at == 0) return below_code;
    if (at >= s.size() || s[at] != '.') return dot_code;
    ++at;
    double fraction = 0.0;
    double scale = 0.1;
    for (; at < s.size(); ++at) {
        if (s[at] < '0' || s[at] > '9') return rest_code;
        fraction += (s[at] - '0') * scale;
        scale /= 10.0;
    }
    degrees = (static_cast<double>(whole / 100) * 60.0 + static_cast<double>(whole % 100) + fraction) / 60.0;
    return 0;
}

}  // namespace

int ctr_sentence_count(const Ctr& ctr) {
    // Two sentences for name and remark; for example, two points and one arc give 2 + 1 + 1 + 3 =
    // 7.
    int n = 2;
    for (const CtrSegment& s : ctr.segments) n += s.kind == kCtrArcByEnds || s.kind == kCtrArcByAngles ? 3 : 1;
    return n;
}

std::string ctr_wire_position(double latitude, double longitude) {
    return wire_coordinate(latitude, 2, 'N', 'S') + "," + wire_coordinate(longitude, 3, 'E', 'W');
}

std::string ctr_name_sentence(const Ctr& ctr, int count) {
    char distance[8];
    // The warning distance is clamped to 0..9999 so it always fits four digits.
    std::snprintf(distance, sizeof distance, "%04d", std::clamp(ctr.warning_distance, 0, 9999));
    return pbr_sentence(numbered(count, 0) + wire_text(ctr.name, kCtrNameWidth) + "," + distance);
}

std::string ctr_remark_sentence(const Ctr& ctr, int count) {
    // Remark text is fixed to the same width as the name.
    return pbr_sentence(numbered(count, 1) + wire_text(ctr.floor_text, kCtrNameWidth));
}

void arc_end_points(const CtrSegment& segment, double& start_lat, double& start_lon, double& end_lat,
                    double& end_lon) {
    UtmPosition centre;
    utm_from_geo(GeoPosition{segment.latitude * kDeg, segment.longitude * kDeg}, centre);
    const auto at_bearing = [&](double bearing, double& lat, double& lon) {
        const double a = (bearing >= 270.0 ? 450.0 - bearing : 90.0 - bearing) * kDeg;
        UtmPosition p = centre;
        p.easting += segment.radius * std::cos(a);
        p.northing += segment.radius * std::sin(a);
        GeoPosition geo;
        geo_from_utm(p, geo);
        lat = geo.latitude / kDeg;
        lon = geo.longitude / kDeg;
    };
    at_bearing(segment.start_bearing, start_lat, start_lon);
    at_bearing(segment.end_bearing, end_lat, end_lon);
}

// Pauses are 100 ms after a point, a circle or the final Z of an arc, and 200 ms after the X and T
// of an arc. An arc takes number, number + 1 and number + 2. An unknown kind gives an empty
// vector.
std::vector<CtrSentence> ctr_segment_sentences(const CtrSegment& s, int count, int number) {
    std::vector<CtrSentence> out;
    const std::string centre = ctr_wire_position(s.latitude, s.longitude);
    switch (s.kind) {
    case kCtrPoint:
        out.push_back({pbr_sentence(numbered(count, number) + "P," + centre), 100});
        break;
    case kCtrCircle: {
        char radius[8];
        // Radius clamped to 0..99999 for five digits.
        std::snprintf(radius, sizeof radius, "%05d", std::clamp(s.radius, 0, 99999));
        out.push_back({pbr_sentence(numbered(count, number) + "C," + centre + "," + radius), 100});
        break;
    }
    case kCtrArcByEnds:
    case kCtrArcByAngles: {
        double slat = s.start_latitude, slon = s.start_longitude, elat = s.end_latitude, elon = s.end_longitude;
        // An arc by ends uses its stored points; an arc by angles overwrites them with computed
        // ones.
        if (s.kind == kCtrArcByAngles) arc_end_points(s, slat, slon, elat, elon);
        // Any direction other than '-' is sent as '+'.
        const std::string direction(1, s.direction == '-' ? '-' : '+');
        out.push_back({pbr_sentence(numbered(count, number) + "X," + centre), 200});
        out.push_back({pbr_sentence(numbered(count, number + 1) + "T," + ctr_wire_position(slat, slon) + "," +
                                    direction),
                       200});
        out.push_back({pbr_sentence(numbered(count, number + 2) + "Z," + ctr_wire_position(elat, elon) + "," +
                                    direction),
                       100});
        break;
    }
    default:
        break;
    }
    return out;
}

// The checksum is the XOR of every byte after '$' up to '*': the rest of the name, the status byte
// and any skipped bytes. A negative result leaves the state where it was; the callers shown stop
// at the first negative result.
int CtrAckParser::feed(uint8_t c) {
    static constexpr std::string_view kName = "$PBRANS,";
    switch (state_) {
    case State::Idle:
        if (c != '$') return 0;
        state_ = State::Name;
        // '$' is kName[0] and is not part of the checksum, so matching continues at index 1.
        matched_ = 1;
        sum_ = 0;
        return 0;
    case State::Name:
        if (c != static_cast<uint8_t>(kName[matched_])) return -1;
        sum_ ^= c;
        if (++matched_ == kName.size()) state_ = State::Status;
        return 0;
    case State::Status:
        // Only the first byte after "$PBRANS," is kept as the status; later bytes up to '*' are
        // skipped but still summed.
        status_ = static_cast<char>(c);
        sum_ ^= c;
        state_ = State::Skip;
        return 0;
    case State::Skip:
        if (c == '*') {
            state_ = State::Hex1;
        } else {
            sum_ ^= c;
        }
        return 0;
    case State::Hex1:
        if (!is_hex_upper(c)) return -2;
        given_ = static_cast<uint8_t>(hex_digit_value(static_cast<char>(c)) << 4);
        state_ = State::Hex2;
        return 0;
    case State::Hex2:
        if (!is_hex_upper(c)) return -3;
        given_ = static_cast<uint8_t>(given_ | hex_digit_value(static_cast<char>(c)));
        state_ = State::Cr;
        return 0;
    case State::Cr:
        if (c != '\r') return -4;
        // The checksum is compared only once CR arrives.
        if (given_ != sum_) return -5;
        state_ = State::Lf;
        return 0;
    case State::Lf:
        if (c != '\n') return -6;
        // Back to Idle after LF, so the same parser can take another acknowledge.
        state_ = State::Idle;
        return 1;
    }
    return 0;
}

std::string_view ctr_ack_status_text(char status) {
    switch (status) {
    // Success has no text, so callers treat an empty result as success.
    case '1': return {};
    case '2': return "Plausibility error";
    case '3': return "No further memory";
    case '4': return "No more writing allowed";
    case '5': return "NMEA syntax error";
    default: return "Unknown ack. status";
    }
}

int CtrListParser::feed(uint8_t c) {
    // '$' starts a sentence; inside the checksum or line end it breaks the one under way.
    if (c == '$' && (assembly_ == Assembly::Idle || assembly_ == Assembly::Body)) {
        // A new '$' in the body throws away the partial body and its sum.
        assembly_ = Assembly::Body;
        body_.clear();
        sum_ = 0;
        return kMore;
    }
    switch (assembly_) {
    case Assembly::Idle:
        return kMore;
    case Assembly::Body:
        if (c == '*') {
            assembly_ = Assembly::Hex1;
            return kMore;
        }
        if (body_.size() >= kMaxListSentence) {
            code_ = 1;
            return kSentenceError;
        }
        body_ += static_cast<char>(c);
        // The sum covers only body bytes; '$' and '*' are left out.
        sum_ ^= c;
        return kMore;
    case Assembly::Hex1:
        if (!is_hex_upper(c)) {
            code_ = 2;
            return kSentenceError;
        }
        given_ = static_cast<uint8_t>(hex_digit_value(static_cast<char>(c)) << 4);
        assembly_ = Assembly::Hex2;
        return kMore;
    case Assembly::Hex2:
        if (!is_hex_upper(c)) {
            code_ = 3;
            return kSentenceError;
        }
        given_ = static_cast<uint8_t>(given_ | hex_digit_value(static_cast<char>(c)));
        assembly_ = Assembly::Cr;
        return kMore;
    case Assembly::Cr:
        if (c != '\r') {
            code_ = 4;
            return kSentenceError;
        }
        if (given_ != sum_) {
            code_ = 5;
            return kSentenceError;
        }
        assembly_ = Assembly::Lf;
        return kMore;
    case Assembly::Lf:
        if (c != '\n') {
            code_ = 6;
            return kSentenceError;
        }
        assembly_ = Assembly::Idle;
        // The finished body is interpreted, and its result becomes the result of this byte.
        return sentence(body_);
    }
    return kMore;
}

// state_ tracks the position inside one CTR: 0 expects a name or the list end, 1 a remark, 2 a
// segment start, 3 an arc start and 4 an arc end. counter_ must equal each sentence's number, so
// sentences must arrive in order without gaps.
int CtrListParser::sentence(std::string_view body) {
    const std::vector<std::string_view> f = split_fields(body);
    if (state_ == 0 && f[0] == "PBRANS") {
        // The list end is accepted only between CTRs; a status other than "1" is error 2.
        return f.size() >= 2 && f[1] == "1" ? kListEnd : content_error(2);
    }
    if (f[0] != "PBRCTR") return content_error(3);
    if (f.size() < 2) return content_error(4);
    if (!all_digits(f[1])) return content_error(5);
    if (f.size() < 3) return content_error(6);
    if (!all_digits(f[2])) return content_error(7);
    const int count = number_of(f[1]);
    const int number = number_of(f[2]);

    if (state_ == 0) {
        // A CTR needs at least name, remark and one segment, hence count >= 3.
        if (count < 3) return content_error(8);
        if (number != 0) return content_error(9);
        if (f.size() < 5) return content_error(10);
        if (!all_digits(f[4])) return content_error(11);
        // The new CTR is added before its remaining sentences arrive; later sentences fill
        // ctrs_.back().
        Ctr& ctr = ctrs_.emplace_back();
        ctr.name = std::string(f[3].substr(0, kCtrTextMax));
        ctr.warning_distance = number_of(f[4]);
        count_ = count;
        counter_ = 1;
        state_ = 1;
        return kCtrStarted;
    }
    if (state_ == 1) {
        if (number != counter_) return content_error(13);
        // The remark field is optional and becomes empty when missing.
        ctrs_.back().floor_text = f.size() >= 4 ? std::string(f[3].substr(0, kCtrTextMax)) : std::string();
        ++counter_;
        state_ = 2;
        return kMore;
    }

    if (number != counter_) return content_error(14);
    if (f.size() < 5) return content_error(15);
    const std::string_view type = f[3];
    // The type must be a single letter among P, X, C, T and Z.
    if (type.size() != 1 || std::string_view("PXCTZ").find(type[0]) == std::string_view::npos) {
        return content_error(16);
    }
    double lat = 0.0;
    double lon = 0.0;
    if (f.size() < 6) return content_error(17);
    // Fields 4 to 7 are latitude, N/S, longitude and E/W. The limits 9000 and 18000 keep values
    // below 90 and 180 degrees.
    if (const int e = wire_degrees(f[4], 9000, 18, 19, 20, lat); e != 0) return content_error(e);
    if (f.size() < 7) return content_error(21);
    if (f[5] != "N" && f[5] != "S") return content_error(22);
    if (f[5] == "S") lat = -lat;
    if (f.size() < 8) return content_error(23);
    if (const int e = wire_degrees(f[6], 18000, 24, 25, 26, lon); e != 0) return content_error(e);
    int radius = 0;
    char direction = '+';
    // For a circle, field 8 is the radius; for T and Z it is the arc direction.
    if (type[0] == 'C') {
        if (f.size() < 9) return content_error(27);
        if (!all_digits(f[8])) return content_error(28);
        radius = number_of(f[8]);
    }
    if (type[0] == 'T' || type[0] == 'Z') {
        if (f.size() < 9) return content_error(29);
        if (f[8] != "+" && f[8] != "-") return content_error(30);
        direction = f[8][0];
    }
    // E/W is checked only after field 8, so a short circle sentence reports 27 before 31.
    if (f[7] != "E" && f[7] != "W") return content_error(31);
    if (f[7] == "W") lon = -lon;
    // Counted before the completion tests. With count 4: name gives 1, remark 2, point 2 gives 3,
    // and point 3 gives 4, which completes the CTR.
    ++counter_;

    Ctr& ctr = ctrs_.back();
    bool complete = false;
    if (state_ == 2) {
        CtrSegment segment;
        segment.latitude = lat;
        segment.longitude = lon;
        switch (type[0]) {
        case 'P':
            segment.kind = kCtrPoint;
            ctr.segments.push_back(segment);
            complete = counter_ >= count_;
            break;
        // Parsed arcs are always stored as arcs by ends, with the start and end filled in by T and
        // Z.
        case 'X':
            segment.kind = kCtrArcByEnds;
            ctr.segments.push_back(segment);
            // An X cannot be the last announced sentence, since its T and Z must follow.
            if (counter_ >= count_) return content_error(37);
            state_ = 3;
            break;
        case 'C':
            segment.kind = kCtrCircle;
            segment.radius = radius;
            ctr.segments.push_back(segment);
            // A circle must be the only segment: number 2 in a CTR of count 3.
            if (number != 2) return content_error(34);
            if (count_ != 3) return content_error(35);
            complete = true;
            break;
        default:
            // A T or Z without a preceding X is rejected here.
            return content_error(38);
        }
    } else if (state_ == 3) {
        if (type[0] != 'T') return content_error(40);
        // A T cannot be the last announced sentence, since its Z must follow.
        if (counter_ >= count_) return content_error(39);
        CtrSegment& arc = ctr.segments.back();
        arc.start_latitude = lat;
        arc.start_longitude = lon;
        arc.direction = direction;
        state_ = 4;
    } else {
        if (type[0] != 'Z') return content_error(41);
        CtrSegment& arc = ctr.segments.back();
        arc.end_latitude = lat;
        arc.end_longitude = lon;
        arc.direction = direction;
        complete = counter_ >= count_;
        // After a Z, the CTR is either complete or expects another segment.
        state_ = complete ? 0 : 2;
    }
    if (!complete) return kMore;
    // Back to 0 for the next name or the list end.
    state_ = 0;
    return kCtrComplete;
}

}  // namespace zk::flytec
