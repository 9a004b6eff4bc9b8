// The program's main window: quick-read buttons, the "Product" and "Status"
// lines, the list view and the menus.
#pragma once

#include <QFont>
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "analysis/stats/flight_views.h"
#include "shell/gui/track_view.h"

namespace zk {
struct App;
}

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QTableView;
class QGridLayout;
class QHBoxLayout;

namespace zk::gui {

class ListModel;
class QtUi;

inline constexpr int kProgramVersion = 477;  // shown as 4.77

// The caption: program and version, port, and the competition mode suffix.
QString window_caption(const App& app);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(App& app, QtUi& ui);
    ~MainWindow() override;

    // Commands, also reachable from tests. Each takes the list selection first.
    void set_view(int view_mode, bool force = false);
    void refresh_view();
    void set_title();
    void set_list_size(int size);  // 0 small, 1 default, 2 large
    void select_all();
    void copy_to_clipboard();
    void show_track();
    void dump_debug_data();
    void clear_debug_data();
    void load_test_track();
    void abort_transfer();
    void set_utm_display(bool on);
    // The closing sequence; runs once, however the window is closed.
    void close_program();

    // Copies the view's selected rows into app.selected_rows.
    void sync_selection();

    QTableView* list_view() const { return list_; }
    ListModel* list_model() const { return model_; }
    QLabel* status_line() const { return status_; }
    QLabel* product_line() const { return product_; }
    TrackView* track_view() const { return track_view_; }
    // The vario, glide or polar window (one at a time) and its intervals.
    QPointer<QWidget>& flight_view() { return flight_view_; }
    ViewIntervals& view_intervals() { return view_intervals_; }
    int list_size() const { return list_size_; }
    // Finds a menu action by its text (with the accelerator mark); null when absent.
    QAction* find_action(const QString& text) const;

    // Menu building blocks: a command takes the list selection before it runs.
    QAction* add_command(QMenu* menu, const QString& text, const QKeySequence& keys, std::function<void()> fn);
    QAction* add_toggle(QMenu* menu, const QString& text, const char* setting);
    // A toggle of an option that lasts for the run only (not a setting).
    QAction* add_run_toggle(QMenu* menu, const QString& text, bool& option);
    void add_quick_button(const QString& text, QAction* action);
    // The "Save log" button beside the quick-read buttons.
    void add_save_log_button(QAction* action);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void build_central();
    void build_menus();
    void apply_column_widths();
    void choose_font();
    void about();

    App& app_;
    QtUi& ui_;
    ListModel* model_ = nullptr;
    QTableView* list_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* product_ = nullptr;
    QCheckBox* utm_box_ = nullptr;
    QGridLayout* quick_buttons_ = nullptr;
    QHBoxLayout* controls_ = nullptr;
    int quick_button_count_ = 0;
    QPointer<TrackView> track_view_;
    QPointer<QWidget> flight_view_;
    ViewIntervals view_intervals_;
    QFont list_font_;
    int list_size_ = 1;
    // The track whose rows the list shows: a new one gets all its rows selected.
    const TrackPoint* shown_track_ = nullptr;
    std::size_t shown_count_ = 0;
    bool closed_ = false;
};

}  // namespace zk::gui
