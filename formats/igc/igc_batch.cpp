/*
 * Saves a batch-job track as one IGC file. The target is first date-expanded, then resolved either
 * to the first usable numbered name in a folder or to the given file, with a confirm box unless
 * the job is hidden or has overwrite set. The bytes are either the raw IGC buffer or a freshly
 * encoded, signed file, written through igc_write_file with the resolved replace flag. Every
 * failure is reported in a box and mapped to one of the kIgcBatch results.
 */
#include "formats/igc/igc_batch.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#include "core/geodesy/time_base.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_file_write.h"
#include "formats/igc/igc_key.h"

namespace zk {

namespace {

constexpr const char* kCaption = "Save IGC log";
constexpr std::size_t kMaxPath = 260;
constexpr int kMaxFlightNumber = 35;

// Every "$date" replaced by the flight's date as yyyymmdd, kept within 260 characters.
std::string with_date(const std::string& target, const SystemTime& date) {
    char stamp[16];
    // A four-digit year followed by a two-digit month and day, so each "$date" becomes eight
    // characters.
    std::snprintf(stamp, sizeof stamp, "%d%02d%02d", date.year, date.month, date.day);
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = target.find("$date"); at != std::string::npos; at = target.find("$date", from)) {
        out.append(target, from, at - from);
        out.append(stamp);
        // Skips the five characters of "$date"; the search goes on in target, not in out, so
        // inserted text is never scanned again.
        from = at + 5;
    }
    out.append(target, from, std::string::npos);
    // Anything past kMaxPath characters is cut off.
    if (out.size() > kMaxPath) out.resize(kMaxPath);
    return out;
}

std::string folder_file_name(const SystemTime& date, bool raw, const std::string& logger_id, int flight) {
    char name[80];
    // Raw files get "xxx" and generated ones "xzt" between the date and the logger identifier;
    // flight is printed with two digits, so the names for 1 to 35 all have the same length.
    std::snprintf(name, sizeof name, raw ? "%d-%02d-%02d-xxx-%s-%02d.igc" : "%d-%02d-%02d-xzt-%s-%02d.igc",
                  date.year, date.month, date.day, logger_id.c_str(), flight);
    return name;
}

}  // namespace

int igc_batch_save(App& app, const IgcBatchSave& request, std::span<const TrackPoint> points) {
    const RawIgcBuffer& raw = app.track.raw_igc;
    if (request.raw && raw.empty()) {
        error_box(app, "No log stored", kCaption);
        return kIgcBatchFailed;
    }
    if (!request.raw && points.empty()) {
        error_box(app, "No positions", "Download track log");
        return kIgcBatchFailed;
    }
    // The date comes from the raw buffer's start time or from the first position's time, both
    // checked to be non-empty above.
    const SystemTime date = date_from_timestamp(request.raw ? raw.start_time : points.front().time);
    std::string target = with_date(request.target, date);

    std::string path;
    bool replace = request.overwrite;
    // Only the last character decides folder mode; it is normalised to '/' before names are
    // appended.
    const bool folder = !target.empty() && (target.back() == '/' || target.back() == '\\');
    if (folder) {
        target.back() = '/';
        const std::string logger_id = request.raw ? raw.logger_id : std::string("000");
        // With overwrite, flight 01 is always taken; without it, the first number whose file does
        // not exist.
        for (int flight = 1; flight <= kMaxFlightNumber && path.empty(); ++flight) {
            const std::string candidate = target + folder_file_name(date, request.raw, logger_id, flight);
            // A candidate of kMaxPath characters or more ends the save, since every other number
            // gives a name of the same length.
            if (candidate.size() >= kMaxPath) {
                error_box(app, "Too long file name", kCaption);
                return kIgcBatchFailed;
            }
            if (request.overwrite || !igc_file_exists(candidate)) path = candidate;
        }
        // All 35 names are taken: reported as kIgcBatchOpenFailed, so the caller shows the window.
        if (path.empty()) {
            error_box(app, "No free flight number available", kCaption);
            return kIgcBatchOpenFailed;
        }
    } else {
        if (target.size() >= kMaxPath) {
            error_box(app, "Too long file name", kCaption);
            return kIgcBatchFailed;
        }
        path = target;
        if (!request.overwrite && igc_file_exists(path)) {
            if (request.hidden) {
                // Nobody can be asked: the caller learns why nothing was written.
                error_box(app, "File already exists, not replaced without /OVERWRITE", "File creation");
                return kIgcBatchNotSaved;
            }
            if (confirm_box(app, "File already exists, overwrite ?", "File creation") != kBoxOk) {
                return kIgcBatchNotSaved;
            }
            // A confirmed overwrite switches to replacing even without OVERWRITE.
            replace = true;
        }
    }

    IgcEncoded encoded;
    if (!request.raw) {
        const std::optional<IgcKey> key = igc_key_from_settings(app.settings);
        IgcEncodeRequest r;
        r.points = points;
        // The points are marked trusted only when trusted_download is exactly 1.
        r.trusted = app.track.trusted_download == 1;
        r.pilot = request.pilot;
        r.glider_id = request.glider_id;
        r.instrument_description = app.track.instrument_description;
        r.fr_serial = "000";
        r.download_time = app.track.download_time;
        r.sign = true;
        // key is null when the settings give no key; otherwise it points into the local optional,
        // which lives until igc_encode returns.
        r.key = key ? &*key : nullptr;
        if (igc_encode(r, encoded) <= 0) {
            error_box(app, "Memory allocation error", kCaption);
            return kIgcBatchFailed;
        }
    }
    // A view into raw.bytes or encoded.text; both outlive the write below.
    const std::string_view bytes = request.raw ? std::string_view(raw.bytes) : std::string_view(encoded.text);

    IgcWriteFailure failure;
    if (igc_write_file(path, bytes, replace, failure) != 0) {
        // An open failure maps to kIgcBatchOpenFailed; for later stages the system error is shown
        // only for raw saves.
        if (failure.stage == IgcWriteStage::Open) {
            system_error_box(app, "File open error", failure.error_code);
            return kIgcBatchOpenFailed;
        }
        if (request.raw) {
            system_error_box(app, "File write error", failure.error_code);
        } else {
            error_box(app, "File write error", kCaption);
        }
        return kIgcBatchFailed;
    }
    app.ui->set_detail(path);
    if (!request.raw) app.ui->set_status(std::to_string(points.size()) + " positions written");
    // The track is marked saved only after a successful write.
    app.track.saved = 1;
    return kIgcBatchSaved;
}

}  // namespace zk
