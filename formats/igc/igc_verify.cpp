#include "formats/igc/igc_verify.h"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include "core/app/app.h"
#include "core/app/boxes.h"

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

    std::ifstream in(*chosen, std::ios::binary);
    if (!in) {
        system_error_box(app, "Error opening track log file", errno != 0 ? errno : ENOENT);
        return;
    }
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::bad_alloc&) {
        error_box(app, "File buffer memory allocation", kReadCaption);
        return;
    }
    if (in.bad()) {
        system_error_box(app, "Track log file read error", errno != 0 ? errno : EIO);
        return;
    }
    if (text.empty()) {
        error_box(app, "File is empty", kReadCaption);
        return;
    }
    const std::optional<IgcKey> key = igc_key_from_settings(app.settings);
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
