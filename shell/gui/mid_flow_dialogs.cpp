#include "shell/gui/mid_flow_dialogs.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zk::gui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

NewTrackLogChoice run_new_track_log_dialog(QWidget* owner, const NewTrackLogInfo& info) {
    QDialog dialog(owner);
    dialog.setWindowTitle("New Track Log");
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

    NewTrackLogChoice choice = NewTrackLogChoice::Cancel;
    auto* buttons = new QDialogButtonBox;
    const auto add = [&](const char* text, NewTrackLogChoice value) {
        QPushButton* button = buttons->addButton(text, QDialogButtonBox::ActionRole);
        QObject::connect(button, &QPushButton::clicked, &dialog, [&dialog, &choice, value] {
            choice = value;
            dialog.accept();
        });
        return button;
    };
    add("&Overwrite", NewTrackLogChoice::Overwrite)->setDefault(true);
    add("&Append", NewTrackLogChoice::Append);
    add("&Cancel", NewTrackLogChoice::Cancel);

    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(grid);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return NewTrackLogChoice::Cancel;  // closed without a button
    }
    return choice;
}

TrackListAnswer run_track_list_dialog(QWidget* owner, const TrackListRequest& request) {
    QDialog dialog(owner);
    dialog.setWindowTitle(q(request.caption));
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (const auto& row : request.rows) {
        list->addItem(q(row));
    }
    list->setMinimumWidth(list->sizeHintForColumn(0) + 40);

    TrackListAnswer answer;
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* all = buttons->addButton("&All", QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(ok, &QPushButton::clicked, &dialog, [&] {
        answer.button = TrackListButton::Ok;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->isSelected()) {
                answer.selected_rows.push_back(i);
            }
        }
        dialog.accept();
    });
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
        return {};
    }
    return answer;
}

}  // namespace zk::gui
