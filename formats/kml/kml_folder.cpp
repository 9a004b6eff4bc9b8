/*
 * Writes one "Trip" folder of a logbook into a TextBuffer. It holds a statistics description, one
 * placemark per distance course, the optional contest folder, and the track placemark with time
 * offsets, optional pressure altitudes and coordinates. Helper functions turn the analysis results
 * into Course values, and FolderWriter turns each Course into a placemark while clamping point
 * indices. The hash is fed, in writing order, the exact texts that rebuild the positions. When
 * signing, a run of zeros is written first and later overwritten with the digest. Most append
 * failures are not checked one by one; they show in out.failed() and are reported once at the end.
 */
#include "formats/kml/kml_folder.h"

#include <string>
#include <vector>

#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "formats/common/text_buffer.h"
#include "formats/common/xml_text.h"
#include "formats/kml/kml_contest_folder.h"
#include "formats/kml/kml_hash.h"

namespace zk {

namespace {

// A version number of 312 is written as "3.12".
constexpr int kVersionMajor = kKmlProgramVersion / 100;
constexpr int kVersionMinor = kKmlProgramVersion % 100;
constexpr std::size_t kInstrumentRoom = 79;
// Reserves the room in the hash attribute that the digest overwrites once all items are hashed.
constexpr const char* kHashPlaceholder = "0000000000000000000000000000000000000000";

// Rounds decimetres to metres: 14 gives 1 and 15 gives 2. Because C++ division truncates toward
// zero, -15 gives -1.
int32_t metres_of(int32_t gps_altitude_dm) { return (gps_altitude_dm + 5) / 10; }

// Appends the UTF-8 description with '<' and '>' escaped; false when the text
// is not valid UTF-8. Writing stops at a NUL byte.
bool append_description(TextBuffer& out, std::string_view text, bool& memory_failed) {
    // Escaped text is built apart from out, so a description that is not valid UTF-8 leaves
    // nothing of itself in out.
    std::string escaped;
    std::size_t i = 0;
    while (i < text.size() && text[i] != '\0') {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 1;
        uint32_t code = lead;
        if (lead >= 0x80) {
            // Lead bytes 0x80 to 0xC1 and 0xF5 and above are refused outright; this covers stray
            // continuation bytes and overlong two-byte forms.
            if (lead >= 0xC2 && lead <= 0xDF) {
                length = 2, code = lead & 0x1F;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                length = 3, code = lead & 0x0F;
            } else if (lead >= 0xF0 && lead <= 0xF4) {
                length = 4, code = lead & 0x07;
            } else {
                return false;
            }
            // A sequence cut off by the end of the text is refused.
            if (i + length > text.size()) return false;
            for (std::size_t k = 1; k < length; ++k) {
                const auto c = static_cast<unsigned char>(text[i + k]);
                if ((c & 0xC0) != 0x80) return false;
                code = (code << 6) | (c & 0x3F);
            }
            // Refuses overlong forms such as E0 80 80, which decodes to 0. It also refuses
            // surrogates and values above 0x10FFFF.
            const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
            if (overlong || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        }
        // Only '<' and '>' are escaped; the text goes inside a CDATA section.
        if (text[i] == '<') {
            escaped += "&lt;";
        } else if (text[i] == '>') {
            escaped += "&gt;";
        } else {
            escaped.append(text.substr(i, length));
        }
        i += length;
    }
    // A memory failure still returns true, so the folder carries on; the failure is reported at
    // the end.
    memory_failed = out.append(escaped) != 0;
    return true;
}

// The instrument text as written: cut to 79 bytes (not inside a UTF-8
// character) and with its blanks collapsed.
std::string instrument_text(std::optional<std::string_view> instrument) {
    // An absent instrument is written as "unknown".
    std::string text(instrument ? *instrument : std::string_view("unknown"));
    if (text.size() > kInstrumentRoom) {
        std::size_t cut = kInstrumentRoom;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        text.resize(cut);
    }
    collapse_blanks(text);
    return text;
}

std::string date_time_text(uint32_t time, bool utc) {
    const SystemTime t = date_from_timestamp(time);
    char text[64];
    // The "Z" suffix is added only for UTC times.
    std::snprintf(text, sizeof text, "%d-%02d-%02dT%02d:%02d:%02d%s", t.year, t.month, t.day, t.hour, t.minute,
                  t.second, utc ? "Z" : "");
    return text;
}

// index is a zero-based point index. distance_m is the leg ending at that point, in metres.
struct CourseRow {
    int32_t index = 0;
    double distance_m = -1.0;  // below 0: no distance column
};

// Each row becomes one lettered table line. Each entry of lines is a polyline of point indices.
// colour uses KML's aabbggrr order, so "FFFF0000" is opaque blue.
struct Course {
    const char* type;
    const char* name;
    std::string heading;
    std::vector<CourseRow> rows;
    double sum_m = -1.0;                        // below 0: no sum row
    std::vector<std::vector<int32_t>> lines;    // one line string, or two in a multi-geometry
    const char* colour = "FFFF0000";
};

class FolderWriter {
public:
    // Keeps references to the buffer and the points, so both must outlive the writer.
    FolderWriter(TextBuffer& out, std::span<const TrackPoint> points) : out_(out), points_(points) {}

    // Append results are ignored here; any failure shows up in out_.failed() at the end of the
    // folder.
    void line(const char* text) { out_.append(text); }
    template <typename... Args>
    void linef(const char* format, Args... args) {
        out_.appendf(format, args...);
    }

    // Clamps out-of-range indices: -3 gives the first point, and 1000 on 500 points gives index
    // 499. points_ must not be empty.
    const TrackPoint& at(int32_t index) const {
        if (index < 0) index = 0;
        if (index >= static_cast<int32_t>(points_.size())) index = static_cast<int32_t>(points_.size()) - 1;
        return points_[static_cast<std::size_t>(index)];
    }

    // KML order: longitude, latitude, altitude in metres, with six decimals for the angles.
    std::string coordinate(const TrackPoint& p) const {
        return format_fixed(semicircles_to_degrees(p.longitude), 6) + "," +
               format_fixed(semicircles_to_degrees(p.latitude), 6) + "," + std::to_string(metres_of(p.gps_altitude));
    }

    void course(const Course& c) {
        line("\r\n    <Placemark>\r\n");
        linef("      <Metadata src=\"Zentrak\" v=\"%d.%02d\" type=\"%s\">\r\n", kVersionMajor, kVersionMinor, c.type);
        std::string indices;
        for (const CourseRow& row : c.rows) {
            if (!indices.empty()) indices += ' ';
            indices += std::to_string(row.index);
        }
        // track_idx lists the zero-based indices; the table below shows them plus one.
        linef("        <FsInfo track_idx=\"%s\" />\r\n", indices.c_str());
        line("      </Metadata>\r\n");
        linef("      <name>%s</name>\r\n", c.name);
        line("      <description>\r\n");
        line("        <![CDATA[\r\n<pre>\r\n");
        linef("%s\r\n\r\n", c.heading.c_str());
        line("Pos.      Time      Latitude         Longitude         Distance\r\n");
        char letter = 'A';
        for (const CourseRow& row : c.rows) {
            const TrackPoint& p = at(row.index);
            const SystemTime t = date_from_timestamp(p.time);
            const std::string latitude =
                format_dms_text(semicircles_to_centiseconds(p.latitude), CoordAxis::Latitude);
            const std::string longitude =
                format_dms_text(semicircles_to_centiseconds(p.longitude), CoordAxis::Longitude);
            // Rows with no leg distance, such as each course's first point, leave the Distance
            // column empty.
            if (row.distance_m < 0.0) {
                linef(" %c %5d  %02d:%02d:%02d  %s  %s\r\n", letter, row.index + 1, t.hour, t.minute, t.second,
                      latitude.c_str(), longitude.c_str());
            } else {
                linef(" %c %5d  %02d:%02d:%02d  %s  %s  %s\r\n", letter, row.index + 1, t.hour, t.minute, t.second,
                      latitude.c_str(), longitude.c_str(), format_fixed(row.distance_m * 0.001, 2).c_str());
            }
            ++letter;
        }
        if (c.sum_m >= 0.0) {
            linef("                                                  Sum  %s\r\n",
                  format_fixed(c.sum_m * 0.001, 2).c_str());
        }
        line("</pre>]]>\r\n");
        line("      </description>\r\n");
        // A course with one polyline is written as a LineString; with several, as a MultiGeometry.
        if (c.lines.size() == 1) {
            line("      <LineString>\r\n");
            line("        <tessellate>1</tessellate>\r\n");
            line("        <coordinates>\r\n");
            for (const int32_t index : c.lines[0]) {
                linef("          %s\r\n", coordinate(at(index)).c_str());
            }
            line("        </coordinates>\r\n");
            line("      </LineString>\r\n");
        } else {
            line("      <MultiGeometry>\r\n");
            for (const std::vector<int32_t>& part : c.lines) {
                line("        <LineString>\r\n");
                line("          <tessellate>1</tessellate>\r\n");
                line("          <coordinates>\r\n");
                for (const int32_t index : part) {
                    linef("            %s\r\n", coordinate(at(index)).c_str());
                }
                line("          </coordinates>\r\n");
                line("        </LineString>\r\n");
            }
            line("      </MultiGeometry>\r\n");
        }
        line("      <Style>\r\n");
        line("        <LineStyle>\r\n");
        linef("          <color>%s</color>\r\n", c.colour);
        line("        </LineStyle>\r\n");
        line("      </Style>\r\n");
        line("    </Placemark>\r\n");
    }

private:
    TextBuffer& out_;
    std::span<const TrackPoint> points_;
};

// Row i takes points[i] and, from i = 1 on, the leg legs[i-1] that ends there. With 3 points the
// rows are (p0, none), (p1, legs[0]) and (p2, legs[1]), and a single line joins them in order.
Course free_course(const FreeCourse& f, int point_count, const char* type, const char* name, const char* heading) {
    Course c{type, name, heading, {}, f.total, {}, "FFFF0000"};
    c.lines.resize(1);
    for (int i = 0; i < point_count; ++i) {
        c.rows.push_back({f.points[static_cast<std::size_t>(i)], i == 0 ? -1.0 : f.legs[static_cast<std::size_t>(i - 1)]});
        c.lines[0].push_back(f.points[static_cast<std::size_t>(i)]);
    }
    return c;
}

// text must hold exactly one %d; "Flat triangle (max allowable gap %d)" with 500 gives "... gap
// 500)".
std::string gap_heading(const char* text, uint32_t gap_m) {
    char heading[96];
    std::snprintf(heading, sizeof heading, text, static_cast<int>(gap_m));
    return heading;
}

// Rows are start, the three turns and finish, and the finish row shows the gap. One line closes
// the triangle through the turns, and a second joins start and finish, so the course becomes a
// MultiGeometry.
Course triangle_course(const Triangle& t, const char* type, const char* name, const char* heading, uint32_t gap_m) {
    Course c{type, name, gap_heading(heading, gap_m), {}, t.distance, {}, "FFFF0000"};
    c.rows = {{t.start, -1.0}, {t.turns[0], t.legs[0]}, {t.turns[1], t.legs[1]}, {t.turns[2], t.legs[2]},
              {t.finish, t.gap}};
    c.lines = {{t.turns[0], t.turns[1], t.turns[2], t.turns[0]}, {t.start, t.finish}};
    return c;
}

}  // namespace

int kml_track_folder(TextBuffer& out, KmlFolderInput& input, std::string_view description,
                     std::optional<std::string_view> instrument, std::string_view key_constant) {
    const std::span<TrackPoint> points = input.points;
    // With no points nothing is written; only the buffer state decides between 0 and
    // kFolderNoMemory.
    if (points.empty()) {
        return out.append({}) == 0 ? 0 : kFolderNoMemory;
    }
    bool utc = input.utc;
    bool bad_time = false;
    bool three_d = false;
    for (const TrackPoint& p : points) {
        // A single point with one of these three time values makes the whole track use times 0, 5,
        // 10 and so on, without a UTC mark. The times are rewritten in the caller's points through
        // the span.
        bad_time = bad_time || p.time == 0 || p.time == 0x7FFFFFFFU || p.time == 0xFFFFFFFFU;
        // Any nonzero GPS altitude makes the track absolute; otherwise it is clamped to the
        // ground.
        three_d = three_d || p.gps_altitude != 0;
    }
    if (bad_time) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            points[i].time = static_cast<uint32_t>(5 * i);
        }
        utc = false;
    }

    FolderWriter w(out, points);
    w.line("  <Folder>\r\n");
    w.linef("    <Metadata src=\"Zentrak\" v=\"%d.%02d\" type=\"trip\"/>\r\n", kVersionMajor, kVersionMinor);
    w.line("    <open>1</open>\r\n");
    w.line("    <name>Trip</name>\r\n");
    w.line("    <description><![CDATA[");
    bool description_memory = false;
    // On invalid UTF-8 the opening lines already appended stay in out.
    if (!append_description(out, description, description_memory)) {
        return kFolderBadDescription;
    }
    w.line("\r\n<pre>\r\n");
    w.line("Flight statistics\r\n");
    const SystemTime start = date_from_timestamp(input.start_time);
    const SystemTime finish = date_from_timestamp(input.finish_time);
    w.linef("Date                 %4d-%02d-%02d\r\n", start.year, start.month, start.day);
    w.linef("Start/finish         %02d:%02d:%02d - %02d:%02d:%02d\r\n", start.hour, start.minute, start.second,
            finish.hour, finish.minute, finish.second);
    // 3725 seconds is written as "1 : 02 : 05".
    w.linef("Duration             %d : %02d : %02d\r\n", static_cast<int>(input.duration / 3600),
            static_cast<int>(input.duration / 60 % 60), static_cast<int>(input.duration % 60));
    w.linef("Max./min. height     %d / %d m\r\n", input.max_altitude, input.min_altitude);
    w.linef("Max. mean/top speed  %d km/h / %d km/h\r\n", static_cast<int>(input.best_mean_speed + 0.5),
            static_cast<int>(input.top_speed + 0.5));
    w.linef("Max/min climb rate   %s / %s m/s over 60s\r\n", format_fixed(input.highest_climb, 2).c_str(),
            format_fixed(input.lowest_climb, 2).c_str());
    w.linef("Total distance       %s km\r\n", format_fixed(input.total_distance * 0.001, 2).c_str());
    w.line("</pre>]]>\r\n");
    w.line("    </description>\r\n");

    const DistanceResults& d = input.distances;
    w.course(free_course(d.five_points, 5, "distance_5_point", "Distance over 5 points",
                         "Greatest distance using 5 points"));
    w.course(free_course(d.four_points, 4, "distance_4_point", "Distance over 4 points",
                         "Greatest distance using 4 points"));
    w.course(free_course(d.three_points, 3, "distance_3_point", "Distance over 3 points",
                         "Greatest distance using 3 points"));
    // Open distance has two points, so its second row shows the total as its leg; it has no sum
    // row and is drawn red instead of blue.
    Course open = free_course(d.two_points, 2, "distance_open", "Open distance", "Greatest distance between any 2 points");
    open.rows[1].distance_m = d.two_points.total;
    open.sum_m = -1.0;
    open.colour = "FF0000FF";
    w.course(open);
    // A distance of exactly 0 marks a course that was not computed; an XML comment is written in
    // its place.
    if (d.out_and_return.distance == 0.0) {
        w.line("\r\n    <!--Out-and-return not computed-->\r\n");
    } else {
        const OutAndReturn& o = d.out_and_return;
        Course c{"distance_out_and_return", "Out-and-return distance",
                 gap_heading("Out-and-return distance (max allowable gap %d)", input.gap_m),
                 {{o.start, -1.0}, {o.turn, o.out_leg}, {o.finish, o.gap}},
                 o.distance,
                 {{o.finish, o.start, o.turn}},
                 "FFFF0000"};
        w.course(c);
    }
    if (d.flat_triangle.distance == 0.0) {
        w.line("\r\n    <!--Flat triangle not computed-->\r\n");
    } else {
        w.course(triangle_course(d.flat_triangle, "distance_flat_triangle", "Flat triangle",
                                 "Flat triangle (max allowable gap %d)", input.gap_m));
    }
    if (d.fai_triangle.distance == 0.0) {
        w.line("\r\n    <!--FAI triangle not computed-->\r\n");
    } else {
        w.course(triangle_course(d.fai_triangle, "distance_fai_triangle", "FAI triangle",
                                 "FAI triangle (max allowable gap %d)", input.gap_m));
    }
    if (input.contest != nullptr) {
        // The contest folder is nested in this folder, ahead of the track placemark.
        kml_contest_folder(out, *input.contest);
    }

    // The track placemark; the hash covers the texts that rebuild the positions.
    KmlHash hash;
    // The hash starts from the key constant and then takes the texts in the same order as they are
    // written.
    hash.begin(key_constant);
    w.line("\r\n    <Placemark>\r\n");
    w.linef("      <Metadata src=\"Zentrak\" v=\"%d.%02d\" type=\"track\">\r\n", kVersionMajor, kVersionMinor);
    w.line("        <FsInfo");
    w.line(" time_of_first_point=\"");
    const std::string first_time = date_time_text(points[0].time, utc);
    hash.add(first_time);
    out.append(first_time);
    w.line("\"");
    // Ids are written only when present and at least one is non-negative; civl comes before comp.
    if (input.ids_present && (input.civl_id >= 0 || input.comp_id >= 0)) {
        w.line("\r\n                ");
        if (input.civl_id >= 0) {
            w.linef("civl_pilot_id=\"%d\"", input.civl_id);
            if (input.comp_id >= 0) {
                w.linef(" comp_pilot_id=\"%d\"", input.comp_id);
            }
        } else {
            w.linef("comp_pilot_id=\"%d\"", input.comp_id);
        }
    }
    const std::string instrument_value = instrument_text(instrument);
    // The hash takes the collapsed text as it is, while the file takes its escaped form.
    if (!instrument_value.empty()) {
        w.line("\r\n                instrument=\"");
        hash.add(instrument_value);
        out.append(xml_escape_attribute(instrument_value));
        w.line("\"");
    }
    if (input.download_time != -1) {
        w.line("\r\n                downloaded=\"");
        const std::string downloaded = date_time_text(static_cast<uint32_t>(input.download_time), true);
        hash.add(downloaded);
        out.append(downloaded);
        w.line("\"");
    }
    std::size_t hash_offset = 0;
    if (input.sign) {
        w.line("\r\n                hash=\"");
        // Remembers where the placeholder starts so the digest can be written over it later.
        hash_offset = out.length();
        w.linef("%s\"", kHashPlaceholder);
    }
    w.line(">\r\n");

    const std::size_t count = points.size();
    // Items "%d " ("%d" for the last), each hashed, with a line end after every
    // per_line-th item and after the last.
    const auto items = [&](auto text_of, std::size_t per_line) {
        // With per_line 25, 53 points give lines of 25, 25 and 3 items. With 50 points the breaks
        // fall after items 25 and 50, and no extra break is added.
        for (std::size_t i = 0; i < count; ++i) {
            std::string item = text_of(points[i]);
            if (i + 1 < count) item += ' ';
            hash.add(item);
            out.append(item);
            if ((i + 1) % per_line == 0) out.append("\r\n");
        }
        if (count % per_line != 0) out.append("\r\n");
    };
    const uint32_t first = points[0].time;
    w.line("          <SecondsFromTimeOfFirstPoint>\r\n");
    // The unsigned difference cast to int32_t lets a time before the first point come out
    // negative: 995 against 1000 gives -5.
    items([first](const TrackPoint& p) { return std::to_string(static_cast<int32_t>(p.time - first)); }, 25);
    w.line("          </SecondsFromTimeOfFirstPoint>\r\n");
    if (input.pressure_altitude) {
        w.line("          <PressureAltitude>\r\n");
        items([](const TrackPoint& p) { return std::to_string(p.pressure_altitude); }, 25);
        w.line("          </PressureAltitude>\r\n");
    }
    w.line("        </FsInfo>\r\n");
    w.line("      </Metadata>\r\n");
    w.line("      <name>Tracklog</name>\r\n");
    w.line("      <LineString>\r\n");
    w.line(three_d ? "        <altitudeMode>absolute</altitudeMode>\r\n"
                   : "        <altitudeMode>clampedToGround</altitudeMode>\r\n");
    w.line("        <coordinates>\r\n");
    // Coordinates are written five per line and hashed like the other items.
    items([&w](const TrackPoint& p) { return w.coordinate(p); }, 5);
    w.line("        </coordinates>\r\n");
    const std::string digest = hash.end();
    // If the digest is not the expected length, the placeholder zeros stay in the file.
    if (input.sign && digest.size() == kKmlHashLength) {
        out.overwrite(hash_offset, digest);
    }
    w.line("      </LineString>\r\n");
    w.line("    </Placemark>\r\n");
    w.line("  </Folder>\r\n");
    // A failure in the buffer or in the description append gives kFolderNoMemory; the text written
    // so far stays in out.
    return out.failed() || description_memory ? kFolderNoMemory : 0;
}

}  // namespace zk
