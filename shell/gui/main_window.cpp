/*
 * Builds the main window: a quick-read button grid, the UTM box and transfer buttons, product and
 * status lines, and a table view over ListModel. Most menu commands come from the gui_commands
 * functions. Every command made by add_command with a function copies the view's selection into
 * app.selected_rows before it runs, so commands read rows from App. The window hooks QtUi's
 * status, detail and refresh callbacks at construction and clears them at destruction.
 * refresh_view rebuilds the model after App's lists change and reapplies the font and column
 * widths. Closing the window ends the Qt event loop.
 */
#include "shell/gui/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QVBoxLayout>
#include <cerrno>
#include <fstream>

#include "analysis/contest/contest_settings.h"
#include "analysis/filters/selection.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "shell/gui/gui_commands.h"
#include "shell/gui/list_model.h"
#include "shell/gui/qt_ui.h"
#include "shell/gui/track_view.h"

namespace zk::gui {

namespace {

// Heights of the three list sizes, in dialog units (an eighth of the font height).
constexpr int kSmallHeightUnits = 200;
// Converted as units times font height over 8; with a 16-pixel font, 310 gives 620 pixels.
constexpr int kDefaultHeightUnits = 310;

}  // namespace

// Example: version 105 reads "1.05". The port name follows, then a competition suffix when
// CompMode is nonzero.
QString window_caption(const App& app) {
    QString caption = QString("Zentrak %1.%2").arg(kProgramVersion / 100).arg(kProgramVersion % 100, 2, 10, QChar('0'));
    caption += ", " + QString::fromStdString(app.settings.text("PortName"));
    if (app.settings.number("CompMode") != 0) {
        // CompSpecial chooses the short form of the suffix.
        caption += app.settings.number("CompSpecial") != 0 ? ", Comp. mode" : ", Competition mode";
    }
    return caption;
}

MainWindow::MainWindow(App& app, QtUi& ui) : app_(app), ui_(ui) {
    setObjectName("Zentrak");
    model_ = new ListModel(app_, this);
    build_central();
    build_menus();
    list_font_ = font();
    // From here on, QtUi's messages land in this window's status and product lines.
    ui_.set_owner(this);
    ui_.on_status = [this](const QString& text) { status_->setText(text); };
    ui_.on_detail = [this](const QString& text) { product_->setText(text); };
    // force = true lets a job's refresh bypass the guard and the same-view check.
    ui_.on_refresh_view = [this](int view_mode) { set_view(view_mode, true); };
    set_title();
    apply_column_widths();
    // Wide enough for the track log columns, as tall as the default list size.
    int list_width = 40;
    for (const auto& column : list_columns(kViewTrackLog, false)) {
        list_width += column.width_chars * list_->fontMetrics().horizontalAdvance(QChar('0')) + 8;
    }
    const QFontMetrics metrics(font());
    resize(list_width, kDefaultHeightUnits * metrics.height() / 8);
}

MainWindow::~MainWindow() {
    // Cleared so that QtUi no longer calls into a window being destroyed.
    ui_.on_status = nullptr;
    ui_.on_detail = nullptr;
    ui_.on_refresh_view = nullptr;
    ui_.set_owner(nullptr);
    // Removes an open track view along with the window.
    delete track_view_.data();
}

void MainWindow::build_central() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    // Filled later through add_quick_button.
    quick_buttons_ = new QGridLayout;
    layout->addLayout(quick_buttons_);

    auto* controls = new QHBoxLayout;
    // Kept so that add_save_log_button can put its button at the front of this row.
    controls_ = controls;
    utm_box_ = new QCheckBox("&UTM");
    connect(utm_box_, &QCheckBox::toggled, this, [this](bool on) { set_utm_display(on); });
    controls->addWidget(utm_box_);
    controls->addStretch();
    auto* abort = new QPushButton("&Abort transfer");
    connect(abort, &QPushButton::clicked, this, [this] { abort_transfer(); });
    controls->addWidget(abort);
    auto* exit = new QPushButton("E&xit");
    connect(exit, &QPushButton::clicked, this, &QWidget::close);
    controls->addWidget(exit);
    layout->addLayout(controls);

    auto* lines = new QGridLayout;
    product_ = new QLabel;
    status_ = new QLabel;
    for (QLabel* line : {product_, status_}) {
        line->setFrameShape(QFrame::StyledPanel);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // A minimum width of 1 lets the layout shrink the line below its text's width.
        line->setMinimumWidth(1);
    }
    lines->addWidget(new QLabel("Product"), 0, 0);
    lines->addWidget(product_, 0, 1);
    lines->addWidget(new QLabel("Status"), 1, 0);
    lines->addWidget(status_, 1, 1);
    lines->setColumnStretch(1, 1);
    layout->addLayout(lines);

    auto* select_label = new QLabel("&Select item(s)");
    layout->addWidget(select_label);
    list_ = new QTableView;
    list_->setModel(model_);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setWordWrap(false);
    list_->setShowGrid(false);
    list_->verticalHeader()->hide();
    // Uniform rows: the view never measures rows, so huge tracks stay smooth.
    list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // A fixed row height of font height plus 4 pixels; choose_font recomputes it.
    list_->verticalHeader()->setDefaultSectionSize(list_->fontMetrics().height() + 4);
    list_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    list_->horizontalHeader()->setHighlightSections(false);
    // The buddy makes the label's Alt+S move focus to the list.
    select_label->setBuddy(list_);
    layout->addWidget(list_, 1);

    setCentralWidget(central);
}

QAction* MainWindow::add_command(QMenu* menu, const QString& text, const QKeySequence& keys,
                                 std::function<void()> fn) {
    auto* action = new QAction(text, this);
    if (!keys.isEmpty()) {
        action->setShortcut(keys);
        // The shortcut works while this window is active, whatever widget has focus.
        action->setShortcutContext(Qt::WindowShortcut);
    }
    // An entry whose action is connected by its caller carries no function here.
    if (fn) {
        connect(action, &QAction::triggered, this, [this, fn = std::move(fn)] {
            // Selection first, so fn sees the rows the view shows as selected.
            sync_selection();
            fn();
        });
    }
    if (menu != nullptr) {
        menu->addAction(action);
    } else {
        // Added to the window itself so that its shortcut works, as Copy and the special toggles
        // do.
        addAction(action);  // accelerator without a menu entry
    }
    return action;
}

QAction* MainWindow::add_toggle(QMenu* menu, const QString& text, const char* setting) {
    auto* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(app_.settings.number(setting) != 0);
    // The setting pointer is captured, so it must outlive the window; the string literals used for
    // it do. The setting stores 1 or 0.
    connect(action, &QAction::toggled, this, [this, setting](bool on) { app_.settings.set_number(setting, on ? 1 : 0); });
    return action;
}

QAction* MainWindow::add_run_toggle(QMenu* menu, const QString& text, bool& option) {
    auto* action = menu->addAction(text);
    action->setCheckable(true);
    action->setChecked(option);
    // The referenced option must outlive the window, since the lambda writes it on every toggle.
    connect(action, &QAction::toggled, this, [&option](bool on) { option = on; });
    return action;
}

void MainWindow::add_quick_button(const QString& text, QAction* action) {
    auto* button = new QPushButton(text);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // Five buttons per row: the eighth button (count 7) goes to row 1, column 2.
    quick_buttons_->addWidget(button, quick_button_count_ / 5, quick_button_count_ % 5);
    ++quick_button_count_;
}

void MainWindow::add_save_log_button(QAction* action) {
    auto* button = new QPushButton("Save log\n(Flight &Data)");
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // Index 0 puts it at the left of the control row, before the UTM box.
    controls_->insertWidget(0, button);
}

QAction* MainWindow::find_action(const QString& text) const {
    // Commands only: a menu's title (such as "&CTR") may equal a command's text.
    for (QAction* action : findChildren<QAction*>()) {
        // The first match in findChildren order is returned.
        if (action->text() == text && action->menu() == nullptr) {
            return action;
        }
    }
    return nullptr;
}

void MainWindow::build_menus() {
    QMenu* file = menuBar()->addMenu("&File");
    add_file_commands(*this, app_, *file);
    file->addSeparator();
    add_command(file, "E&xit", {}, [this] { close(); });

    QMenu* edit = menuBar()->addMenu("&Edit");
    add_edit_commands(*this, app_, *edit);
    add_command(edit, "Select &all", QKeySequence("Ctrl+A"), [this] { select_all(); });
    // Without a menu, Ctrl+C is only a window shortcut.
    add_command(nullptr, "Copy", QKeySequence("Ctrl+C"), [this] { copy_to_clipboard(); });

    add_device_menus(*this, app_, *menuBar());

    QMenu* misc = menuBar()->addMenu("&Misc");
    add_misc_commands(*this, app_, *misc);
    add_toggle(misc, "Track log filter (&speed analysis)", "LogFilter");
    add_toggle(misc, "Timestamp filter (&time analysis)", "TimestampFilter");
    add_toggle(misc, "Use filter(s) during download", "DownloadFilter");
    // The caption depends on CompSpecial, so the title is rebuilt after the flip.
    const auto toggle_special = [this] {
        app_.settings.set_number("CompSpecial", app_.settings.number("CompSpecial") != 0 ? 0 : 1);
        set_title();
    };
    add_command(nullptr, "Toggle special", QKeySequence("Ctrl+Alt+C"), toggle_special);
    // Both key combinations run the same toggle.
    add_command(nullptr, "Toggle special (shift)", QKeySequence("Ctrl+Shift+C"), toggle_special);

    QMenu* view = menuBar()->addMenu("&View");
    // These pass force = false, so command_guard may refuse, and choosing the shown view does
    // nothing.
    add_command(view, "&Tracklog", QKeySequence("Ctrl+1"), [this] { set_view(kViewTrackLog); });
    add_command(view, "&Waypoints", QKeySequence("Ctrl+2"), [this] { set_view(kViewWaypoints); });
    add_command(view, "&Pilot List", QKeySequence("Ctrl+3"), [this] { set_view(kViewPilots); });
    add_command(view, "&CTR", QKeySequence("Ctrl+4"), [this] { set_view(kViewCtr); });
    view->addSeparator();
    add_command(view, "Show Trac&k", {}, [this] { show_track(); });
    add_view_commands(*this, app_, *view);
    view->addSeparator();
    add_command(view, "Set small list size", QKeySequence("Ctrl+Alt+0"), [this] { set_list_size(0); });
    add_command(view, "Set default list size", QKeySequence("Ctrl+Alt+1"), [this] { set_list_size(1); });
    add_command(view, "Set large list size", QKeySequence("Ctrl+Alt+2"), [this] { set_list_size(2); });
    add_command(view, "&Font", {}, [this] { choose_font(); });

    QMenu* help = menuBar()->addMenu("&Help");
    add_command(help, "&About Zentrak", {}, [this] { about(); });
    add_command(help, "&Dump Debug Data", {}, [this] { dump_debug_data(); });
    add_command(help, "&Clear Debug Data", {}, [this] { clear_debug_data(); });
    add_command(help, "&Test", {}, [this] { load_test_track(); });
}

void MainWindow::set_title() { setWindowTitle(window_caption(app_)); }

// Rows are collected from every selection range, then sorted and deduplicated. Ranges 5-7 and 2-3
// give 2, 3, 5, 6, 7.
void MainWindow::sync_selection() {
    app_.selected_rows.clear();
    if (list_->selectionModel() == nullptr) {
        return;
    }
    for (const QItemSelectionRange& range : list_->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            app_.selected_rows.push_back(row);
        }
    }
    std::sort(app_.selected_rows.begin(), app_.selected_rows.end());
    app_.selected_rows.erase(std::unique(app_.selected_rows.begin(), app_.selected_rows.end()),
                             app_.selected_rows.end());
}

void MainWindow::set_view(int view_mode, bool force) {
    // Forced calls skip both the guard and the same-mode check.
    if (!force && command_guard(app_, "Change view mode") != 0) {
        return;
    }
    if (!force && view_mode == model_->view_mode()) {
        return;
    }
    app_.view_mode = view_mode;
    refresh_view();
}

void MainWindow::refresh_view() {
    // A rebuild clears the selection; a whole selected track stays selected.
    const bool all_selected = list_->selectionModel() != nullptr && model_->rowCount() > 0 &&
                              list_->selectionModel()->selectedRows().size() == model_->rowCount();
    const int shown_view = model_->view_mode();
    model_->rebuild();
    // A track just installed (download, file, test track) is selected whole, so
    // that the track-level commands work at once; a selection the user changes
    // afterwards stays theirs.
    const bool new_track = app_.track.points.data() != shown_track_ || app_.track.points.size() != shown_count_;
    shown_track_ = app_.track.points.data();
    shown_count_ = app_.track.points.size();
    // Keeping a full selection applies only when the track log was already the view shown.
    const bool keep_all = all_selected && shown_view == kViewTrackLog;
    // selectAll does not fill app.selected_rows; the next command does so through sync_selection.
    if ((new_track || keep_all) && app_.view_mode == kViewTrackLog && !app_.track.empty()) {
        list_->selectAll();
    }
    list_->setFont(list_font_);
    apply_column_widths();
}

void MainWindow::apply_column_widths() {
    // The width of '0' serves as the average character. At 8 pixels, a 17-character column gets
    // 144 pixels.
    const int average = list_->fontMetrics().horizontalAdvance(QChar('0'));
    const auto& columns = model_->columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        list_->setColumnWidth(static_cast<int>(i), columns[i].width_chars * average + 8);
    }
}

void MainWindow::set_utm_display(bool on) {
    // When the box disagrees, checking it emits toggled, which calls back with a matching state
    // and does the work; this call then stops.
    if (utm_box_->isChecked() != on) {
        utm_box_->setChecked(on);  // comes back here through the signal
        return;
    }
    app_.utm_display = on;
    // Only the coordinate views change with UTM; the CTR and pilot lists keep their model.
    if (app_.view_mode == kViewTrackLog || app_.view_mode == kViewWaypoints) {
        refresh_view();
    }
}

void MainWindow::set_list_size(int size) {
    // Asking for the current size does nothing.
    if (command_guard(app_, "Set list size") != 0 || size == list_size_) {
        return;
    }
    list_size_ = size;
    const QFontMetrics metrics(font());
    // Size 0 is small, size 1 is default, and size 2 fills the available screen height.
    int height = (size == 0 ? kSmallHeightUnits : kDefaultHeightUnits) * metrics.height() / 8;
    if (size == 2 && screen() != nullptr) {
        const QRect work = screen()->availableGeometry();
        // The frame's extra height is taken off so that the outer frame fits the work area, and
        // the window moves to its top.
        height = work.height() - (frameGeometry().height() - geometry().height());
        move(x(), work.top());
    }
    resize(width(), height);
}

void MainWindow::choose_font() {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, list_font_, this, "Set Unicode font");
    if (!ok) {
        return;
    }
    list_font_ = chosen;
    // The product line takes the font as well as the list.
    product_->setFont(list_font_);
    // The list takes the font in every view, with rows as tall as it needs.
    list_->setFont(list_font_);
    // Rows get the new font's height plus 4 pixels.
    list_->verticalHeader()->setDefaultSectionSize(QFontMetrics(list_font_).height() + 4);
    apply_column_widths();
}

void MainWindow::select_all() {
    if (command_guard(app_, "Select all items") != 0) {
        return;
    }
    list_->selectAll();
    // Synced at once, since selectAll alone does not update app.selected_rows.
    sync_selection();
}

void MainWindow::show_track() {
    static constexpr const char* kCaption = "Show track";
    if (command_guard(app_, kCaption, kViewTrackLog) != 0) {
        return;
    }
    std::vector<TrackPoint> points;
    // A negative count means the copy could not allocate; the selected positions arrive in points.
    const int count = copy_selected_positions(app_, points);
    if (count < 0) {
        system_error_box(app_, "Track log memory allocation", ENOMEM);
        return;
    }
    if (count == 0) {
        error_box(app_, "No positions selected", kCaption);
        return;
    }
    // Reached only with count 1.
    if (count < 2) {
        error_box(app_, "Less than 2 positions selected", kCaption);
        return;
    }
    // Any previous view is destroyed before the new one is made.
    delete track_view_.data();  // only one track view at a time
    // The points are moved into the view together with the contest rules read from the settings.
    track_view_ = new TrackView(std::move(points), contest_rules_setting(app_.settings), this);
    track_view_->show();
}

void MainWindow::dump_debug_data() {
    static constexpr const char* kCaption = "Save debug buffer";
    if (app_.debug.empty()) {
        error_box(app_, "Buffer is empty", kCaption);
        return;
    }
    FileRequest request;
    request.title = kCaption;
    request.type_name = "Log files";
    request.extension = ".log";
    // TraceDir remembers the folder between saves.
    request.folder = app_.settings.text("TraceDir");
    const auto path = app_.ui->choose_save_file(request);
    if (!path) {
        return;
    }
    // The folder is stored even if the overwrite is then declined.
    app_.settings.set_text("TraceDir", folder_of(*path));
    if (QFileInfo::exists(QString::fromStdString(*path)) &&
        confirm_box(app_, "File already exists, overwrite ?", "File creation") != kBoxOk) {
        return;
    }
    const std::string bytes = app_.debug.contents();
    // Binary and truncating, so the buffer's bytes replace any old contents exactly.
    std::ofstream out(*path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
        // errno may be zero after a stream failure, so EIO is reported instead.
        system_error_box(app_, "File write error", errno != 0 ? errno : EIO);
        return;
    }
    info_box(app_, "File written", kCaption);
}

void MainWindow::clear_debug_data() { app_.debug.clear(); }

void MainWindow::about() {
    QMessageBox::about(this, "About Zentrak",
                       QString("Zentrak\nVersion %1.%2\n\nTrack logs and waypoints of flight instruments.")
                           .arg(kProgramVersion / 100)
                           .arg(kProgramVersion % 100, 2, 10, QChar('0')));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window accepts every close. close_program also runs once more after the event loop ends
    // in run_gui.
    close_program();
    event->accept();
    // run_gui turns off quitting on the last window closed, so the loop ends only here.
    QCoreApplication::quit();  // the main window is the program
}

}  // namespace zk::gui
