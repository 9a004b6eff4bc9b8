/*
 * Builds the Flymaster and Top Navigator submenus of the Misc menu. Each submenu is added only
 * when the program's dispatch table has a worker for that device's access and protocol. The
 * Flymaster write commands first pass command_guard, then collect text in a modal form. The form's
 * OK handler copies the fields into a PilotDataRequest and validates them, keeping the dialog open
 * on error. An accepted request goes to dispatch_job with complete_menu_upload as its completion.
 * The Top Navigator command starts no job: it edits the UtcOffsetForTN setting through two combo
 * boxes.
 */
#include "shell/gui/instrument_setup_commands.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>
#include <string>
#include <vector>

#include "app/jobs/completion.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/jobs/dispatch.h"
#include "devices/aircotec/utc_offset.h"
#include "devices/flymaster/pilot_data.h"
#include "shell/gui/form_dialogs.h"
#include "shell/gui/main_window.h"

namespace zk::gui {

namespace {

// The captions serve both as dialog titles and as the titles of command_guard and the error boxes.
constexpr const char* kDataCaption = "Set Flymaster data";
constexpr const char* kIdsCaption = "Set Flymaster IDs";

// One text field of run_form: its label, the QLineEdit length limit, and the string that gives the
// starting text and receives the typed text on OK. The string must outlive the dialog.
struct Field {
    const char* label;
    int max_length;
    std::string* value;
};

// A form of text fields; OK runs check, which shows its own message and
// returns false to keep the dialog open.
bool run_form(QWidget* owner, const char* title, const std::vector<Field>& fields,
              const std::function<bool()>& check) {
    // The dialog lives on the stack. The widgets made with new below become its children through
    // its layouts and go with it when it is destroyed.
    QDialog dialog(owner);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    std::vector<QLineEdit*> edits;
    for (const Field& f : fields) {
        auto* edit = new QLineEdit(QString::fromStdString(*f.value));
        edit->setMaxLength(f.max_length);
        form->addRow(f.label, edit);
        edits.push_back(edit);
    }
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // Drops every connection of accepted, so that OK reaches the dialog only through the check
    // below.
    QObject::disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        // All fields are copied before check runs, so check sees the typed text. After a failed
        // check the strings already hold that text while the dialog stays open.
        for (std::size_t i = 0; i < fields.size(); ++i) *fields[i].value = edits[i]->text().toStdString();
        if (check()) dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // exec blocks in a nested event loop. The result is true only when OK was pressed and check
    // returned true.
    return dialog.exec() == QDialog::Accepted;
}

// The request travels in the job data's other member; complete_menu_upload runs when the job ends.
void start_pilot_data_job(App& app, const flymaster::PilotDataRequest& request) {
    JobData data;
    data.other = request;
    dispatch_job(app, kAccessWritePilotData, kProtocolFlymaster, 0, &complete_menu_upload, std::move(data));
}

// An identifier field: empty (unknown) or an unsigned number.
bool parse_id(const std::string& text, int32_t& id) {
    // -1 stands for unknown, so empty text succeeds with -1. Any non-digit, as in "12a", fails and
    // leaves id at -1.
    id = -1;
    if (text.empty()) return true;
    int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        // Example: "0042" accumulates 0, 0, 4, 42. The forms allow seven characters, at most
        // 9999999, which fits int32_t.
        value = value * 10 + (c - '0');
    }
    id = static_cast<int32_t>(value);
    return true;
}

// Whether the program's table has a worker for the cell (the menus show only
// what is built in).
bool built_in(const App& app, int access, int protocol) {
    // The application's own table is used when one is set, otherwise the standard one. A null
    // entry at (access, protocol) means no worker.
    const DispatchTable& table = app.jobs.table != nullptr ? *app.jobs.table : standard_dispatch_table();
    return table.at(access, protocol) != nullptr;
}

}  // namespace

void add_flymaster_commands(MainWindow& window, App& app, QMenu& misc) {
    // Without a pilot-data writer for Flymaster, no Flymaster submenu is added at all.
    if (!built_in(app, kAccessWritePilotData, kProtocolFlymaster)) return;
    QMenu* menu = misc.addMenu("Flymaster");
    // {} is an empty key sequence, so add_command sets no shortcut.
    window.add_command(menu, "Write Flymaster IDs", {}, [&window, &app] {
        // A nonzero guard result refuses the command before any dialog opens.
        if (command_guard(app, kIdsCaption) != 0) return;
        flymaster::PilotDataRequest request;
        // This command sends identifiers; the name command below leaves mode at the request's
        // default.
        request.mode = flymaster::PilotDataMode::PilotIds;
        // The two identifiers are typed as text and parsed into the request's integers only inside
        // check.
        std::string comp_id;
        std::string civl_id;
        const bool ok = run_form(&window, kIdsCaption,
                                 {{"Pilot name", 14, &request.pilot_name},
                                  {"Competition ID", 7, &comp_id},
                                  {"CIVL ID", 7, &civl_id}},
                                 [&] {
                                     // check_pilot_data returns a message for invalid data and
                                     // null when it passes; the message is shown and the form
                                     // stays open.
                                     if (const char* error = flymaster::check_pilot_data(request)) {
                                         error_box(app, error, kIdsCaption);
                                         return false;
                                     }
                                     // Both identifiers must parse. With ||, civl_id is not parsed
                                     // once comp_id fails.
                                     if (!parse_id(comp_id, request.comp_id) || !parse_id(civl_id, request.civl_id)) {
                                         error_box(app, "Bad input format", kIdsCaption);
                                         return false;
                                     }
                                     return true;
                                 });
        // ok is true only after check succeeded, so the request sent is the validated one.
        if (ok) start_pilot_data_job(app, request);
    });
    window.add_command(menu, "Write Flymaster Name", {}, [&window, &app] {
        if (command_guard(app, kDataCaption) != 0) return;
        flymaster::PilotDataRequest request;
        const bool ok = run_form(&window, kDataCaption,
                                 {{"Pilot name", 14, &request.pilot_name},
                                  {"Comp. number", 7, &request.competition_number},
                                  {"Glider brand", 14, &request.glider_brand},
                                  {"Glider model", 14, &request.glider_model}},
                                 [&] {
                                     if (const char* error = flymaster::check_pilot_data(request)) {
                                         error_box(app, error, kDataCaption);
                                         return false;
                                     }
                                     return true;
                                 });
        if (ok) start_pilot_data_job(app, request);
    });
    // No initial text is offered; the value lambda returns an empty string.
    window.add_command(menu, "Set Flymaster altitude alarm", {}, [&window, &app] {
        if (command_guard(app, kDataCaption) != 0) return;
        flymaster::PilotDataRequest request;
        request.mode = flymaster::PilotDataMode::AltitudeAlarm;
        const bool ok = run_value_dialog(
            &window, kDataCaption, "Altitude alarm", "m", [] { return std::string(); },
            [&](const std::string& text) {
                // parse_altitude_alarm stores the altitude in the request and returns an error
                // message, or null on success.
                if (const char* error = flymaster::parse_altitude_alarm(text, request.altitude)) {
                    error_box(app, error, kDataCaption);
                    return false;
                }
                return true;
            });
        if (ok) start_pilot_data_job(app, request);
    });
    // The toggle stores 1 or 0 under FlymasterPwrOff and starts no job.
    window.add_toggle(menu, "Pwr off after log read", "FlymasterPwrOff");
}

void add_topnav_commands(MainWindow& window, App& app, QMenu& misc) {
    // Gated on a TopNavigator track-log reader, since this command only changes a stored setting.
    if (!built_in(app, kAccessReadTrackLog, kProtocolTopNavigator)) return;
    QMenu* menu = misc.addMenu("TopNavigator");
    window.add_command(menu, "Set UTC offset for TN", {}, [&window, &app] {
        // Runs without command_guard and never dispatches a job.
        QDialog dialog(&window);
        dialog.setWindowTitle("Set UTC offset for TN");
        auto* layout = new QVBoxLayout(&dialog);
        auto* form = new QFormLayout;
        auto* hours = new QComboBox;
        // 25 entries from +12 down to -12, so index = 12 - h; for example h = -5 sits at index 17.
        // Each entry's data holds h.
        for (int h = 12; h >= -12; --h) hours->addItem(QString::number(h), h);
        auto* minutes = new QComboBox;
        // Index 0 means a half hour and index 1 means none.
        minutes->addItem("30");
        minutes->addItem("0");
        // utc_offset_choice splits the stored number into whole hours and a half-hour flag.
        const aircotec::UtcOffsetChoice current = aircotec::utc_offset_choice(app.settings.number("UtcOffsetForTN"));
        // Same mapping as when filling: hours 2 selects index 10.
        hours->setCurrentIndex(12 - current.hours);
        minutes->setCurrentIndex(current.half ? 0 : 1);
        form->addRow("Hours", hours);
        form->addRow("Minutes", minutes);
        layout->addLayout(form);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        layout->addWidget(buttons);
        if (dialog.exec() != QDialog::Accepted) return;
        // For example, +5 with "30" chosen gives {5, true}.
        const aircotec::UtcOffsetChoice chosen{hours->currentData().toInt(), minutes->currentIndex() == 0};
        // utc_offset_seconds turns the choice back into the single stored number.
        app.settings.set_number("UtcOffsetForTN", aircotec::utc_offset_seconds(chosen));
    });
}

}  // namespace zk::gui
