/*
 * Builds the main window's File, Edit, device, Misc and View menus, and implements several
 * MainWindow methods: transfer abort, clipboard copy, test track loading and shutdown. The device
 * menus come from two static tables of DeviceCommand rows. A row appears only when the dispatch
 * table in use (the app's own, or the standard one) has a worker for its access and protocol pair,
 * and each row's handler keeps a reference to the static row. Settings are read and written
 * through app.settings by key, and the value dialogs route typed text through parsers such as
 * set_loop_gap_text, which return 0 on success. All handlers capture App and MainWindow by
 * reference, so both must outlive the menus. close_program fixes the shutdown order: stop a
 * transfer, wait for the worker while serving events, clear the data, save the settings, then
 * delete the track view.
 */
#include "shell/gui/gui_commands.h"

#include "app/competition/competition_cycle.h"
#include "competition/competition_save.h"
#include "competition/pilot_list_file.h"
#include "shell/gui/competition_dialogs.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <charconv>

#include "analysis/contest/contest_settings.h"
#include "analysis/filters/filter_settings.h"
#include "analysis/filters/rotate_track.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "app/jobs/dispatch_table.h"
#include "formats/tracks/clipboard_text.h"
#include "core/model/test_track.h"
#include "core/model/track_install.h"
#include "core/model/waypoint_edit.h"
#include "formats/igc/igc_commands.h"
#include "formats/igc/igc_verify.h"
#include "formats/kml/kml_animation.h"
#include "formats/kml/kml_convert.h"
#include "formats/tracks/track_commands.h"
#include "formats/waypoints/waypoint_commands.h"
#include "shell/gui/ctr_menu.h"
#include "shell/gui/device_commands.h"
#include "shell/gui/flight_view.h"
#include "shell/gui/form_dialogs.h"
#include "shell/gui/instrument_setup_commands.h"
#include "shell/gui/main_window.h"
#include "shell/gui/olc_dialog.h"
#include "shell/gui/port_dialog.h"
#include "shell/gui/progress_run.h"
#include "shell/gui/statistics_dialog.h"
#include "shell/gui/tool_dialogs.h"
#include "shell/gui/track_view.h"
#include "shell/gui/waypoint_editor.h"

namespace zk::gui {

namespace {

// A device command of the menus; shown only when its worker is built in.
struct DeviceCommand {
    // Menu label; the character after & becomes its accelerator.
    const char* text;
    // Shortcut text for QKeySequence; an empty string gives no shortcut.
    const char* keys;
    // Chooses which start function run_device_command calls, and is the first key of the dispatch
    // lookup.
    int access;
    int protocol;
    // Passed unchanged to the start function. In several rows it equals the rate in the label,
    // e.g. 57600; in the Leonardo Pro waypoint rows, 1 marks the competition-waypoint variant.
    int parameter;
    int name_mode;           // waypoint sends only
    const char* quick_text;  // quick-read button, or null
};

// Several rows share a protocol and differ only in label or parameter. For example, the four Log
// It rows all use kProtocolLogIt, with 57600, 38400, 19200 and 115200.
const DeviceCommand kLogCommands[] = {
    {"Read &Garmin", "Ctrl+G", kAccessReadTrackLog, kProtocolGarminSerial, 0, 0, "Garmin (RS232)"},
    {"Read Garmin &USB", "Ctrl+U", kAccessReadTrackLog, kProtocolGarminUsb, 0, 0, "Garmin (USB)"},
    {"Read &IQ-Compeo(+)/Competino(+)", "Ctrl+E", kAccessReadTrackLog, kProtocolFlytec, 0, 0, "Compeo/Competino"},
    {"Read &Flytec 50xx/60xx", "Ctrl+F", kAccessReadTrackLog, kProtocolFlytec, 0, 0, "Flytec 5020/5030"},
    {"Read all &IQ Tracks", "", kAccessReadTrackLog, kProtocolFlytecAllTracks, 0, 0, nullptr},
    {"Read all &Flytec Tracks", "", kAccessReadTrackLog, kProtocolFlytecAllTracks, 0, 0, nullptr},
    {"Read &XC Trainer (MXP at 57600)", "Ctrl+X", kAccessReadTrackLog, kProtocolXcTrainerMxp, 57600, 0,
     "XC Trainer (MXP)"},
    {"Read &XC Trainer (57600)", "", kAccessReadTrackLog, kProtocolXcTrainer, 0, 0, nullptr},
    {"Read &Top Nav (MXP at 57600)", "Ctrl+T", kAccessReadTrackLog, kProtocolTopNavigatorMxp, 57600, 0,
     "TopNav (2002)"},
    {"Read &Top Navigator (TNCM)", "Ctrl+Alt+T", kAccessReadTrackLog, kProtocolTopNavigator, 0, 0, nullptr},
    {"Read Log It (&57600)", "Ctrl+L", kAccessReadTrackLog, kProtocolLogIt, 57600, 0, nullptr},
    {"Read Log It (&38400)", "", kAccessReadTrackLog, kProtocolLogIt, 38400, 0, nullptr},
    {"Read Log It (&19200)", "", kAccessReadTrackLog, kProtocolLogIt, 19200, 0, nullptr},
    {"Read Tracklogger (115&200)", "", kAccessReadTrackLog, kProtocolLogIt, 115200, 0, nullptr},
    {"Read &MLR", "Ctrl+M", kAccessReadTrackLog, kProtocolMlr, 0, 0, "MLR types"},
    {"Read Leonardo (MLR)", "Ctrl+R", kAccessReadTrackLog, kProtocolMlr, 0, 0, nullptr},
    {"Read Leonardo (New)", "", kAccessReadTrackLog, kProtocolLeonardoPro, 0, 0, nullptr},
    {"Read Graviter (all tracks)", "", kAccessReadTrackLog, kProtocolGraviter, 0, 0, nullptr},
    {"Read Magella&n (9600)", "Ctrl+N", kAccessReadTrackLog, kProtocolMagellan, 0, 0, nullptr},
    {"Read Fl&ymaster", "Ctrl+Y", kAccessReadTrackLog, kProtocolFlymaster, 0, 0, "Flymaster"},
    {"Read DSX", "", kAccessReadTrackLog, kProtocolDsx, 0, 0, nullptr},
    {"Read MTK/Pentagram (38400)", "", kAccessReadTrackLog, kProtocolMtk, 38400, 0, nullptr},
    {"Read MTK/Pentagram (115200)", "", kAccessReadTrackLog, kProtocolMtk, 115200, 0, nullptr},
    {"Read IQ Basic / Flytec 6015", "", kAccessReadTrackLog, kProtocolIqBasic, 0, 0, nullptr},
    {"Read Ascent", "", kAccessReadTrackLog, kProtocolAscent, 0, 0, nullptr},
};

// The send rows for one protocol differ only in name_mode (plain, only name, ID+name, only ID), so
// one worker serves up to three menu entries.
const DeviceCommand kWaypointCommands[] = {
    {"Read &Garmin", "", kAccessReadWaypoints, kProtocolGarminSerial, 0, 0, nullptr},
    {"Read Garmin (&USB)", "", kAccessReadWaypoints, kProtocolGarminUsb, 0, 0, nullptr},
    {"Read &Compeo(+)/Competino(+)", "", kAccessReadWaypoints, kProtocolFlytec, 0, 0, nullptr},
    {"Read &Flytec 50xx/60xx", "", kAccessReadWaypoints, kProtocolFlytec, 0, 0, nullptr},
    {"Read &IqBasic/Flytec 6015", "", kAccessReadWaypoints, kProtocolIqBasic, 0, 0, nullptr},
    {"Read &MLR (NMEA)", "", kAccessReadWaypoints, kProtocolMlr, 0, 0, nullptr},
    {"Read &MLR (Fast)", "", kAccessReadWaypoints, kProtocolMlrFastWaypoints, 0, 0, nullptr},
    {"Read M&agellan (9600)", "", kAccessReadWaypoints, kProtocolMagellan, 0, 0, nullptr},
    {"Read &Top Navigator", "", kAccessReadWaypoints, kProtocolTopNavigator, 0, 0, nullptr},
    {"Read &XC Trainer", "", kAccessReadWaypoints, kProtocolXcTrainer, 0, 0, nullptr},
    {"Read Fl&ymaster", "", kAccessReadWaypoints, kProtocolFlymaster, 0, 0, nullptr},
    {"Read &Leonardo Pro User Wpts", "", kAccessReadWaypoints, kProtocolLeonardoPro, 0, 0, nullptr},
    {"Read &Leonardo Pro Comp Wpts", "", kAccessReadWaypoints, kProtocolLeonardoPro, 1, 0, nullptr},
    {"Send to &Garmin", "", kAccessSendWaypoints, kProtocolGarminSerial, 0, kNamePlain, nullptr},
    {"Send to Garmin (&USB)", "", kAccessSendWaypoints, kProtocolGarminUsb, 0, kNamePlain, nullptr},
    {"Send to &MLR", "", kAccessSendWaypoints, kProtocolMlr, 0, kNamePlain, nullptr},
    {"Send to M&agellan (9600)", "", kAccessSendWaypoints, kProtocolMagellan, 0, kNamePlain, nullptr},
    {"Send to &Top Navigator", "", kAccessSendWaypoints, kProtocolTopNavigator, 0, kNamePlain, nullptr},
    {"Send to &XC Trainer", "", kAccessSendWaypoints, kProtocolXcTrainer, 0, kNamePlain, nullptr},
    {"Send to &Digifly Leonardo", "", kAccessSendWaypoints, kProtocolMlr, 0, kNamePlain, nullptr},
    {"Send to &Compeo(+)/Competino(+) (Only Name)", "", kAccessSendWaypoints, kProtocolFlytec, 0, kNameOnlyName,
     nullptr},
    {"Send to &Flytec 50xx/60xx (Only Name)", "", kAccessSendWaypoints, kProtocolFlytec, 0, kNameOnlyName, nullptr},
    {"Send to &IqBasic/Flytec 6015 (Only Name)", "", kAccessSendWaypoints, kProtocolIqBasic, 0, kNameOnlyName,
     nullptr},
    {"Send to Fl&ymaster (Only Name)", "", kAccessSendWaypoints, kProtocolFlymaster, 0, kNameOnlyName, nullptr},
    {"Send to Compeo(+)/Competino(+) (ID+Name)", "", kAccessSendWaypoints, kProtocolFlytec, 0, kNameIdAndName,
     nullptr},
    {"Send to Flytec 50xx/60xx (ID+Name)", "", kAccessSendWaypoints, kProtocolFlytec, 0, kNameIdAndName, nullptr},
    {"Send to IqBasic/Flytec 6015 (ID+Name)", "", kAccessSendWaypoints, kProtocolIqBasic, 0, kNameIdAndName,
     nullptr},
    {"Send to Flymaster (ID+Name)", "", kAccessSendWaypoints, kProtocolFlymaster, 0, kNameIdAndName, nullptr},
    {"Send to Compeo(+)/Competino(+) (Only ID)", "", kAccessSendWaypoints, kProtocolFlytec, 0, kNameOnlyId, nullptr},
    {"Send to Flytec 50xx/60xx (Only ID)", "", kAccessSendWaypoints, kProtocolFlytec, 0, kNameOnlyId, nullptr},
    {"Send to IqBasic/Flytec 6015 (OnlyID)", "", kAccessSendWaypoints, kProtocolIqBasic, 0, kNameOnlyId, nullptr},
    {"Send to Flymaster (Only ID)", "", kAccessSendWaypoints, kProtocolFlymaster, 0, kNameOnlyId, nullptr},
    {"Send to &Leonardo Pro (User wpts.)", "", kAccessSendWaypoints, kProtocolLeonardoPro, 0, kNamePlain, nullptr},
    {"Send to &Leonardo Pro (Comp. wpts)", "", kAccessSendWaypoints, kProtocolLeonardoPro, 1, kNamePlain, nullptr},
};

// True when the table has a worker at (access, protocol). An app without its own table is checked
// against the standard one.
bool built_in(const App& app, const DeviceCommand& command) {
    const DispatchTable& table = app.jobs.table != nullptr ? *app.jobs.table : standard_dispatch_table();
    return table.at(command.access, command.protocol) != nullptr;
}

// Only sends pass name_mode on; an access value outside the three cases does nothing.
void run_device_command(App& app, const DeviceCommand& c) {
    switch (c.access) {
    case kAccessReadTrackLog: start_track_read(app, c.protocol, c.parameter); break;
    case kAccessReadWaypoints: start_waypoint_read(app, c.protocol, c.parameter); break;
    case kAccessSendWaypoints: start_waypoint_send(app, c.protocol, c.parameter, c.name_mode); break;
    default: break;
    }
}

// Adds the built-in commands of a table to a new menu; no menu when none is built in.
template <std::size_t N>
void add_device_menu(MainWindow& window, App& app, QMenuBar& bar, const char* title, const DeviceCommand (&commands)[N]) {
    // The menu is created at the first built-in row, so a table with no built-in rows adds no
    // empty menu to the bar.
    QMenu* menu = nullptr;
    for (const DeviceCommand& c : commands) {
        if (!built_in(app, c)) {
            continue;
        }
        if (menu == nullptr) {
            menu = bar.addMenu(title);
        }
        // The handler captures c by reference, which stays valid because it points into a static
        // array.
        QAction* action = window.add_command(menu, c.text, QKeySequence(c.keys), [&app, &c] { run_device_command(app, c); });
        // Rows with quick_text also get a quick-read button that triggers the same action.
        if (c.quick_text != nullptr) {
            window.add_quick_button(c.quick_text, action);
        }
    }
}

// The files are chosen here; converting them (with its pauses for the status
// line) runs behind a progress dialog.
void convert_with_progress(QWidget* window, App& app, int direction) {
    // A cancelled file choice returns no value and nothing runs.
    const std::optional<std::vector<std::string>> files = choose_files_to_convert(app, direction);
    if (!files) return;
    const QString title = direction == kConvertKmlToIgc ? "Convert .kml to .igc" : "Convert .igc to .kml";
    run_with_progress(window, title, [&](const ProgressSink& sink) {
        ConvertControl control;
        // The converter polls the sink's cancel flag through this pointer and reports progress
        // through sink.report.
        control.cancel = &sink.cancel;
        control.progress = sink.report;
        convert_chosen_files(app, direction, *files, {}, system_file_ops(), control);
    });
}

// Misc -> "Contest rules": which online contest scores a flight in the
// statistics and the track view, and whether logbook files carry its courses.
void add_contest_commands(MainWindow& window, App& app, QMenu& menu) {
    QMenu* contest = menu.addMenu("Contest &rules");
    // A QActionGroup is exclusive by default, so checking one rule unchecks the others.
    auto* group = new QActionGroup(contest);
    const ContestRules chosen = contest_rules_setting(app.settings);
    for (const ContestRules rules : {ContestRules::XContest, ContestRules::Ffvl, ContestRules::XcLeague}) {
        QAction* action = contest->addAction(contest_rules_name(rules));
        action->setCheckable(true);
        // The check mark starts from the stored setting; triggering an entry only writes the
        // setting.
        action->setChecked(rules == chosen);
        group->addAction(action);
        QObject::connect(action, &QAction::triggered, &window,
                         [&app, rules] { set_contest_rules_setting(app.settings, rules); });
    }
    contest->addSeparator();
    // A checkable entry bound to the "ContestKml" settings key.
    window.add_toggle(contest, "Scored courses in .kml logs", "ContestKml");
}

}  // namespace

// Returns 0 after storing the gap in metres under "LoopFlightGap", or -1 after an error box. Only
// spaces are trimmed, not tabs. "  800 " stores 800. An all-space text gives "Missing input". "8
// 00" stops parsing at the inner space and gives "Bad input", as does "-5", because an unsigned
// parse rejects the sign.
int set_loop_gap_text(App& app, std::string_view text) {
    static constexpr const char* kCaption = "Set gap distance";
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        error_box(app, "Missing input", kCaption);
        return -1;
    }
    // find_last_not_of cannot be npos here because first exists. For " 42 ", first is 1 and last
    // is 2, so the substring is "42".
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    uint32_t metres = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), metres);
    // The uint32 parse already rejects overflow; the extra bound rejects values such as 3000000000
    // that fit uint32 but not the int32 setting.
    if (ec != std::errc() || end != text.data() + text.size() || metres > INT32_MAX) {
        error_box(app, "Bad input", kCaption);
        return -1;
    }
    app.settings.set_number("LoopFlightGap", static_cast<int32_t>(metres));
    return 0;
}

void add_file_commands(MainWindow& window, App& app, QMenu& menu) {
    // The same action is handed to the save-log button at the end, so both paths share this
    // handler.
    QAction* save_log = window.add_command(&menu, "&Save log (Logvane/.kml)", QKeySequence("Ctrl+S"), [&window, &app] {
        // In competition mode the log is saved under the pilot's name instead.
        if (competition_mode_on(app.settings)) {
            // The competition save runs only when command_guard returns 0 for the track-log view.
            if (command_guard(app, "Save log for competition", kViewTrackLog) == 0) save_competition_selection(app);
            return;
        }
        // Outside competition mode, saving goes through the statistics dialog.
        open_statistics_dialog(&window, app);
    });
    window.add_command(&menu, "Save log &As...", {}, [&app] { save_track_file(app); });
    window.add_command(&menu, "&Open log", QKeySequence("Ctrl+O"), [&app] { open_track_file(app); });
    window.add_command(&menu, "Save log for animation in GE", {}, [&app] { save_animation_kml(app); });
    menu.addSeparator();
    window.add_command(&menu, "Save &wpts. As...", {}, [&app] { save_waypoint_file(app); });
    window.add_command(&menu, "Open wpts.", QKeySequence("Ctrl+W"), [&app] { open_waypoint_file(app); });
    menu.addSeparator();
    window.add_command(&menu, "Save log in &IGC format", QKeySequence("Ctrl+I"), [&app] { write_igc_track(app); });
    window.add_command(&menu, "Save IGC log from &GPS", {}, [&app] { save_raw_igc(app); });
    window.add_command(&menu, "&Verify IGC log from Zentrak", QKeySequence("Ctrl+V"), [&app] { igc_verify(app); });
    menu.addSeparator();
    window.add_command(&menu, "&Convert .kml files to .igc", {},
                       [&window, &app] { convert_with_progress(&window, app, kConvertKmlToIgc); });
    window.add_command(&menu, "Convert .igc files to .kml", {},
                       [&window, &app] { convert_with_progress(&window, app, kConvertIgcToKml); });
    menu.addSeparator();
    // A checkable entry bound to the "AddIgcToCompOut" settings key.
    window.add_toggle(&menu, "Add IGC file to &comp. output", "AddIgcToCompOut");
    window.add_command(&menu, "Save pilot list as .csv", {}, [&app] { save_pilot_list_csv(app); });
    window.add_save_log_button(save_log);
}

void add_edit_commands(MainWindow& window, App& app, QMenu& menu) {
    window.add_command(&menu, "&New waypoint", {}, [&window, &app] { new_waypoint(&window, app); });
    window.add_command(&menu, "&Edit waypoint", {}, [&window, &app] { edit_waypoint(&window, app); });
    window.add_command(&menu, "&Delete waypoint(s)", {}, [&app] { waypoint_delete(app); });
    menu.addSeparator();
    window.add_command(&menu, "Convert &Position", {}, [&window, &app] { open_conversion_dialog(&window, app); });
    window.add_command(&menu, "&Calculate distance", QKeySequence("Ctrl+Alt+D"),
                       [&window, &app] { open_distance_dialog(&window, app); });
    menu.addSeparator();
}

// Each of Logs and Wpts appears only if at least one of its rows is built in; the CTR menu follows
// them.
void add_device_menus(MainWindow& window, App& app, QMenuBar& bar) {
    add_device_menu(window, app, bar, "&Logs", kLogCommands);
    add_device_menu(window, app, bar, "&Wpts", kWaypointCommands);
    add_ctr_menu(window, app, bar);
}

void add_misc_commands(MainWindow& window, App& app, QMenu& menu) {
    window.add_command(&menu, "Set &COM port", {}, [&window, &app] {
        // The title is refreshed only when the port dialog reports a change.
        if (open_port_dialog(&window, app)) {
            window.set_title();
        }
    });
    window.add_command(&menu, "Competition &Mode", {}, [&window, &app] {
        run_competition_mode_dialog(&window, app);
        // The title is refreshed however the dialog ended. When pilots are registered, the pilot
        // view is shown and the count goes to the status line, e.g. "12 pilots registered".
        window.set_title();
        if (!app.pilots.empty()) {
            window.set_view(kViewPilots, true);
            app.ui->set_status(std::to_string(app.pilots.count()) + " pilots registered");
        }
    });
    window.add_command(&menu, "Rotate Track", {}, [&app] { rotate_track(app); });
    // Shipped disabled: "zentrak --server" runs the command server without a window.
    window.add_command(&menu, "&Server", {}, [] {})->setEnabled(false);
    window.add_command(&menu, "Set .csv parameters", {}, [&app] { set_csv_parameters(app); });
    window.add_command(&menu, "&OLC statistics (use IGC buffer)", {},
                       [&window, &app] { open_olc_dialog(&window, app, true); });
    window.add_command(&menu, "OLC statistics (use selected pos.)", {},
                       [&window, &app] { open_olc_dialog(&window, app, false); });
    add_contest_commands(window, app, menu);
    menu.addSeparator();
    window.add_command(&menu, "Set loop flight gap", {}, [&window, &app] {
        // The current value is the stored integer as decimal text. A rejected entry has already
        // shown set_loop_gap_text's error box, and the dialog stays open.
        run_value_dialog(
            &window, "Loop flight gap distance",
            "Set the maximum allowable loop flight gap distance in meters, e.g. 2 x 400m = 800m.\n"
            "Setting the value to zero disables the out-and-return and triangle optimisation calculation.",
            "m", [&app] { return std::to_string(app.settings.number("LoopFlightGap")); },
            [&app](const std::string& text) { return set_loop_gap_text(app, text) == 0; });
    });
    window.add_command(&menu, "Set track &gap filter time", {}, [&window, &app] {
        run_value_dialog(
            &window, "Set Track Gap Time", "A pause longer than this starts a new flight when a track is split.",
            "minutes", [&app] { return track_gap_minutes_text(app); },
            [&app](const std::string& text) { return set_track_gap_minutes_text(app, text) == 0; });
    });
    // A temporary row probes the dispatch table for track-log upload over Garmin serial; only when
    // that exists is the Garmin submenu added, with both the COM and the USB command.
    if (built_in(app, {"", "", kAccessUploadTrackLog, kProtocolGarminSerial, 0, 0, nullptr})) {
        QMenu* garmin = menu.addMenu("Garmin");
        window.add_command(garmin, "Send wpts. as Garmin log (COM)", {},
                           [&app] { start_waypoints_as_track_log(app, kProtocolGarminSerial); });
        window.add_command(garmin, "Send wpts. as Garmin log (USB)", {},
                           [&app] { start_waypoints_as_track_log(app, kProtocolGarminUsb); });
        // In Qt menu text, "&&" shows a literal ampersand.
        window.add_run_toggle(garmin, "Pwr off after wpts wr && log read ", app.run_options.garmin_power_off);
        window.add_run_toggle(garmin, "USB && comp. mode: Check wpts", app.run_options.usb_check_waypoints);
    }
    QAction* vario = window.add_command(&menu, "Set vario filter (&height analysis)", {}, {});
    vario->setCheckable(true);
    vario->setChecked(vario_filter_on(app));
    QObject::connect(vario, &QAction::triggered, &window, [&window, &app, vario] {
        run_value_dialog(&window, "Vario filter", std::string(kVarioFilterText), std::string(kVarioFilterUnit),
                         [&app] { return vario_limit_text(app); },
                         [&app](const std::string& text) { return set_vario_limit_text(app, text) == 0; });
        vario->setChecked(vario_filter_on(app));
    });
    add_flymaster_commands(window, app, menu);
    add_topnav_commands(window, app, menu);
}

void add_view_commands(MainWindow& window, App& app, QMenu& menu) {
    // One view window at a time: asking again for the open one brings it to the
    // front; asking for another kind replaces it.
    const auto show = [&window, &app](ViewKind kind) {
        // qobject_cast yields null when no flight view is stored.
        auto* open = qobject_cast<FlightView*>(window.flight_view().data());
        if (open != nullptr && open->kind() == kind) {
            open->show();
            open->raise();
            open->activateWindow();
            return;
        }
        // The old view is deleted only once a new one exists. When open_flight_view returns null,
        // the previous view stays open; deleting null is a no-op.
        FlightView* view = open_flight_view(&window, app, kind, window.view_intervals());
        if (view != nullptr) {
            delete open;
            window.flight_view() = view;
        }
    };
    window.add_command(&menu, "Show &Vario", {}, [show] { show(ViewKind::kVario); });
    window.add_command(&menu, "Show &Glide", {}, [show] { show(ViewKind::kGlide); });
    window.add_command(&menu, "Show P&olar", {}, [show] { show(ViewKind::kPolar); });
    window.add_command(&menu, "Set intervals", {},
                       [&window, &app] { set_view_intervals(&window, app, window.view_intervals()); });
}

void MainWindow::abort_transfer() {
    // Only while a transfer runs: the flag first, so that a late result is discarded.
    if (app_.jobs.transfer_busy == 0) {
        // When idle this returns without touching the flag or calling request_abort.
        return;
    }
    app_.jobs.transfer_busy = 0;
    request_abort(app_);
}

void MainWindow::copy_to_clipboard() {
    std::string text;
    // A non-zero result leaves the clipboard as it was.
    if (copy_track_text(app_, text) != 0) {
        return;  // the guard or the selection copy has said why
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

void MainWindow::load_test_track() {
    // A refused guard ends the command before any prompt.
    if (command_guard(app_, "Test track") != 0) {
        return;
    }
    // The test track replaces the track log: an unsaved one is not dropped unasked.
    if (!app_.track.empty() && app_.track.saved == 0 &&
        confirm_box(app_, "Continue without saving current track log ?", "Unsaved track log") != kBoxOk) {
        return;
    }
    // Installing the test track is followed by switching to the track-log view.
    install_test_track(app_);
    set_view(kViewTrackLog, true);
}

void MainWindow::close_program() {
    // Repeated calls, for example from both a menu command and the window closing, do the shutdown
    // only once.
    if (closed_) {
        return;
    }
    closed_ = true;
    if (app_.jobs.transfer_busy != 0) {
        app_.jobs.transfer_busy = 0;
        request_abort(app_);
    }
    // Give a worker that is still ending up to two seconds. Its last boxes and
    // posted tasks need the main thread meanwhile, so keep serving them.
    QElapsedTimer waited;
    waited.start();
    // Each pass calls wait_for_job_end with 20 and then serves queued non-input events. The loop
    // stops when the job has ended or 2000 ms have passed since start, so clicks during shutdown
    // are never handled.
    while (!wait_for_job_end(app_, 20) && waited.elapsed() < 2000) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    // Both the track and the waypoint list are emptied before refresh_view, so the views show no
    // data.
    track_clear(app_.track);
    app_.waypoints = WaypointList{};
    refresh_view();
    // Batch runs skip writing the settings; otherwise a failed save is reported with its error
    // text.
    if (!app_.batch) {
        std::string error;
        if (app_.settings.save(error) != 0) {
            error_box(app_, error, "Registry access error");
        }
    }
    // Deleting through data() on an empty pointer is a no-op.
    delete track_view_.data();
}

}  // namespace zk::gui
