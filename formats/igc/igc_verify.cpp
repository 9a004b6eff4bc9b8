/*
 * Runs the verify command. It asks for an IGC file and reads the whole file, reporting read errors
 * by their errno. It then checks the text with the key from the settings and shows one of three
 * results.
 */
#include "formats/igc/igc_verify.h"

#include <cerrno>
#include <new>
#include <string>

#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/common/atomic_file.h"

namespace zk {

namespace {
constexpr const char* kCaption = "Security check";
constexpr const char* kReadCaption = "Reading track log file";
}  // namespace

void igc_verify(App& app) {
    FileRequest request;
    request.title = "Read track log";
    request.type_name = "IGC track log files";
    request.extension = ".igc";
    request.folder = app.settings.text("IgcDir");
    const std::optional<std::string> chosen = app.ui->choose_open_file(request);
    if (!chosen) return;

    std::string text;
    if (const int error = read_whole_file(*chosen, text); error != 0) {
        // ENOMEM gets a plain memory message. EIO and every other code go to the system error box,
        // and only EIO is called a read error.
        if (error == ENOMEM) {
            error_box(app, "File buffer memory allocation", kReadCaption);
        } else {
            system_error_box(app, error == EIO ? "Track log file read error" : "Error opening track log file", error);
        }
        return;
    }
    // Refused here, because the check would report empty text as "No security record".
    if (text.empty()) {
        error_box(app, "File is empty", kReadCaption);
        return;
    }
    const std::optional<IgcKey> key = igc_key_from_settings(app.settings);
    // Without a key the result is shown as FAILED, never as a missing record.
    const IgcSecurity result = key ? igc_check_security(text, *key) : IgcSecurity::Failed;
    switch (result) {
        case IgcSecurity::Passed:
            info_box(app, "Security check PASSED", kCaption);
            break;
        case IgcSecurity::NoRecord:
            info_box(app, "No security record", kCaption);
            break;
        case IgcSecurity::Failed:
            error_box(app, "Security check FAILED", kCaption);
            break;
    }
}

}  // namespace zk
