/*
 * Writes the selected positions as a Google Earth gx:Track. The fixed head holds two styles, and
 * the icon link is filled in where the head has empty entries. Every time is written, then every
 * coordinate in the same order, so the nth time belongs to the nth coordinate. The save command
 * needs at least two selected positions. It builds the whole text before asking for a file, so a
 * memory failure ends the command before any dialog. Then it settles the name and the replacement
 * question and writes the file atomically through the given file operations.
 */
#include "formats/kml/kml_animation.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "analysis/filters/selection.h"
#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/text_buffer.h"
#include "formats/kml/kml_file_name.h"
#include "formats/kml/kml_folder.h"

namespace zk {

namespace {

constexpr const char* kCaption = "Save track animation file";

// The viewer's directional track icon.
constexpr const char* kTrackIcon = "http://earth.google.com/images/kml-icons/track-directional/track-0.png";

// Each nullptr entry marks the place of the icon href line. There are two, one for the normal
// style and one for the highlight style.
constexpr const char* kHead[] = {
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
    "<kml xmlns=\"http://www.opengis.net/kml/2.2\" xmlns:gx=\"http://www.google.com/kml/ext/2.2\" "
    "xmlns:kml=\"http://www.opengis.net/kml/2.2\" xmlns:atom=\"http://www.w3.org/2005/Atom\">",
    "<Document>",
    "  <name>Track</name>",
    "  <Style id=\"multiTrack_n\">",
    "    <IconStyle>",
    "      <Icon>",
    nullptr,  // icon reference
    "      </Icon>",
    "    </IconStyle>",
    "    <LineStyle>",
    "      <color>99ffac59</color>",
    "      <width>6</width>",
    "    </LineStyle>",
    "  </Style>",
    "  <StyleMap id=\"multiTrack\">",
    "    <Pair>",
    "      <key>normal</key>",
    "      <styleUrl>#multiTrack_n</styleUrl>",
    "    </Pair>",
    "    <Pair>",
    "      <key>highlight</key>",
    "      <styleUrl>#multiTrack_h</styleUrl>",
    "    </Pair>",
    "  </StyleMap>",
    "  <Style id=\"multiTrack_h\">",
    "    <IconStyle>",
    "      <scale>1.2</scale>",
    "      <Icon>",
    nullptr,  // icon reference
    "      </Icon>",
    "    </IconStyle>",
    "    <LineStyle>",
    "      <color>99ffac59</color>",
    "      <width>8</width>",
    "    </LineStyle>",
    "  </Style>",
    "  <Placemark>",
    "    <name>Pilot</name>",
    "    <styleUrl>#multiTrack</styleUrl>",
    "    <gx:balloonVisibility>1</gx:balloonVisibility>",
    "    <gx:Track>",
    "      <altitudeMode>absolute</altitudeMode>",
};

}  // namespace

int animation_kml_text(std::span<const TrackPoint> points, bool utc, std::string& text) {
    TextBuffer out;
    for (const char* line : kHead) {
        if (line == nullptr) {
            // The href is indented to sit inside the <Icon> element, like the head lines around
            // it.
            out.appendf("        <href>%s</href>\r\n", kTrackIcon);
        } else {
            out.append(line);
            out.append("\r\n");
        }
    }
    for (const TrackPoint& p : points) {
        const SystemTime t = date_from_timestamp(p.time);
        // Without utc the times carry no zone suffix at all, not a local offset.
        out.appendf("      <when>%d-%02d-%02dT%02d:%02d:%02d%s</when>\r\n", t.year, t.month, t.day, t.hour, t.minute,
                    t.second, utc ? "Z" : "");
    }
    for (const TrackPoint& p : points) {
        // Longitude comes before latitude, each to 6 decimals. The altitude is gps_altitude
        // divided by 10 with integer truncation, e.g. 12345 gives 1234 and -15 gives -1.
        out.appendf("      <gx:coord>%s %s %d</gx:coord>\r\n", format_fixed(semicircles_to_degrees(p.longitude), 6).c_str(),
                    format_fixed(semicircles_to_degrees(p.latitude), 6).c_str(), p.gps_altitude / 10);
    }
    out.append("    </gx:Track>\r\n  </Placemark>\r\n</Document>\r\n</kml>\r\n");
    // The buffer's failure flag is checked once here and covers every append above.
    if (out.failed()) {
        return -1;
    }
    // The output string is set only on success, so a failure leaves it unchanged.
    text = out.take();
    return 0;
}

int save_animation_kml(App& app, const FileOps& ops) {
    if (command_guard(app, kCaption, kViewTrackLog) != 0 || app.track.empty()) {
        return -1;
    }
    std::vector<TrackPoint> points;
    // A negative count means the copy could not allocate.
    const int copied = copy_selected_positions(app, points);
    if (copied < 0) {
        system_error_box(app, "Track log memory allocation", ENOMEM);
        return -1;
    }
    // Covers both an empty selection and a single position, since a track needs two points.
    if (copied < 2) {
        error_box(app, "Less than 2 positions selected", kCaption);
        return -1;
    }
    std::string text;
    if (animation_kml_text(points, app.track.utc_times != 0, text) != 0) {
        error_box(app, "Memory allocation error", kCaption);
        return -1;
    }

    FileRequest request;
    request.title = "Save kml animation track";
    request.type_name = "GoogleEarth files";
    request.extension = ".kml";
    request.folder = app.settings.text("TrackLogDir");
    request.file_name = kml_proposed_name(points.front().time);
    const std::optional<std::string> chosen = app.ui->choose_save_file(request);
    if (!chosen || chosen->empty()) {
        return -1;
    }
    // The length is checked on the path after the extension has been added.
    const std::string path = with_kml_extension(*chosen);
    if (path.size() > kMaxKmlPath) {
        error_box(app, "Too long file name", kCaption);
        return -1;
    }
    struct stat st{};
    ReplaceMode mode = ReplaceMode::CreateNew;
    // Anything at the path counts as existing. Only a Yes answer switches to replacing; any other
    // answer stops the command.
    if (::stat(path.c_str(), &st) == 0) {
        if (yes_no_box(app, "File already exists, delete ?", kCaption) != kBoxYes) {
            return -1;
        }
        mode = ReplaceMode::Replace;
    }
    const FileResult result = write_file_atomically(path, text, mode, ops);
    if (!result.ok()) {
        // A Create failure gets a plain message; failures at later stages show the system error
        // code.
        if (result.stage == FileStage::Create) {
            error_box(app, "Could not create file", kCaption);
        } else {
            system_error_box(app, "File write error", result.error);
        }
        return -1;
    }
    // Only a successful write reaches the status line.
    app.ui->set_status(path + " written");
    return 0;
}

}  // namespace zk
