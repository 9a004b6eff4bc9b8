/*
 * Turns a Top Navigator log into track points. TopNavLogParser takes one line at a time and moves
 * through three states. In Header it skips lines until a valid "@TN" record sets the format and
 * start date. FirstBlock then requires a block record, after which the parser stays InBlock.
 * Position lines collect as slots until the next block record or "@EOF", when flush gives each
 * good slot a time and appends it to positions_. read_tnc_track splits the text into lines, feeds
 * them in order and turns the first error code into a box.
 */
#include "formats/tracks/topnav_log.h"

#include <cmath>
#include <cstdio>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/model/system_time.h"
#include "formats/tracks/track_readers.h"

namespace zk {

namespace {

constexpr std::string_view kFileCaption = "Reading Top Navigator Log File";
// Lines of this length or longer fail with error 1 before reaching the parser; the longest record
// the parser accepts, the header, has 78 characters.
constexpr std::size_t kMaxLine = 100;

// False when the text is shorter than at + n, so callers can then read the run with decimal_at or
// hex_at without further bounds checks.
bool decimal_run(std::string_view s, std::size_t at, std::size_t n) {
    if (s.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
    }
    return true;
}

bool hex_run(std::string_view s, std::size_t at, std::size_t n) {
    if (s.size() < at + n) return false;
    for (std::size_t i = at; i < at + n; ++i) {
        if (hex_digit_value(s[i]) < 0) return false;
    }
    return true;
}

int decimal_at(std::string_view s, std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
}

uint32_t hex_at(std::string_view s, std::size_t at, std::size_t n) {
    uint32_t v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 16 + static_cast<uint32_t>(hex_digit_value(s[i]));
    return v;
}

// Treats the low 24 bits as two's complement: 0xFFFFFF becomes -1 and 0x800000 becomes -8388608.
int32_t signed24(uint32_t v) { return (v & 0x800000U) != 0 ? static_cast<int32_t>(v) - 0x1000000 : static_cast<int32_t>(v); }
// Sign-extends the low 16 bits, so 0xFFF6 gives -10.
int32_t signed16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// "hhmmss" + 4 hexadecimal + a decimal digit + "AC": the block's time of day.
bool parse_block_record(std::string_view line, int& seconds) {
    // The length must be exactly 14, yet only the first 13 characters are checked, and the hex and
    // single-digit fields are validated but never read. For "093015", the seconds come to 9*3600 +
    // 30*60 + 15 = 34215.
    if (line.size() != 14 || !decimal_run(line, 0, 6) || !hex_run(line, 6, 4) || !decimal_run(line, 10, 1) ||
        line.substr(11, 2) != "AC") {
        return false;
    }
    const int h = decimal_at(line, 0, 2);
    const int m = decimal_at(line, 2, 2);
    const int s = decimal_at(line, 4, 2);
    if (h > 23 || m > 59 || s > 59) return false;
    seconds = h * 3600 + m * 60 + s;
    return true;
}

}  // namespace

// Only spaces count: tabs pass unchanged, and a single leading or trailing space is kept, so "a
// b" becomes "a b".
std::string collapse_blank_runs(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

bool parse_topnav_header(std::string_view line, TopNavHeader& header) {
    // Fields sit at fixed columns: the format character at 4, the serial at 5..8, and the year,
    // month and day at 15..20. The other runs are validated but not read, and index 3 is not
    // checked. The day is only held to 1..31, whatever the month.
    if (line.size() != 78 || line.substr(0, 3) != "@TN") return false;
    if (!hex_run(line, 5, 4) || !decimal_run(line, 15, 6) || !decimal_run(line, 21, 8) || !hex_run(line, 29, 2) ||
        !hex_run(line, 42, 28) || !hex_run(line, 72, 6)) {
        return false;
    }
    const int month = decimal_at(line, 17, 2);
    const int day = decimal_at(line, 19, 2);
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    // Only '0' and '2' select formats 0 and 2; any other character gives format 1.
    header.format = line[4] == '0' ? 0 : (line[4] == '2' ? 2 : 1);
    header.serial_number = hex_at(line, 5, 4);
    SystemTime date{};
    date.year = static_cast<uint16_t>(2000 + decimal_at(line, 15, 2));
    date.month = static_cast<uint16_t>(month);
    date.day = static_cast<uint16_t>(day);
    header.start_date = timestamp_from_date(date);
    return true;
}

TopNavLogParser::TopNavLogParser(int32_t utc_offset, bool force_format1)
    : utc_offset_(utc_offset), force_format1_(force_format1) {
    positions_.reserve(100);
}

bool TopNavLogParser::parse_position(std::string_view line, TrackPoint& point) const {
    const int format = header_.format;
    // Format 2 lines have 34 characters with 31 leading hex digits; the other formats have 30
    // characters with 27. The characters after the hex digits are not checked.
    if (line.size() != (format == 2 ? 34U : 30U) || !hex_run(line, 0, 16)) return false;
    if (!hex_run(line, 16, format == 2 ? 15 : 11)) return false;
    const int32_t lat = signed24(hex_at(line, 0, 6));
    const int32_t lon = signed24(hex_at(line, 6, 6));
    if (std::abs(lat) > 540000 || std::abs(lon) > 1080000) return false;
    point = TrackPoint{};
    point.latitude = static_cast<int32_t>(std::lround(lat * 1988.410785185));
    point.longitude = static_cast<int32_t>(std::lround(lon * 1988.410785185));
    // Characters 12..15 hold one signed altitude. Format 1 stores it times 10 as GPS altitude
    // ("FFF6" gives -100), formats 0 and 2 store it as pressure altitude, and format 2 also reads
    // a GPS altitude from 16..19.
    const int32_t first = signed16(hex_at(line, 12, 4));
    if (format == 1) {
        point.gps_altitude = first * 10;
    } else {
        point.pressure_altitude = first;
        if (format == 2) point.gps_altitude = signed16(hex_at(line, 16, 4)) * 10;
    }
    return true;
}

int TopNavLogParser::flush(bool last) {
    // base is the block record's time made absolute, minus the UTC offset (unsigned arithmetic, so
    // a negative offset adds). Good slots before the first bad one get base + i. After a gap,
    // later good slots get base + i - n + 30, so the last slot lands on base + 29. Example: with n
    // = 30, good slots 0..4, a bad slot 5 and a good slot 6, the times are base..base+4 and then
    // base+6.
    const int n = static_cast<int>(slots_.size());
    const uint32_t base = header_.start_date + day_offset_ + static_cast<uint32_t>(block_time_) -
                          static_cast<uint32_t>(utc_offset_);
    auto store = [&](TrackPoint point, uint32_t time) {
        point.time = time;
        point.flags = positions_.empty() ? kSegmentStart : 0;
        positions_.push_back(point);
        if (on_position) on_position(positions_.back());
    };
    bool error_met = false;
    bool aligned = false;
    for (int i = 0; i < n; ++i) {
        const Slot& slot = slots_[static_cast<std::size_t>(i)];
        if (aligned) {
            if (!slot.good) return 11;
            store(slot.point, base + static_cast<uint32_t>(i - n + 30));
        } else if (!error_met) {
            if (slot.good) {
                // Without a gap, a good slot at index 30 or later would pass base + 29.
                if (i > 29) return 13;
                store(slot.point, base + static_cast<uint32_t>(i));
            } else {
                error_met = true;
                ++blocks_with_errors_;
            }
        } else if (slot.good) {
            // The block's positions after the gap are aligned to end at T + 29.
            if (last) return 10;
            // Alignment fails for the "@EOF" block and whenever i - n + 30 would be negative. With
            // n = 40, the first good slot after a gap must be at index 10 or later.
            if (i + 30 < n) return 14;
            aligned = true;
            store(slot.point, base + static_cast<uint32_t>(i - n + 30));
        }
    }
    // Only a block that flushes cleanly is cleared and reported to on_block.
    slots_.clear();
    if (on_block) on_block(positions_.size());
    return 0;
}

TopNavLogParser::Step TopNavLogParser::feed_line(std::string_view line) {
    // Text before a valid header is skipped silently; a header seen later in the file is never
    // looked for again.
    switch (state_) {
    case State::Header: {
        TopNavHeader header;
        if (parse_topnav_header(line, header)) {
            header_ = header;
            if (force_format1_) header_.format = 1;
            day_offset_ = 0;
            state_ = State::FirstBlock;
        }
        return Step::More;
    }
    case State::FirstBlock:
        if (!parse_block_record(line, block_time_)) return fail(1);
        slots_.clear();
        state_ = State::InBlock;
        return Step::More;
    case State::InBlock:
        break;
    }
    if (line == "@EOF") {
        if (const int error = flush(true); error != 0) return fail(error);
        return Step::End;
    }
    int seconds = 0;
    if (parse_block_record(line, seconds)) {
        // Errors from an earlier block are shifted to 20..24, which sets them apart from the final
        // block's 10..14.
        if (const int error = flush(false); error != 0) return fail(error + 10);
        const int64_t previous = static_cast<int64_t>(day_offset_) + block_time_;
        // A time of day earlier than the previous block's is taken as crossing midnight. The new
        // block must then start at least 30 seconds after the old one: 23:59:50 followed by
        // 00:00:25 gives 86425 against 86390 + 30, so it passes, while an equal time fails with 2.
        if (seconds < block_time_) day_offset_ += 86400;
        if (static_cast<int64_t>(day_offset_) + seconds < previous + 30) return fail(2);
        block_time_ = seconds;
        return Step::More;
    }
    // Any other line, including one parse_position rejects, is kept as a bad slot for flush to
    // time around.
    if (slots_.size() >= 40) return fail(3);
    Slot slot;
    slot.good = parse_position(line, slot.point);
    slots_.push_back(slot);
    return Step::More;
}

int read_tnc_track(App& app, std::string_view text, TrackRead& out) {
    out = TrackRead{};
    TopNavLogParser parser(app.settings.number("UtcOffsetForTN"), false);
    int line_number = 0;
    bool ended = false;
    std::size_t from = 0;
    while (from < text.size() && !ended) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(from, end - from);
        from = end + 1;
        ++line_number;
        // Everything from the first CR onward is dropped, not only a trailing one.
        if (const std::size_t cr = line.find('\r'); cr != std::string_view::npos) line = line.substr(0, cr);
        if (line.size() >= kMaxLine) {
            char message[48];
            std::snprintf(message, sizeof message, "Error %d on line %d", 1, line_number);
            error_box(app, message, kFileCaption);
            return 0;
        }
        const std::string collapsed = collapse_blank_runs(line);
        // Only lines that are empty after CR removal are skipped; a line of spaces still reaches
        // the parser as a single space.
        if (collapsed.empty()) continue;
        const TopNavLogParser::Step step = parser.feed_line(collapsed);
        if (step == TopNavLogParser::Step::Error) {
            char message[48];
            std::snprintf(message, sizeof message, "Error %d on block line %d", parser.code(), line_number);
            error_box(app, message, kFileCaption);
            return 0;
        }
        ended = step == TopNavLogParser::Step::End;
    }
    if (!parser.header_seen()) {
        error_box(app, "Missing start record", kFileCaption);
        return 0;
    }
    if (!ended) {
        error_box(app, "Missing end-of-file record", kFileCaption);
        return 0;
    }
    out.points = std::move(parser.positions());
    return static_cast<int>(out.points.size());
}

}  // namespace zk
