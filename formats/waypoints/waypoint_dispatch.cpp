// Recognising a waypoint file by its content.
#include "core/geodesy/time_base.h"
#include "core/app/boxes.h"
#include "formats/common/xml_text.h"
#include "formats/tracks/file_text.h"
#include "formats/waypoints/waypoint_readers.h"

namespace zk {

namespace {

// The prefix tests run in this order and only the first match is read. Text with none of the
// prefixes is tried as XML. If its first tag is not an opening or empty tag, it goes to CompeGPS
// and then, when that gives 0, to WinPilot.
int read_with(WaypointReadContext& context, std::string_view text, std::vector<Waypoint>& out) {
    App& app = context.app;
    out.clear();
    int result = 0;
    if (starts_with_text(text, "OziExplorer Waypoint File")) {
        result = read_ozi_waypoints(context, text, out);
    } else if (starts_with_text(text, "$FormatGEO")) {
        result = read_geo_waypoints(context, text, out);
    } else if (starts_with_text(text, "$FormatUTM")) {
        result = read_utm_waypoints(context, text, out);
    } else if (starts_with_text(text, "Title") || starts_with_text(text, "name")) {
        result = read_cup_waypoints(context, text, out);
    } else if (starts_with_text(text, "MsRcd")) {
        result = read_mps_waypoints(context, text, out);
    } else {
        std::size_t cursor = 0;
        XmlTag tag;
        const int kind = xml_next_tag(text, cursor, tag);
        if (kind != kXmlTagOpen && kind != kXmlTagEmpty) {
            result = read_compegps_waypoints(context, text, out);
            if (result == 0) result = read_winpilot_waypoints(context, text, out);
        } else if (!tag.before.empty() && tag.before != "\xEF\xBB\xBF") {
            result = -2;
        } else if (tag.name != "?xml") {
            result = -3;
        } else {
            XmlTag second;
            const int next = xml_next_tag(text, cursor, second);
            if (next != kXmlTagOpen && next != kXmlTagEmpty) {
                result = -4;
            } else if (second.name == "gpx") {
                result = read_gpx_waypoints(context, text, out);
            } else if (second.name == "kml") {
                result = read_kml_waypoints(context, text, out);
            }
        }
    }
    // A file that is no waypoint file at all is said so as well.
    if (result == 0 || result < -1) error_box(app, "No waypoints found", "Decoding waypoint file");
    // Every failure leaves out empty, whatever a reader may have left in it.
    if (result <= 0) out.clear();
    return result;
}

}  // namespace

int read_waypoint_text(App& app, std::string_view text, bool interactive, std::vector<Waypoint>& out) {
    // Interactive only as the caller asks, and strict. The time of day is taken once, so every
    // waypoint without a time of its own gets the same one.
    WaypointReadContext context{app, interactive, false, false, 0, timestamp_from_date(system_time_now())};
    return read_with(context, text, out);
}

int read_waypoint_text_lenient(App& app, std::string_view text, std::vector<Waypoint>& out, int& ids_changed) {
    WaypointReadContext context{app, false, false, true, 0, timestamp_from_date(system_time_now())};
    const int result = read_with(context, text, out);
    // Identifier changes are reported only for a read that found waypoints; otherwise the count is
    // 0.
    ids_changed = result > 0 ? context.ids_changed : 0;
    return result;
}

}  // namespace zk
