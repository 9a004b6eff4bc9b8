// The Qt implementation of the core's Ui: message boxes, the two status lines,
// the mid-flow dialogs and the way back to the main thread.
//
// Every call may come from a worker thread. Boxes and dialogs are then run on
// the main thread while the worker waits for the answer; the main thread never
// waits for a worker here.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "core/ui/ui.h"

class QMessageBox;
class QWidget;

namespace zk::gui {

// Widens a message box so that its caption is not cut off in the title bar.
void make_room_for_caption(QMessageBox& box);

class QtUi : public QObject, public Ui {
    Q_OBJECT
public:
    explicit QtUi(QObject* parent = nullptr);

    int box(BoxKind kind, std::string_view text, std::string_view caption) override;
    void set_status(std::string_view text) override;
    void set_detail(std::string_view text) override;
    void post(std::function<void()> task) override;
    NewTrackLogChoice new_track_log_dialog(const NewTrackLogInfo& info) override;
    TrackListAnswer track_list_dialog(const TrackListRequest& request) override;
    std::optional<std::string> choose_open_file(const FileRequest& request) override;
    std::optional<std::string> choose_save_file(const FileRequest& request) override;
    SplitLogAnswer split_log_dialog(const SplitLogRequest& request) override;
    bool rotate_track_dialog(RotateTrackFields& fields,
                             const std::function<bool(const RotateTrackFields&)>& accept) override;
    bool igc_format_dialog(IgcFormatFields& fields,
                           const std::function<bool(const IgcFormatFields&)>& accept) override;
    bool igc_raw_save_dialog(IgcRawSaveFields& fields,
                             const std::function<bool(const IgcRawSaveFields&)>& accept) override;
    void refresh_view(int view_mode) override;
    void show_main_window() override;
    ExistingFileChoice existing_file_dialog(std::string_view file_name) override;
    int select_track_dialog(const std::vector<std::string>& rows) override;
    std::optional<std::vector<std::string>> choose_open_files(const FileRequest& request) override;
    std::optional<FilteredFileAnswer> choose_open_file_filtered(const FilteredFileRequest& request) override;
    std::optional<FilteredFileAnswer> choose_save_file_filtered(const FilteredFileRequest& request) override;
    bool csv_parameters_dialog(CsvParameterFields& fields,
                               const std::function<bool(const CsvParameterFields&)>& accept) override;
    WaypointIdChoice modify_waypoint_id_dialog(std::string_view id) override;
    bool competition_pilot_dialog(CompetitionPilotFields& fields,
                                  const std::function<bool(const CompetitionPilotFields&)>& accept) override;
    bool select_pilot_dialog(SelectPilotFields& fields,
                             const std::function<bool(const SelectPilotFields&)>& accept) override;

    // Window that owns the boxes and dialogs.
    void set_owner(QWidget* owner) { owner_ = owner; }
    // Receivers of the status lines and of view refreshes; always called on the main thread.
    std::function<void(const QString&)> on_status;
    std::function<void(const QString&)> on_detail;
    std::function<void(int)> on_refresh_view;

    // Test hooks: when set, these answer instead of opening a window.
    struct ShownBox {
        BoxKind kind;
        std::string text;
        std::string caption;
    };
    std::function<int(const ShownBox&)> answer_box;
    // Answers every file dialog: the chosen path (the first filter counts as used).
    std::function<std::optional<std::string>(const FileRequest&, bool save)> answer_file;
    std::function<NewTrackLogChoice(const NewTrackLogInfo&)> answer_new_track_log;
    std::function<TrackListAnswer(const TrackListRequest&)> answer_track_list;
    std::vector<ShownBox> shown_boxes;  // every box shown, main thread only

private:
    // Runs fn on the main thread and waits for it; runs it at once when already there.
    void on_main_thread(const std::function<void()>& fn);
    int box_on_main(BoxKind kind, const QString& text, const QString& caption);
    std::optional<std::string> choose_file(const FileRequest& request, bool save);
    std::optional<FilteredFileAnswer> choose_filtered(const FilteredFileRequest& request, bool save);

    QWidget* owner_ = nullptr;
};

// The shared dialogs only choose a name; whoever writes the file asks before
// replacing one (some callers offer Append as well).
//
// The save-dialog name rule: when the first filter was used and the name has
// no extension, the extension is appended. Returns false when the name is
// already too long for that (the caller reports "Too long file name").
bool complete_file_name(std::string& name, const std::string& extension, bool first_filter_used);

// The two filters of the shared file dialogs: "<type> (*<ext>)" and "All Files (*)".
QStringList file_filters(const FileRequest& request);

// Everything before the last path separator ("" when there is none).
std::string folder_of(const std::string& path);

}  // namespace zk::gui
