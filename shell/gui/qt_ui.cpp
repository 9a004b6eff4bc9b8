/*
 * Implements the core's Ui with Qt. Each blocking call wraps its work in on_main_thread, which
 * runs it directly on the QtUi's own thread or otherwise hands it over with a blocking queued
 * call, so the worker waits for the answer. Results come back through locals captured by
 * reference, which is valid because the caller stays blocked until the lambda has run. Status,
 * detail, refresh and show calls are fired without waiting. When the answer_* hooks are set they
 * replace the real windows, and every box is first recorded in shown_boxes.
 */
#include "shell/gui/qt_ui.h"

#include "shell/gui/competition_dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QThread>

#include "shell/gui/form_dialogs.h"
#include "shell/gui/mid_flow_dialogs.h"

namespace zk::gui {

namespace {

// Uses the explicit size because a string_view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The longest name that complete_file_name will still append an extension to.
constexpr std::size_t kFileNameMax = 256;

}  // namespace

QtUi::QtUi(QObject* parent) : QObject(parent) {}

// The direct branch is required: a BlockingQueuedConnection aimed at the calling thread's own
// object would wait for itself forever.
void QtUi::on_main_thread(const std::function<void()>& fn) {
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(this, fn, Qt::BlockingQueuedConnection);
}

int QtUi::box(BoxKind kind, std::string_view text, std::string_view caption) {
    // This value is returned only if the lambda never assigns a result.
    int result = kBoxCancel;
    const QString t = q(text);
    const QString c = q(caption);
    on_main_thread([&] { result = box_on_main(kind, t, c); });
    return result;
}

void make_room_for_caption(QMessageBox& box) {
    // The title bar also holds the window manager's icon and buttons.
    constexpr int kTitleBarExtras = 160;
    // Example: a caption 200 px wide gives wanted = 360. If the box's size hint is 300 px, a 360
    // px spacer row is added across all columns, which widens the box.
    const int wanted = box.fontMetrics().horizontalAdvance(box.windowTitle()) + kTitleBarExtras;
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    // Nothing is added when the layout is not a grid or the box is already wide enough.
    if (grid == nullptr || box.sizeHint().width() >= wanted) return;
    grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

int QtUi::box_on_main(BoxKind kind, const QString& text, const QString& caption) {
    const ShownBox shown{kind, text.toStdString(), caption.toStdString()};
    // The box is recorded before the hook is asked, so tests see it even when the hook answers.
    shown_boxes.push_back(shown);
    if (answer_box) {
        return answer_box(shown);
    }
    QMessageBox box(owner_);
    box.setWindowTitle(caption);
    box.setText(text);
    switch (kind) {
    case BoxKind::Error:
        box.setIcon(QMessageBox::Critical);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Info:
        box.setIcon(QMessageBox::Information);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Notice:
        box.setIcon(QMessageBox::Warning);
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case BoxKind::Confirm:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    case BoxKind::YesNo:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setEscapeButton(QMessageBox::No);
        break;
    case BoxKind::YesNoCancel:
        box.setIcon(QMessageBox::Question);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setEscapeButton(QMessageBox::Cancel);
        break;
    }
    make_room_for_caption(box);  // last: setting the icon lays the box out anew
    switch (box.exec()) {
    case QMessageBox::Ok: return kBoxOk;
    case QMessageBox::Yes: return kBoxYes;
    case QMessageBox::No: return kBoxNo;
    // Reached when the box is closed without a matching button. For the single-button kinds this
    // still counts as Ok; for the question kinds it counts as Cancel.
    default: return kind == BoxKind::Error || kind == BoxKind::Info || kind == BoxKind::Notice ? kBoxOk : kBoxCancel;
    }
}

void QtUi::set_status(std::string_view text) {
    const QString t = q(text);
    // AutoConnection calls directly on the main thread and queues from a worker. An unset receiver
    // simply drops the text.
    QMetaObject::invokeMethod(this, [this, t] { if (on_status) on_status(t); }, Qt::AutoConnection);
}

void QtUi::set_detail(std::string_view text) {
    const QString t = q(text);
    QMetaObject::invokeMethod(this, [this, t] { if (on_detail) on_detail(t); }, Qt::AutoConnection);
}

void QtUi::post(std::function<void()> task) {
    // This is always queued, even on the main thread, so the task runs later from the event loop
    // and never inside the caller.
    QMetaObject::invokeMethod(this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

void QtUi::refresh_view(int view_mode) {
    QMetaObject::invokeMethod(this, [this, view_mode] { if (on_refresh_view) on_refresh_view(view_mode); },
                              Qt::AutoConnection);
}

NewTrackLogChoice QtUi::new_track_log_dialog(const NewTrackLogInfo& info) {
    NewTrackLogChoice choice = NewTrackLogChoice::Cancel;
    on_main_thread([&] {
        if (answer_new_track_log) {
            choice = answer_new_track_log(info);
            return;
        }
        choice = run_new_track_log_dialog(owner_, info);
    });
    return choice;
}

TrackListAnswer QtUi::track_list_dialog(const TrackListRequest& request) {
    TrackListAnswer answer;
    on_main_thread([&] {
        if (answer_track_list) {
            answer = answer_track_list(request);
            return;
        }
        answer = run_track_list_dialog(owner_, request);
    });
    return answer;
}

SplitLogAnswer QtUi::split_log_dialog(const SplitLogRequest& request) {
    SplitLogAnswer answer;
    // Unlike the track log and track list dialogs, this one has no test hook and always opens a
    // window, as do the other dialog calls below.
    on_main_thread([&] { answer = run_split_log_dialog(owner_, request); });
    return answer;
}

bool QtUi::rotate_track_dialog(RotateTrackFields& fields, const std::function<bool(const RotateTrackFields&)>& accept) {
    bool ok = false;
    on_main_thread([&] { ok = run_rotate_track_dialog(owner_, fields, accept); });
    return ok;
}

bool QtUi::igc_format_dialog(IgcFormatFields& fields, const std::function<bool(const IgcFormatFields&)>& accept) {
    bool ok = false;
    on_main_thread([&] { ok = run_igc_format_dialog(owner_, fields, accept); });
    return ok;
}

bool QtUi::igc_raw_save_dialog(IgcRawSaveFields& fields,
                               const std::function<bool(const IgcRawSaveFields&)>& accept) {
    bool ok = false;
    on_main_thread([&] { ok = run_igc_raw_save_dialog(owner_, fields, accept); });
    return ok;
}

std::optional<std::string> QtUi::choose_open_file(const FileRequest& request) {
    std::optional<std::string> chosen;
    on_main_thread([&] { chosen = choose_file(request, false); });
    return chosen;
}

std::optional<std::string> QtUi::choose_save_file(const FileRequest& request) {
    std::optional<std::string> chosen;
    on_main_thread([&] { chosen = choose_file(request, true); });
    return chosen;
}

std::optional<std::string> QtUi::choose_file(const FileRequest& request, bool save) {
    std::string name;
    // Stays true on the hook path, so a hooked answer gets the extension rule as if the first
    // filter were chosen.
    bool first_filter_used = true;
    if (answer_file) {
        auto answer = answer_file(request, save);
        if (!answer) {
            return std::nullopt;
        }
        name = *answer;
    } else {
        QFileDialog dialog(owner_, q(request.title));
        dialog.setOption(QFileDialog::DontConfirmOverwrite);  // asked below, in our own words
        const QStringList filters = file_filters(request);
        dialog.setNameFilters(filters);
        dialog.setDirectory(q(request.folder));
        if (!request.file_name.empty()) {
            dialog.selectFile(q(request.file_name));
        }
        dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        name = dialog.selectedFiles().first().toStdString();
        // The first filter is recognised by comparing its text with the selected filter's text.
        first_filter_used = dialog.selectedNameFilter() == filters.first();
    }
    if (!complete_file_name(name, request.extension, first_filter_used)) {
        // choose_file already runs on the main thread, so the box is shown directly instead of
        // through box().
        box_on_main(BoxKind::Error, "Too long file name", "Error opening file");
        return std::nullopt;
    }
    return name;
}

// The desktop's own file dialog where the platform has one.
std::optional<FilteredFileAnswer> QtUi::choose_filtered(const FilteredFileRequest& request, bool save) {
    if (answer_file) {
        // The hook sees a plain request built from the title, folder and file name. Its answer
        // keeps the requested filter index as if the user had not changed it.
        FileRequest single{request.title, "", "", request.folder, request.file_name};
        auto answer = answer_file(single, save);
        if (!answer) {
            return std::nullopt;
        }
        return FilteredFileAnswer{*answer, request.filter_index};
    }
    QFileDialog dialog(owner_, q(request.title));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters;
    for (const FileFilter& filter : request.filters) {
        QString label = q(filter.label);
        // A label without a pattern gets one appended. For example, "Text" with "*.txt" becomes
        // "Text (*.txt)", and "All" with "*.*" becomes "All (*)".
        if (!label.contains('(')) {
            label += " (" + q(filter.pattern == "*.*" ? std::string("*") : filter.pattern) + ")";
        }
        filters << label;
    }
    dialog.setNameFilters(filters);
    // filter_index is 1-based. A value out of range leaves the dialog's own default filter.
    if (request.filter_index >= 1 && request.filter_index <= filters.size()) {
        dialog.selectNameFilter(filters[request.filter_index - 1]);
    }
    dialog.setDirectory(q(request.folder));
    if (!request.file_name.empty()) {
        dialog.selectFile(q(request.file_name));
    }
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // This converts back to 1-based. An unknown filter text gives indexOf -1, which becomes 0.
    return FilteredFileAnswer{dialog.selectedFiles().first().toStdString(),
                              static_cast<int>(filters.indexOf(dialog.selectedNameFilter())) + 1};
}

std::optional<FilteredFileAnswer> QtUi::choose_open_file_filtered(const FilteredFileRequest& request) {
    std::optional<FilteredFileAnswer> chosen;
    on_main_thread([&] { chosen = choose_filtered(request, false); });
    return chosen;
}

std::optional<FilteredFileAnswer> QtUi::choose_save_file_filtered(const FilteredFileRequest& request) {
    std::optional<FilteredFileAnswer> chosen;
    on_main_thread([&] { chosen = choose_filtered(request, true); });
    return chosen;
}

std::optional<std::vector<std::string>> QtUi::choose_open_files(const FileRequest& request) {
    std::optional<std::vector<std::string>> chosen;
    on_main_thread([&] {
        if (answer_file) {
            // The hook can return only one path. If it declines, chosen stays nullopt.
            if (auto one = answer_file(request, false)) {
                chosen = std::vector<std::string>{*one};
            }
            return;
        }
        QFileDialog dialog(owner_, q(request.title));
        dialog.setNameFilters(file_filters(request));
        dialog.setDirectory(q(request.folder));
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // Cancel leaves chosen as nullopt. An accepted dialog with no files gives an empty vector.
        if (dialog.exec() != QDialog::Accepted) {
            return;
        }
        std::vector<std::string> paths;
        for (const QString& path : dialog.selectedFiles()) {
            paths.push_back(path.toStdString());
        }
        chosen = std::move(paths);
    });
    return chosen;
}

void QtUi::show_main_window() {
    QMetaObject::invokeMethod(this, [this] {
        // The owner may not be set yet, for example in tests, so the call does nothing then.
        if (owner_ != nullptr) {
            owner_->showNormal();
            owner_->raise();
        }
    }, Qt::AutoConnection);
}

ExistingFileChoice QtUi::existing_file_dialog(std::string_view file_name) {
    ExistingFileChoice choice = ExistingFileChoice::Cancel;
    const QString name = q(file_name);
    on_main_thread([&] { choice = run_existing_file_dialog(owner_, name); });
    return choice;
}

int QtUi::select_track_dialog(const std::vector<std::string>& rows) {
    int row = -1;
    on_main_thread([&] { row = run_select_track_dialog(owner_, rows); });
    return row;
}

bool QtUi::csv_parameters_dialog(CsvParameterFields& fields,
                                 const std::function<bool(const CsvParameterFields&)>& accept) {
    bool ok = false;
    on_main_thread([&] { ok = run_csv_parameters_dialog(owner_, fields, accept); });
    return ok;
}

WaypointIdChoice QtUi::modify_waypoint_id_dialog(std::string_view id) {
    WaypointIdChoice choice = WaypointIdChoice::Cancel;
    const QString text = q(id);
    on_main_thread([&] { choice = run_modify_waypoint_id_dialog(owner_, text); });
    return choice;
}

bool QtUi::competition_pilot_dialog(CompetitionPilotFields& fields,
                                    const std::function<bool(const CompetitionPilotFields&)>& accept) {
    bool ok = false;
    on_main_thread([&] { ok = run_competition_pilot_dialog(owner_, fields, accept); });
    return ok;
}

bool QtUi::select_pilot_dialog(SelectPilotFields& fields, const std::function<bool(const SelectPilotFields&)>& accept) {
    bool ok = false;
    on_main_thread([&] { ok = run_select_pilot_dialog(owner_, fields, accept); });
    return ok;
}

bool complete_file_name(std::string& name, const std::string& extension, bool first_filter_used) {
    // Nothing is appended when another filter was chosen or there is no extension to add.
    if (!first_filter_used || extension.empty()) {
        return true;
    }
    const std::size_t slash = name.find_last_of('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    // Only the part after the last '/' is searched, so a dot in a folder name does not count:
    // "/a.b/flight" becomes "/a.b/flight.igc", while "/a/f.x" is left unchanged.
    if (name.find('.', base) != std::string::npos) {
        return true;
    }
    // The length is checked before appending. A name of exactly 256 characters still gets the
    // extension; 257 fails.
    if (name.size() > kFileNameMax) {
        return false;
    }
    name += extension;
    return true;
}

QStringList file_filters(const FileRequest& request) {
    // The extension is placed after '*' as given. For example, type "IGC file" with ".igc" gives
    // "IGC file (*.igc)".
    return {QString("%1 (*%2)").arg(q(request.type_name), q(request.extension)), QStringLiteral("All Files (*)")};
}

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // A slash at position 0 gives an empty folder, so "/x" yields "", and "/a/b/c" yields "/a/b".
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace zk::gui
