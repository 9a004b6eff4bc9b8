/*
 * Writes the KML folder of contest scores. Nothing is written unless the scoring finished and at
 * least one course was found. Each found course becomes a Placemark named by its type and score.
 * Its description is a table of turnpoints lettered from A, followed by an optional closing pair.
 * Its drawing is one LineString for each line that contest_course_lines returns, in the course's
 * colour.
 */
#include "formats/kml/kml_contest_folder.h"

#include <algorithm>
#include <string>

#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "formats/common/text_buffer.h"

namespace zk {

namespace {

std::string coordinate(const ContestPoint& p) {
    // Longitude before latitude, 6 decimals each and no altitude, e.g. "7.123456,46.654321".
    return format_fixed(semicircles_to_degrees(p.longitude), 6) + "," +
           format_fixed(semicircles_to_degrees(p.latitude), 6);
}

void point_row(TextBuffer& out, char letter, const ContestPoint& p) {
    const SystemTime t = date_from_timestamp(p.time);
    // The stored index is zero-based, so the row shows index + 1, right-aligned in six places.
    out.appendf(" %c %6zu  %02d:%02d:%02d  %s  %s\r\n", letter, p.index + 1, t.hour, t.minute, t.second,
                format_dms_text(semicircles_to_centiseconds(p.latitude), CoordAxis::Latitude).c_str(),
                format_dms_text(semicircles_to_centiseconds(p.longitude), CoordAxis::Longitude).c_str());
}

void course_placemark(TextBuffer& out, const ContestCourse& course, ContestColour colour) {
    out.append("      <Placemark>\r\n");
    out.appendf("        <name>%s %.2f</name>\r\n", course.type.c_str(), course.score);
    out.append("        <description><![CDATA[<pre>\r\n");
    out.append(course.type + ": " + contest_course_text(course) + "\r\n\r\n");
    out.append("Pos.       Time      Latitude         Longitude\r\n");
    char letter = 'A';
    for (const ContestPoint& p : course.points) {
        point_row(out, letter++, p);
    }
    if (course.closing) {
        out.append("Closing\r\n");
        // The two closing points get a blank letter so they are not taken for turnpoints.
        point_row(out, ' ', course.closing->first);
        point_row(out, ' ', course.closing->second);
    }
    out.append("</pre>]]></description>\r\n");
    out.append("        <MultiGeometry>\r\n");
    for (const std::vector<ContestPoint>& line : contest_course_lines(course)) {
        out.append("          <LineString>\r\n            <tessellate>1</tessellate>\r\n            <coordinates>");
        for (const ContestPoint& p : line) {
            out.append(coordinate(p) + " ");
        }
        out.append("</coordinates>\r\n          </LineString>\r\n");
    }
    out.append("        </MultiGeometry>\r\n");
    // KML colours are alpha, blue, green, red.
    out.appendf("        <Style><LineStyle><color>FF%02X%02X%02X</color><width>2</width></LineStyle></Style>\r\n",
                colour.blue, colour.green, colour.red);
    out.append("      </Placemark>\r\n");
}

}  // namespace

void kml_contest_folder(TextBuffer& out, const ContestScores& scores) {
    const bool any = std::any_of(scores.courses.begin(), scores.courses.end(),
                                 [](const ContestCourse& c) { return c.found; });
    // The folder, its heading included, is left out entirely when scoring is incomplete or no
    // course was found.
    if (!scores.complete || !any) return;
    out.append("\r\n    <Folder>\r\n");
    out.appendf("      <name>Contest scores (%s)</name>\r\n", contest_rules_name(scores.rules));
    for (std::size_t i = 0; i < scores.courses.size(); ++i) {
        if (scores.courses[i].found) {
            // The colour comes from the course's position among all courses, found or not, so each
            // course keeps the same colour when earlier ones are missing.
            course_placemark(out, scores.courses[i], contest_course_colour(i));
        }
    }
    out.append("    </Folder>\r\n");
}

}  // namespace zk
