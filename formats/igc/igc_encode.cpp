#include "formats/igc/igc_encode.h"

#include <cstdlib>
#include <new>

#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "formats/igc/igc_crc.h"
#include "formats/igc/igc_sign.h"

namespace zk {

namespace {

// Appends value as printf's "%0<width>d" would: zero-padded, a minus sign
// taking one of the places, never cut.
void append_padded(std::string& out, int value, int width) {
    // Twelve places are enough for the ten digits of any int.
    char digits[12];
    int n = 0;
    // Negating in unsigned arithmetic keeps INT_MIN from overflowing. The digits come out last
    // first and are reversed when appended.
    unsigned magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    do {
        digits[n++] = static_cast<char>('0' + magnitude % 10U);
        magnitude /= 10U;
    } while (magnitude != 0U);
    // For example, value -5 with width 3 gives '-', leaving width 2, so one zero of padding:
    // "-05".
    if (value < 0) {
        out.push_back('-');
        --width;
    }
    // A width below the digit count adds no padding, so 12345 with width 2 stays "12345".
    for (int pad = width - n; pad > 0; --pad) {
        out.push_back('0');
    }
    while (n > 0) {
        out.push_back(digits[--n]);
    }
}

// Appends one line and feeds it to the check value when it counts.
class LineWriter {
public:
    explicit LineWriter(std::string& out) : out_(out) {}

    void line(std::string_view text, bool in_crc) {
        out_.append(text);
        if (in_crc) crc_.feed(text);
    }
    uint32_t crc() const { return crc_.value(); }

private:
    std::string& out_;
    IgcCrc crc_;
};

void append_coordinate(std::string& out, int32_t semicircles, int degree_digits, char positive, char negative) {
    // The hemisphere letter carries the sign, so only the magnitude is split. For example, 2950500
    // milliminutes is 2950500/60000 = 49 degrees, then 10500/1000 = 10 minutes and 500
    // thousandths, giving "4910500N".
    const int32_t v = semicircles_to_milliminutes(semicircles);
    const int32_t magnitude = v < 0 ? -v : v;
    append_padded(out, magnitude / 60000, degree_digits);
    append_padded(out, (magnitude % 60000) / 1000, 2);
    append_padded(out, magnitude % 1000, 3);
    out.push_back(v < 0 ? negative : positive);
}

void append_b_record(std::string& out, const TrackPoint& p, bool add_enl) {
    // The time base starts at a midnight and has no leap seconds: the time of
    // day is the remainder of whole days.
    const int second_of_day = static_cast<int>(p.time % 86400U);
    out.push_back('B');
    // For example, 45296 seconds of the day is 12, 34 and 56, written "123456".
    append_padded(out, second_of_day / 3600, 2);
    append_padded(out, second_of_day / 60 % 60, 2);
    append_padded(out, second_of_day % 60, 2);
    append_coordinate(out, p.latitude, 2, 'N', 'S');
    append_coordinate(out, p.longitude, 3, 'E', 'W');
    // A fix read without a height is written as the recorder marked it.
    out.push_back((p.flags & kAltitudeMissing) != 0 ? 'V' : 'A');
    // A negative pressure altitude keeps five places: -12 becomes "-0012".
    append_padded(out, p.pressure_altitude, 5);
    // gps_altitude is kept in tenths, the parser storing metres times 10, so (x + 5) / 10 rounds
    // to whole metres: 12345 gives 1235. Negative heights are written as 0.
    append_padded(out, p.gps_altitude < 0 ? 0 : (p.gps_altitude + 5) / 10, 5);
    if (add_enl) append_padded(out, igc_enl_value(p.depth), 3);
    out.append("\r\n");
}

std::string header(std::string_view label, std::string_view value) {
    std::string s(label);
    s.append(value);
    s.append("\r\n");
    return s;
}

void encode(const IgcEncodeRequest& r, IgcEncoded& out) {
    std::string& text = out.text;
    text.clear();
    // The estimate is 37 bytes per B line (35 characters plus CR LF), or 40 with ENL, plus room
    // for the headers.
    text.reserve(10000 + r.points.size() * (r.add_enl ? 40U : 37U));
    LineWriter w(text);

    std::string a = "AXZT";
    a.append(r.fr_serial);
    a.push_back(' ');
    a.append(r.instrument_description);
    a.append("\r\n");
    w.line(a, true);

    // With no points, the date is that of timestamp 0 of the time base.
    const SystemTime day = date_from_timestamp(r.points.empty() ? 0U : r.points.front().time);
    std::string date = "HFDTE";
    append_padded(date, day.day, 2);
    append_padded(date, day.month, 2);
    append_padded(date, day.year % 100, 2);
    date.append("\r\n");
    w.line(date, true);

    // The H-O lines go in with in_crc false, so they do not enter the value that is signed.
    w.line(header("HOPLTPILOT: ", r.pilot), false);
    w.line(header("HOGTYGLIDERTYPE: ", r.glider_type), false);
    w.line(header("HOGIDGLIDERID: ", r.glider_id), false);
    w.line("HODTM100GPSDATUM: WGS-84\r\n", false);
    w.line(header("HOCIDCOMPETITIONID: ", r.competition_id), false);
    w.line(header("HOCCLCOMPETITION CLASS: ", r.competition_class), false);
    w.line(header("HOSITSite: ", r.site), false);
    if (r.add_enl) w.line("I013638ENL\r\n", true);

    std::string b;
    for (const TrackPoint& p : r.points) {
        b.clear();
        append_b_record(b, p, r.add_enl);
        w.line(b, true);
    }

    std::string version = "LXZT Zentrak version ";
    // kIgcProgramVersion 477 gives "4" and "77", so the line reads "4.77".
    append_padded(version, kIgcProgramVersion / 100, 1);
    version.push_back('.');
    append_padded(version, kIgcProgramVersion % 100, 2);
    version.append("\r\n");
    w.line(version, true);

    const SystemTime& d = r.download_time;
    std::string downloaded = "LXZT Downloaded ";
    // Width 1 writes the year unpadded, with all of its digits.
    append_padded(downloaded, d.year, 1);
    downloaded.push_back('-');
    append_padded(downloaded, d.month, 2);
    downloaded.push_back('-');
    append_padded(downloaded, d.day, 2);
    downloaded.append("  ");
    append_padded(downloaded, d.hour, 2);
    downloaded.push_back(':');
    append_padded(downloaded, d.minute, 2);
    downloaded.push_back(':');
    append_padded(downloaded, d.second, 2);
    downloaded.append("\r\n");
    w.line(downloaded, true);

    out.is_signed = false;
    // The G record needs all three conditions: a sign request, a trusted track and a key.
    if (r.sign && r.trusted && r.key != nullptr) {
        // The check value is read before the G line is written, and that line is passed with
        // in_crc false.
        w.line("G" + igc_sign(w.crc(), *r.key) + "\r\n", false);
        out.is_signed = true;
    }
}

}  // namespace

int igc_enl_value(float depth) {
    // A NaN fails the comparison and so yields 0, like a negative depth.
    if (!(depth >= 0.0F)) return 0;  // negative or not a number
    // For example, depth 10.0 gives 32.8084 + 0.5 = 33.3, truncated to 33.
    const double v = static_cast<double>(depth) * 3.28084 + 0.5;
    if (v >= 1000.0) return 999;
    return static_cast<int>(v);
}

int igc_encode(const IgcEncodeRequest& request, IgcEncoded& out) {
    try {
        encode(request, out);
    } catch (const std::bad_alloc&) {
        // Resetting out leaves no partial text and no stale is_signed flag after a failure.
        out = IgcEncoded{};
        return -1;
    }
    return static_cast<int>(out.text.size());
}

}  // namespace zk
