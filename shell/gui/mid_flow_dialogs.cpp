/*
 * Builds the modal dialogs that core code opens mid-job and turns the button the user clicks into
 * that code's answer type. Each dialog lives on the stack and blocks in exec(), so lambdas can
 * capture locals by reference. Widgets made with new are owned by their layout or the dialog and
 * go when it is destroyed. Closing or escaping any dialog gives its cancel answer.
 */
#include "shell/gui/mid_flow_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace zk::gui {

namespace {

// QString::fromStdString reads the bytes as UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

NewTrackLogChoice run_new_track_log_dialog(QWidget* owner, const NewTrackLogInfo& info) {
    QDialog dialog(owner);
    dialog.setWindowTitle("New Track Log");
    // A three-by-four grid: row 0 holds the column headings and column 0 the row names, so cell
    // (0, 0) stays empty.
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel("First position"), 0, 1);
    grid->addWidget(new QLabel("Last position"), 0, 2);
    grid->addWidget(new QLabel("Duration"), 0, 3);
    grid->addWidget(new QLabel("Current track log"), 1, 0);
    grid->addWidget(new QLabel(q(info.current_first)), 1, 1);
    grid->addWidget(new QLabel(q(info.current_last)), 1, 2);
    grid->addWidget(new QLabel(q(info.current_duration)), 1, 3);
    grid->addWidget(new QLabel("New track log"), 2, 0);
    grid->addWidget(new QLabel(q(info.new_first)), 2, 1);
    grid->addWidget(new QLabel(q(info.new_last)), 2, 2);
    grid->addWidget(new QLabel(q(info.new_duration)), 2, 3);

    // Starts as Cancel, so only a clicked button changes the answer.
    NewTrackLogChoice choice = NewTrackLogChoice::Cancel;
    auto* buttons = new QDialogButtonBox;
    // Each button writes its own value into choice before accepting, which is why one accept path
    // serves all three.
    const auto add = [&](const char* text, NewTrackLogChoice value) {
        QPushButton* button = buttons->addButton(text, QDialogButtonBox::ActionRole);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &choice, value] {
            choice = value;
            dialog.accept();
        });
        return button;
    };
    // Overwrite is the default button, so Enter picks it.
    add("&Overwrite", NewTrackLogChoice::Overwrite)->setDefault(true);
    add("&Append", NewTrackLogChoice::Append);
    add("&Cancel", NewTrackLogChoice::Cancel);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    // Escape or the window's close button rejects the dialog, which gives Cancel even if choice
    // had been changed.
    if (dialog.exec() != QDialog::Accepted) {
        return NewTrackLogChoice::Cancel;  // closed without a button
    }
    return choice;
}

TrackListAnswer run_track_list_dialog(QWidget* owner, const TrackListRequest& request) {
    QDialog dialog(owner);
    dialog.setWindowTitle(q(request.caption));
    auto* list = new QListWidget;
    // Extended selection lets the user pick several flights with Shift or Ctrl.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A fixed-pitch font keeps the columns of the row texts lined up.
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (const auto& row : request.rows) {
        list->addItem(q(row));
    }
    // The widest row plus 40 pixels of room, so rows are not cut off.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 40);

    TrackListAnswer answer;
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* all = buttons->addButton("&All", QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    // Gathers the selected row indices in ascending order; with nothing selected, OK still returns
    // the Ok button with an empty list.
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        answer.button = TrackListButton::Ok;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->isSelected()) {
                answer.selected_rows.push_back(i);
            }
        }
        dialog.accept();
    });
    // Example: with 4 rows, All gives rows 0, 1, 2, 3 whatever is selected.
    QObject::connect(all, &QPushButton::clicked, &dialog, [&] {
        answer.button = TrackListButton::All;
        for (int i = 0; i < list->count(); ++i) {
            answer.selected_rows.push_back(i);
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        // A rejected dialog returns a value-initialized answer.
        return {};
    }
    return answer;
}

namespace {

// A question with buttons of our own words; closing the window gives fallback.
template <typename Choice>
Choice ask_with_buttons(QWidget* owner, const QString& title, const QString& text,
                        std::initializer_list<std::pair<const char*, Choice>> buttons, Choice fallback) {
    QMessageBox box(owner);
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    // Pairs each added button with its choice, because QMessageBox reports the clicked button, not
    // a role.
    std::vector<std::pair<QAbstractButton*, Choice>> map;
    for (const auto& [label, choice] : buttons) {
        map.emplace_back(box.addButton(label, QMessageBox::ActionRole), choice);
    }
    box.exec();
    // When the window was closed and no listed button matches, the loop falls through to the
    // fallback.
    for (const auto& [button, choice] : map) {
        if (box.clickedButton() == button) {
            return choice;
        }
    }
    return fallback;
}

}  // namespace

ExistingFileChoice run_existing_file_dialog(QWidget* owner, const QString& file_name) {
    return ask_with_buttons(owner, "File already exists", file_name,
                            {{"&Append", ExistingFileChoice::Append},
                             {"&Overwrite", ExistingFileChoice::Overwrite},
                             {"&Cancel", ExistingFileChoice::Cancel}},
                            ExistingFileChoice::Cancel);
}

WaypointIdChoice run_modify_waypoint_id_dialog(QWidget* owner, const QString& id) {
    return ask_with_buttons(owner, "Modify waypoint ID", "Modify (-> uppercase or truncate) this ID ?\n" + id,
                            {{"&Yes", WaypointIdChoice::Yes},
                             {"Yes to &All", WaypointIdChoice::YesToAll},
                             {"&No (skip)", WaypointIdChoice::Skip},
                             {"&Cancel", WaypointIdChoice::Cancel}},
                            WaypointIdChoice::Cancel);
}

int run_select_track_dialog(QWidget* owner, const std::vector<std::string>& rows) {
    QDialog dialog(owner);
    dialog.setWindowTitle("Select track");
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (const auto& row : rows) {
        list->addItem(q(row));
    }
    // The first row starts selected, so plain OK on a non-empty list returns 0.
    if (list->count() > 0) {
        list->setCurrentRow(0);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return -1;
    }
    const auto selected = list->selectedItems();
    // Example: choosing the third of three rows returns 2; OK on an empty list returns -2.
    return selected.isEmpty() ? -2 : list->row(selected.first());
}

}  // namespace zk::gui
