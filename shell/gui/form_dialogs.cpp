/*
 * Builds modal Qt dialogs for typed input: a multi-select list for splitting a log, the track
 * rotation coordinates, the two IGC save forms, the csv parameters and a single-value setting.
 * Each dialog lives on the stack, gets its widgets parented through its layouts and pre-filled
 * from the caller's fields struct, then hands the layout to run_checked, which adds the buttons
 * and runs the modal loop. Every click on the accept button passes a fresh snapshot of the widgets
 * to the caller's accept callback, and only its approval closes the dialog. The widgets are read a
 * second time to overwrite the fields struct, which cancelling leaves untouched.
 */
#include "shell/gui/form_dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace zk::gui {

namespace {

// fromStdString reads the bytes as UTF-8.
QString q(const std::string& text) { return QString::fromStdString(text); }

// The line edit is caught by the form and, once the form is added to a dialog layout, owned by the
// dialog. setMaxLength truncates a longer pre-filled value, so a five-character stored serial
// shows only its first three characters in a field capped at 3.
QLineEdit* add_field(QFormLayout& form, const char* label, const std::string& value, int max_length) {
    auto* edit = new QLineEdit(q(value));
    edit->setMaxLength(max_length);
    form.addRow(label, edit);
    return edit;
}

// Two check boxes of which at most one may be ticked.
void make_exclusive(QCheckBox* a, QCheckBox* b) {
    // Only ticking one box clears the other; unticking does nothing, so both may end up unticked.
    // The clear emits toggled(false) on the other box, which these handlers ignore, so the two
    // connections cannot loop.
    QObject::connect(a, &QCheckBox::toggled, b, [b](bool on) { if (on) b->setChecked(false); });
    QObject::connect(b, &QCheckBox::toggled, a, [a](bool on) { if (on) a->setChecked(false); });
}

// Save/OK runs check(); the dialog closes only when it returns true.
bool run_checked(QDialog& dialog, QVBoxLayout& layout, const char* accept_text, const char* cancel_text,
                 const std::function<bool()>& check) {
    // The buttons are built here rather than by the caller so that every form dialog gets the same
    // accept-then-check behaviour.
    auto* buttons = new QDialogButtonBox;
    QPushButton* save = buttons->addButton(accept_text, QDialogButtonBox::AcceptRole);
    save->setDefault(true);
    buttons->addButton(cancel_text, QDialogButtonBox::RejectRole);
    // With no receiver on accepted, clicking the AcceptRole button never closes the dialog by
    // itself; closing goes only through the clicked handler below.
    QObject::disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    // Capturing dialog and check by reference holds because exec below blocks in this function
    // until the dialog is closed. When check returns false the dialog stays open with the user's
    // edits still in the fields.
    QObject::connect(save, &QPushButton::clicked, &dialog, [&dialog, &check] {
        if (check()) {
            dialog.accept();
        }
    });
    // Cancel, Escape and the window's close button all reject without calling check.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addWidget(buttons);
    // Accepted can only come from dialog.accept() in the handler above, that is, after check
    // approved.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace

// Cancel yields the answer as default-constructed with ok not set. OK yields ok true plus the
// indices of the selected rows, which may be empty.
SplitLogAnswer run_split_log_dialog(QWidget* owner, const SplitLogRequest& request) {
    QDialog dialog(owner);
    dialog.setWindowTitle(q(request.title));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(q(request.text)));
    auto* list = new QListWidget;
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A fixed-width font keeps column-formatted rows aligned.
    list->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    for (const auto& row : request.rows) {
        list->addItem(q(row));
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    SplitLogAnswer answer;
    if (dialog.exec() != QDialog::Accepted) {
        return answer;
    }
    answer.ok = true;
    // Walking the list in order gives ascending indices whatever the click order: selecting rows 3
    // and then 1 of five yields {1, 3}.
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) {
            answer.selected_rows.push_back(i);
        }
    }
    return answer;
}

bool run_rotate_track_dialog(QWidget* owner, RotateTrackFields& fields,
                             const std::function<bool(const RotateTrackFields&)>& accept) {
    QDialog dialog(owner);
    dialog.setWindowTitle("Rotate Track");
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(
        "Select the vector determined by the start and end positions. This vector is rotated so that the start "
        "position is placed at latitude 0, longitude 0. The vector is then rotated so that it is placed along the "
        "equator and with direction eastwards.\n\nThe selected track is then moved using the same rotation "
        "constants.");
    text->setWordWrap(true);
    layout->addWidget(text);
    layout->addWidget(new QLabel("Formats: DDD.dddddd, DDD MM.mmm or DDD MM SS.ss with N/S/E/W or +/-"));
    auto* form = new QFormLayout;
    QLineEdit* start_lat = add_field(*form, "Start latitude", fields.start_latitude, 40);
    QLineEdit* start_lon = add_field(*form, "Start longitude", fields.start_longitude, 40);
    QLineEdit* end_lat = add_field(*form, "End latitude", fields.end_latitude, 40);
    QLineEdit* end_lon = add_field(*form, "End longitude", fields.end_longitude, 40);
    layout->addLayout(form);
    // Builds a new struct from the four edits on each call; it runs once per accept click and once
    // more after closing, when the widgets still exist because the dialog is a local.
    const auto read = [&] {
        return RotateTrackFields{start_lat->text().toStdString(), start_lon->text().toStdString(),
                                 end_lat->text().toStdString(), end_lon->text().toStdString()};
    };
    const bool ok = run_checked(dialog, *layout, "OK", "Cancel", [&] { return accept(read()); });
    if (ok) {
        // The fields are written only on OK, so a cancelled dialog leaves the caller's previous
        // coordinates.
        fields = read();
    }
    return ok;
}

bool run_igc_format_dialog(QWidget* owner, IgcFormatFields& fields,
                           const std::function<bool(const IgcFormatFields&)>& accept) {
    QDialog dialog(owner);
    dialog.setWindowTitle("IGC File Format");
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    QLineEdit* pilot = add_field(*form, "&Pilot", fields.pilot, 80);
    QLineEdit* flight = add_field(*form, "&Flight # (1-35)", fields.flight_number, 10);
    // Capped at three characters, matching the placeholder.
    QLineEdit* serial = add_field(*form, "FR serial no.", fields.fr_serial, 3);
    serial->setPlaceholderText("3 alpha/num");
    QLineEdit* glider_type = add_field(*form, "&Glider Type", fields.glider_type, 80);
    QLineEdit* glider_id = add_field(*form, "Glider &ID", fields.glider_id, 80);
    // Alt+S belongs to "&Save" in this dialog.
    QLineEdit* site = add_field(*form, "Si&te", fields.site, 80);
    QLineEdit* klass = add_field(*form, "&Class", fields.competition_class, 80);
    layout->addLayout(form);
    auto* long_name = new QCheckBox("Save with IGC long file name");
    auto* short_name = new QCheckBox("Save with IGC short file name");
    auto* enl = new QCheckBox("Add ENL from trk depth");
    long_name->setChecked(fields.long_name);
    // When both flags arrive set, the long name wins: long true, short true ticks only the
    // long-name box, so the exclusive pair starts consistent.
    short_name->setChecked(fields.short_name && !fields.long_name);
    enl->setChecked(fields.add_enl);
    // Connected after the initial setChecked calls, so pre-filling does not trigger the mutual
    // clearing.
    make_exclusive(long_name, short_name);
    for (QCheckBox* box : {long_name, short_name, enl}) {
        layout->addWidget(box);
    }
    const auto read = [&] {
        IgcFormatFields f;
        f.pilot = pilot->text().toStdString();
        f.flight_number = flight->text().toStdString();
        f.fr_serial = serial->text().toStdString();
        f.glider_type = glider_type->text().toStdString();
        f.glider_id = glider_id->text().toStdString();
        f.site = site->text().toStdString();
        f.competition_class = klass->text().toStdString();
        f.long_name = long_name->isChecked();
        f.short_name = short_name->isChecked();
        f.add_enl = enl->isChecked();
        return f;
    };
    // The "&Save" accelerator takes Alt+S, which is why the site field uses Alt+T.
    const bool ok = run_checked(dialog, *layout, "&Save", "Cancel", [&] { return accept(read()); });
    if (ok) {
        fields = read();
    }
    return ok;
}

bool run_igc_raw_save_dialog(QWidget* owner, IgcRawSaveFields& fields,
                             const std::function<bool(const IgcRawSaveFields&)>& accept) {
    QDialog dialog(owner);
    dialog.setWindowTitle("Save IGC track log from GPS");
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    // This flight field allows 7 characters, against 10 in the IGC format dialog.
    QLineEdit* flight = add_field(*form, "&Flight # (1-35)", fields.flight_number, 7);
    layout->addLayout(form);
    auto* long_name = new QCheckBox("Save with IGC &long file name");
    auto* short_name = new QCheckBox("Save with IGC &short file name");
    long_name->setChecked(fields.long_name);
    short_name->setChecked(fields.short_name && !fields.long_name);
    make_exclusive(long_name, short_name);
    layout->addWidget(long_name);
    layout->addWidget(short_name);
    const auto read = [&] {
        IgcRawSaveFields f;
        f.flight_number = flight->text().toStdString();
        f.long_name = long_name->isChecked();
        f.short_name = short_name->isChecked();
        return f;
    };
    // Unlike the other dialogs, the cancel button here has its own accelerator, Alt+C.
    const bool ok = run_checked(dialog, *layout, "&Save", "&Cancel", [&] { return accept(read()); });
    if (ok) {
        fields = read();
    }
    return ok;
}

bool run_csv_parameters_dialog(QWidget* owner, CsvParameterFields& fields,
                               const std::function<bool(const CsvParameterFields&)>& accept) {
    QDialog dialog(owner);
    dialog.setWindowTitle("Set additional csv parameters");
    auto* layout = new QVBoxLayout(&dialog);
    auto* absolute = new QCheckBox("Time (dd/mm/yyyy hh:mm:ss)");
    auto* elapsed = new QCheckBox("Elapsed time");
    auto* from_start = new QCheckBox("Distance from start");
    auto* accumulated = new QCheckBox("Accumulated distance (km)");
    absolute->setChecked(fields.absolute_time);
    elapsed->setChecked(fields.elapsed_time);
    from_start->setChecked(fields.distance_from_start);
    accumulated->setChecked(fields.accumulated_distance);
    for (QCheckBox* box : {absolute, elapsed, from_start, accumulated}) {
        layout->addWidget(box);
    }
    auto* form = new QFormLayout;
    QLineEdit* speed = add_field(*form, "Speed last N seconds (km/h)", fields.speed_seconds, 10);
    QLineEdit* vario = add_field(*form, "Climb last N seconds (m/s)", fields.vario_seconds, 10);
    QLineEdit* bearing = add_field(*form, "Bearing last N seconds", fields.bearing_seconds, 10);
    layout->addLayout(form);
    // The three seconds fields are passed to accept as typed text, blank included; the dialog
    // itself does no parsing.
    layout->addWidget(new QLabel("To omit use blank or 0."));
    auto* bearing_400 = new QCheckBox("400 degrees");
    bearing_400->setChecked(fields.bearing_400);
    layout->addWidget(bearing_400);
    const auto read = [&] {
        CsvParameterFields f;
        f.absolute_time = absolute->isChecked();
        f.elapsed_time = elapsed->isChecked();
        f.distance_from_start = from_start->isChecked();
        f.accumulated_distance = accumulated->isChecked();
        f.speed_seconds = speed->text().toStdString();
        f.vario_seconds = vario->text().toStdString();
        f.bearing_seconds = bearing->text().toStdString();
        f.bearing_400 = bearing_400->isChecked();
        return f;
    };
    const bool ok = run_checked(dialog, *layout, "OK", "Cancel", [&] { return accept(read()); });
    if (ok) {
        fields = read();
    }
    return ok;
}

bool run_value_dialog(QWidget* owner, const std::string& title, const std::string& explanation,
                      const std::string& unit, const std::function<std::string()>& current,
                      const std::function<bool(const std::string&)>& accept) {
    QDialog dialog(owner);
    dialog.setWindowTitle(q(title));
    auto* layout = new QVBoxLayout(&dialog);
    auto* text = new QLabel(q(explanation));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* form = new QFormLayout;
    // The field has an empty label and takes its initial text from one call to current(); its
    // 12-character cap also bounds what accept receives.
    QLineEdit* field = add_field(*form, "", current(), 12);
    // The unit sits on its own row below the field.
    form->addRow(new QLabel(q(unit)));
    layout->addLayout(form);
    // Both branches return bool, matching run_checked's check signature; the result of the modal
    // loop is returned directly because the caller's setting is applied by accept itself.
    return run_checked(dialog, *layout, "OK", "Cancel", [&] {
        if (accept(field->text().toStdString())) {
            return true;
        }
        // current() is called again at this point rather than reusing the first value, so the
        // field shows the stored setting as it is after the rejected attempt.
        field->setText(q(current()));
        return false;
    });
}

}  // namespace zk::gui
