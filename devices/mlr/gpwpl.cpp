/*
 * Converts $GPWPL waypoint sentences into Waypoint values and back. GpwplListener::feed takes
 * serial bytes one at a time and keeps text_ from the latest '$'. It drops any text that does not
 * begin with "$GPWPL," or grows past 120 characters, and it checks the '*', two hex digits, CR and
 * LF that end the sentence. On the LF it calls finish(), which verifies the checksum, splits and
 * converts the fields and replaces waypoint_. gpwpl_upload_sentence builds the same layout in the
 * other direction, so its output is text that finish() accepts.
 */
#include "devices/mlr/gpwpl.h"

#include <cstdio>
#include <cstdlib>

#include "core/geodesy/nmea.h"
#include "core/geodesy/text.h"
#include "core/geodesy/units.h"

namespace zk::mlr {

namespace {

constexpr std::string_view kPrefix = "$GPWPL,";
constexpr std::size_t kSentenceMax = 120;
constexpr std::size_t kCommentMax = 22;
constexpr double kArcMinuteToRadians = kDegreesToRadians / 60.0;

// Only uppercase letters, digits and '-' are allowed, so a lowercase ID character fails with
// kBadIdCharacter.
bool id_character(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'; }

// "DDMM.mmm" (limit on the DDMM part) into radians; 0 or the error (too
// large, bad character).
int angle(std::string_view text, int limit, int too_large, int bad, double& radians) {
    long whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9') return bad;
        whole = whole * 10 + (text[i] - '0');
        // The digits before '.' are degrees times 100 plus minutes, so with limit 8960 "9000"
        // fails as soon as the running value reaches 9000 at its fourth digit.
        if (whole >= limit) return too_large;
    }
    double fraction = 0.0;
    double weight = 0.1;
    if (i < text.size()) {
        for (++i; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return bad;
            fraction += (text[i] - '0') * weight;
            weight /= 10.0;
        }
    }
    // Example: "4530.250" gives whole 4530, which is 45*60+30 = 2730 minutes, plus 0.25, so
    // 2730.25 arc-minutes. Empty text gives 0 radians and no error.
    radians = (static_cast<double>(whole / 100 * 60 + whole % 100) + fraction) * kArcMinuteToRadians;
    return 0;
}

}  // namespace

int GpwplListener::feed(uint8_t byte) {
    if (byte == '$') {
        text_.assign(1, '$');
        collecting_ = true;
        return 0;
    }
    if (!collecting_) return 0;
    text_ += static_cast<char>(byte);
    // Until the prefix is complete, each byte must keep the text a prefix of "$GPWPL,". Otherwise
    // collection stops without an error until the next '$'.
    if (text_.size() <= kPrefix.size()) {
        if (text_ != kPrefix.substr(0, text_.size())) collecting_ = false;
        return 0;
    }
    if (text_.size() > kSentenceMax) {
        collecting_ = false;
        return 0;
    }
    // '*', two digits, CR, LF close the sentence.
    const std::size_t star = text_.find('*');
    if (star == std::string::npos) return 0;
    // after counts the bytes past '*'. At 1 and 2 it wants checksum digits (uppercase hex only),
    // at 3 it wants CR and at 4 it wants LF.
    const std::size_t after = text_.size() - star - 1;
    const char c = static_cast<char>(byte);
    if ((after == 1 || after == 2) && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
        collecting_ = false;
        return after == 1 ? -17 : -18;
    }
    if (after == 3 && c != '\r') {
        collecting_ = false;
        return -19;
    }
    // collecting_ is cleared before finish(), so each further sentence needs its own '$'.
    if (after == 4) {
        collecting_ = false;
        if (c != '\n') return -21;
        return finish();
    }
    return 0;
}

int GpwplListener::finish() {
    const std::size_t star = text_.find('*');
    // The body runs from just after '$' up to the '*', which is the text the checksum covers.
    const std::string_view body(text_.data() + 1, star - 1);
    const unsigned given = static_cast<unsigned>(std::strtoul(text_.substr(star + 1, 2).c_str(), nullptr, 16));
    if (given != nmea_checksum(body)) return -20;

    // Fields: latitude, N/S, longitude, E/W, name field.
    std::string_view f[5];
    // Parsing starts right after "GPWPL,". Each of the first four fields must end at a comma, and
    // the fifth takes the rest of the body.
    std::size_t from = kPrefix.size() - 1;
    for (int i = 0; i < 5; ++i) {
        if (from > body.size()) return -5;
        const std::size_t comma = i < 4 ? body.find(',', from) : std::string_view::npos;
        if (i < 4 && comma == std::string_view::npos) return -5;
        f[i] = body.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from);
        from = comma == std::string_view::npos ? body.size() + 1 : comma + 1;
    }
    double lat = 0.0;
    double lon = 0.0;
    if (const int e = angle(f[0], 8960, 1, 2, lat)) return -e;
    // An empty hemisphere field passes here and is later treated as N, or E for longitude.
    if (!f[1].empty() && f[1] != "N" && f[1] != "S") return -4;
    if (const int e = angle(f[2], 17960, 6, 7, lon)) return -e;
    if (!f[3].empty() && f[3] != "E" && f[3] != "W") return -9;

    const std::string_view name = f[4];
    std::size_t i = 0;
    std::string id;
    // The ID is at most six characters and ends at the first blank. Example: "ABC   0HILL" gives
    // ID "ABC", skips the blanks and the symbol '0', and leaves "HILL" as the comment.
    while (i < name.size() && name[i] != ' ' && id.size() < 6) {
        if (!id_character(name[i])) return -kBadIdCharacter;
        id += name[i++];
    }
    if (id.empty()) return -kMissingId;
    while (i < name.size() && name[i] == ' ') ++i;
    if (i < name.size()) ++i;  // the symbol
    std::string comment(name.substr(std::min(i, name.size()), kCommentMax));
    while (!comment.empty() && comment.back() == ' ') comment.pop_back();

    // Resetting waypoint_ keeps fields from an earlier sentence from carrying over.
    waypoint_ = Waypoint{};
    waypoint_.latitude = radians_to_semicircles(f[1] == "S" ? -lat : lat);
    waypoint_.longitude = radians_to_semicircles(f[3] == "W" ? -lon : lon);
    waypoint_.set_id(id);
    waypoint_.set_comment(comment);
    return 1;
}

std::string gpwpl_upload_sentence(const Waypoint& waypoint) {
    // Magnitudes are in thousandths of a minute, and the sign becomes the hemisphere letter.
    // Example: 2730250 gives 2730250/60000 = 45 degrees, 30250/1000 = 30 minutes and 250, written
    // "4530.250".
    const int32_t lat = std::abs(semicircles_to_milliminutes(waypoint.latitude));
    const int32_t lon = std::abs(semicircles_to_milliminutes(waypoint.longitude));
    char body[160];
    // The ID is padded to six characters and followed by the symbol '0', the layout finish() reads
    // back. The comment is cut or padded to 22 characters.
    std::snprintf(body, sizeof body, "GPWPL,%04d.%03d,%c,%05d.%03d,%c,%-6s0%-22.22s", lat / 60000 * 100 + lat % 60000 / 1000,
                  lat % 1000, waypoint.latitude < 0 ? 'S' : 'N', lon / 60000 * 100 + lon % 60000 / 1000, lon % 1000,
                  waypoint.longitude < 0 ? 'W' : 'E', std::string(waypoint.id_text()).c_str(),
                  std::string(waypoint.comment_text()).c_str());
    char tail[8];
    // The checksum covers the body without '$' and is written as two uppercase hex digits, as
    // feed() requires.
    std::snprintf(tail, sizeof tail, "*%02X\r\n", nmea_checksum(body));
    return std::string("$") + body + tail;
}

}  // namespace zk::mlr
