/*
 * Qt dialogs for competition mode: two that choose a pilot by ID or from a pilot list that has
 * been read, one for the competition times and one that turns the mode on. The pilot dialogs use a
 * fields struct as both input and output. On OK they copy the widgets back into it and call the
 * accept callback, and they close only when that returns true. PilotPicker links the list and the
 * ID fields both ways, and its filling flag keeps the changes it makes itself from starting
 * lookups. A browse callback may replace the list in the fields, and the picker then reloads from
 * them. Widgets are created with new and owned by the dialog through its layouts.
 */
#include "shell/gui/competition_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "competition/competition_times.h"
#include "competition/pilot_choice.h"
#include "competition/pilot_list_file.h"
#include "core/app/app.h"

namespace zk::gui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }
std::string s(const QString& text) { return text.toStdString(); }

// A negative ID shows as an empty field.
QString id_text(int32_t id) { return id < 0 ? QString() : QString::number(id); }

// The list part shared by both pilot dialogs.
struct PilotPicker {
    // The widgets belong to the dialog; the picker only points at them.
    QListWidget* list = nullptr;
    QLineEdit* comp = nullptr;
    QLineEdit* civl = nullptr;
    QLineEdit* name = nullptr;  // only in "Save competition log"
    // Not owned. Null means no list is loaded, and lookups by ID then do nothing.
    const PilotList* pilots = nullptr;
    // Set while the picker changes widgets itself, so the signals this causes do not run lookups
    // or refills.
    bool filling = false;

    // clear() and setCurrentRow() both emit currentRowChanged, and with filling set the ID and
    // name fields keep their text. A selected row out of range leaves no row selected.
    void load(const std::vector<std::string>& rows, int selected, bool enabled) {
        filling = true;
        list->clear();
        for (const std::string& row : rows) list->addItem(q(row));
        list->setEnabled(enabled);
        if (selected >= 0 && selected < list->count()) list->setCurrentRow(selected);
        filling = false;
    }
    // A list row maps through row_entries to an index into pilots->entries, and a row or entry out
    // of range gives null. With row_entries {2, -1} and three pilots, row 0 gives entry 2 and row
    // 1 gives null.
    const PilotEntry* entry_of_row(const std::vector<int>& row_entries, int row) const {
        if (pilots == nullptr || row < 0 || row >= static_cast<int>(row_entries.size())) return nullptr;
        const int entry = row_entries[static_cast<std::size_t>(row)];
        return entry >= 0 && entry < pilots->count() ? &pilots->entries[static_cast<std::size_t>(entry)] : nullptr;
    }
    // A null entry clears the fields, while keep_comp and keep_civl spare the field the user is
    // typing in. The name field is set only where it exists.
    void fill_from(const PilotEntry* entry, bool keep_comp, bool keep_civl) {
        filling = true;
        if (!keep_comp) comp->setText(entry ? id_text(entry->comp_id) : QString());
        if (!keep_civl) civl->setText(entry ? id_text(entry->civl_id) : QString());
        if (name != nullptr) name->setText(entry ? q(entry->name) : QString());
        filling = false;
    }
    // Typing an ID looks the pilot up and fills the other fields (or clears them).
    void wire(QDialog& dialog, const std::vector<int>* row_entries) {
        // Choosing a row fills every field, or clears them for a row without a pilot.
        QObject::connect(list, &QListWidget::currentRowChanged, &dialog, [this, row_entries](int row) {
            if (!filling) fill_from(entry_of_row(*row_entries, row), false, false);
        });
        // textEdited fires only on user edits and not on setText, so the text fill_from writes
        // does not call this again.
        const auto typed = [this, row_entries](bool comp_typed) {
            if (filling || pilots == nullptr) return;
            int32_t id = -1;
            const QString text = comp_typed ? comp->text() : civl->text();
            // Text that is not a valid ID leaves every field and the selection as they are.
            if (parse_id_field(s(text), id) != 0) return;
            const int entry = comp_typed ? pilot_with_comp_id(*pilots, id) : pilot_with_civl_id(*pilots, id);
            const PilotEntry* found = entry >= 0 ? &pilots->entries[static_cast<std::size_t>(entry)] : nullptr;
            // An ID with no pilot clears the other fields but keeps the one being typed.
            fill_from(found, comp_typed, !comp_typed);
            if (found != nullptr) {
                // Each row showing the found entry is selected in turn, so the last such row ends
                // up current; filling keeps each selection from refilling the fields.
                for (std::size_t r = 0; r < row_entries->size(); ++r) {
                    if ((*row_entries)[r] == entry) {
                        filling = true;
                        list->setCurrentRow(static_cast<int>(r));
                        filling = false;
                    }
                }
            }
        };
        QObject::connect(comp, &QLineEdit::textEdited, &dialog, [typed] { typed(true); });
        QObject::connect(civl, &QLineEdit::textEdited, &dialog, [typed] { typed(false); });
    }
};

// With a count of 0 the caption has no number.
QString list_label(int count) {
    return count > 0 ? QString("&Select pilot from list (%1 pilots)").arg(count) : QString("&Select pilot from list");
}

}  // namespace

bool run_competition_pilot_dialog(QWidget* owner, CompetitionPilotFields& fields,
                                  const std::function<bool(const CompetitionPilotFields&)>& accept) {
    QDialog dialog(owner);
    dialog.setWindowTitle(q(fields.title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    PilotPicker picker;
    picker.pilots = fields.pilots;
    picker.comp = new QLineEdit(q(fields.comp_id));
    picker.civl = new QLineEdit(q(fields.civl_id));
    picker.name = new QLineEdit(q(fields.pilot_name));
    picker.name->setMaxLength(static_cast<int>(kDialogPilotNameMax));
    form->addRow("C&OMP ID", picker.comp);
    form->addRow("CI&VL ID", picker.civl);
    form->addRow("&Pilot name", picker.name);
    layout->addLayout(form);

    auto* list_row = new QHBoxLayout;
    auto* list_file = new QLabel(q(fields.list_file));
    auto* browse_list = new QPushButton("B&rowse...");
    list_row->addWidget(list_file, 1);
    list_row->addWidget(browse_list);
    layout->addLayout(list_row);
    auto* list_caption = new QLabel(list_label(static_cast<int>(fields.rows.size())));
    layout->addWidget(list_caption);
    picker.list = new QListWidget;
    list_caption->setBuddy(picker.list);
    layout->addWidget(picker.list);
    // Loaded before wire connects the signals, so the first selection does not overwrite the IDs
    // passed in.
    picker.load(fields.rows, fields.selected_row, fields.list_enabled);
    // row_entries is held by pointer into fields, so lookups see the new rows when a browse
    // changes that vector.
    picker.wire(dialog, &fields.row_entries);

    auto* folder_row = new QHBoxLayout;
    auto* folder = new QLineEdit(q(fields.folder));
    auto* browse_folder = new QPushButton("&Browse...");
    folder_row->addWidget(folder, 1);
    folder_row->addWidget(browse_folder);
    layout->addLayout(folder_row);

    // With no callback, or when it returns false, the dialog stays as it was. Otherwise the label,
    // caption, pilot pointer and rows are all taken again from fields.
    QObject::connect(browse_list, &QPushButton::clicked, &dialog, [&] {
        if (!fields.browse_list || !fields.browse_list(fields)) return;
        list_file->setText(q(fields.list_file));
        list_caption->setText(list_label(static_cast<int>(fields.rows.size())));
        picker.pilots = fields.pilots;
        picker.load(fields.rows, fields.selected_row, fields.list_enabled);
    });
    QObject::connect(browse_folder, &QPushButton::clicked, &dialog, [&] {
        // The suggested name is only a pattern; from the chosen path just the folder part, up to
        // the last '/', is kept.
        const QString suggested = folder->text() + "/<Name>.<Time>.<CIVLID>.<COMPID>";
        const QString chosen = QFileDialog::getSaveFileName(&dialog, "Get track log folder", suggested,
                                                            "Comp. files (*.kml);;All files (*)");
        if (!chosen.isEmpty()) folder->setText(chosen.left(chosen.lastIndexOf('/')));
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // The fields are written before accept is asked, so they keep the edits even when accept
    // refuses and the dialog stays open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        fields.comp_id = s(picker.comp->text());
        fields.civl_id = s(picker.civl->text());
        fields.pilot_name = s(picker.name->text());
        fields.folder = s(folder->text());
        fields.selected_row = picker.list->currentRow();
        if (accept(fields)) dialog.accept();
    });
    // True only after an accept that returned true; Cancel or closing the window gives false.
    return dialog.exec() == QDialog::Accepted;
}

bool run_select_pilot_dialog(QWidget* owner, SelectPilotFields& fields,
                             const std::function<bool(const SelectPilotFields&)>& accept) {
    QDialog dialog(owner);
    dialog.setWindowTitle(q(fields.title));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel("Running in competition mode. Type your CIVL and/or pilot ID, or select from a list."));
    auto* list_row = new QHBoxLayout;
    auto* list_file = new QLabel(q(fields.list_file));
    auto* browse = new QPushButton("&Browse...");
    list_row->addWidget(list_file, 1);
    list_row->addWidget(browse);
    layout->addLayout(list_row);
    auto* list_caption = new QLabel(list_label(static_cast<int>(fields.rows.size())));
    layout->addWidget(list_caption);
    PilotPicker picker;
    picker.pilots = fields.pilots;
    picker.list = new QListWidget;
    list_caption->setBuddy(picker.list);
    layout->addWidget(picker.list);
    layout->addWidget(new QLabel("Pilot ID(s) to be uploaded as waypoint(s):"));
    auto* form = new QFormLayout;
    picker.comp = new QLineEdit(q(fields.comp_id));
    picker.civl = new QLineEdit(q(fields.civl_id));
    form->addRow("C&OMPID", picker.comp);
    form->addRow("CI&VLID", picker.civl);
    layout->addLayout(form);
    // The -NNN choice is passed back only through fields.nnn.
    auto* nnn = new QCheckBox("-NNN");
    nnn->setChecked(fields.nnn);
    layout->addWidget(nnn);
    // As in the other dialog, the rows are loaded before the signals are wired.
    picker.load(fields.rows, fields.selected_row, fields.list_enabled);
    picker.wire(dialog, &fields.row_entries);
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&] {
        if (!fields.browse_list || !fields.browse_list(fields)) return;
        list_file->setText(q(fields.list_file));
        list_caption->setText(list_label(static_cast<int>(fields.rows.size())));
        picker.pilots = fields.pilots;
        picker.load(fields.rows, fields.selected_row, fields.list_enabled);
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        fields.comp_id = s(picker.comp->text());
        fields.civl_id = s(picker.civl->text());
        fields.selected_row = picker.list->currentRow();
        fields.nnn = nnn->isChecked();
        if (accept(fields)) dialog.accept();
    });
    return dialog.exec() == QDialog::Accepted;
}

namespace {

// The fields start from the CompTimeStart and CompTimeStop settings, and the dialog's outcome is
// not returned.
void run_competition_times_dialog(QWidget* owner, App& app) {
    QDialog dialog(owner);
    dialog.setWindowTitle("Set Competition Times");
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(QString::fromUtf8(kCompetitionTimesText.data(), static_cast<int>(kCompetitionTimesText.size())));
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLabel(QString::fromUtf8(kCompetitionTimesFormat.data(),
                                                   static_cast<int>(kCompetitionTimesFormat.size()))));
    auto* form = new QFormLayout;
    auto* start = new QLineEdit(q(competition_time_field(static_cast<uint32_t>(app.settings.number("CompTimeStart")))));
    auto* stop = new QLineEdit(q(competition_time_field(static_cast<uint32_t>(app.settings.number("CompTimeStop")))));
    form->addRow("Start", start);
    form->addRow("Stop", stop);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // OK closes the dialog only when set_competition_times returns 0; otherwise it stays open
        // with the typed text.
        if (set_competition_times(app, s(start->text()), s(stop->text())) == 0) dialog.accept();
    });
    dialog.exec();
}

}  // namespace

bool run_competition_mode_dialog(QWidget* owner, App& app) {
    QDialog dialog(owner);
    dialog.setWindowTitle("Competition Mode");
    auto* layout = new QVBoxLayout(&dialog);
    auto* enabled = new QCheckBox("Competition &mode enabled");
    enabled->setChecked(app.settings.number("CompMode") != 0);
    layout->addWidget(enabled);
    auto* read_row = new QHBoxLayout;
    auto* read = new QPushButton("&Read pilot list");
    // Left empty when no list has been read.
    auto* count = new QLabel(app.pilots.empty() ? QString() : QString("%1 pilots").arg(app.pilots.count()));
    read_row->addWidget(read);
    read_row->addWidget(count, 1);
    layout->addLayout(read_row);
    auto* times = new QPushButton("&Set comp. time");
    layout->addWidget(times);
    auto* start = new QLabel(q(competition_start_line(app)));
    auto* stop = new QLabel(q(competition_stop_line(app)));
    layout->addWidget(start);
    layout->addWidget(stop);
    // Reading a list and setting times take effect even when the dialog is cancelled.
    QObject::connect(read, &QPushButton::clicked, &dialog, [&] {
        // A failed read leaves the count label as it was.
        if (read_pilot_list(app, std::nullopt, true) == 0) count->setText(QString("%1 pilots").arg(app.pilots.count()));
    });
    QObject::connect(times, &QPushButton::clicked, &dialog, [&] {
        // The time labels are refreshed after the times dialog, whether it was accepted or
        // cancelled.
        run_competition_times_dialog(&dialog, app);
        start->setText(q(competition_start_line(app)));
        stop->setText(q(competition_stop_line(app)));
    });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Only OK writes CompMode; Cancel returns false and leaves it untouched.
    if (dialog.exec() != QDialog::Accepted) return false;
    app.settings.set_number("CompMode", enabled->isChecked() ? 1 : 0);
    return true;
}

}  // namespace zk::gui
