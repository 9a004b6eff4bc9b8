/*
 * Builds the "&CTR" menu and runs its commands on the CTR list held in App. Instrument transfers
 * go through dispatch_job: an upload guards the CTR view, takes the selected CTRs into JobData and
 * completes with complete_menu_upload, while a download checks only the transfer-busy flag and
 * completes with complete_ctr_download. Edit CTR and New CTR share one modal dialog that hands the
 * typed OpenAir text and distance to airspace::accept_ctr_edit. The dialog closes only when that
 * call returns 0. On OK, Edit replaces the first selected CTR and New inserts at the front, and
 * both then refresh the CTR view.
 */
#include "shell/gui/ctr_menu.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "airspace/ctr_commands.h"
#include "airspace/ctr_list.h"
#include "airspace/ctr_writers.h"
#include "app/jobs/completion.h"
#include "app/jobs/ctr_upload.h"
#include "app/jobs/dispatch_table.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/jobs/dispatch.h"
#include "shell/gui/form_dialogs.h"
#include "shell/gui/main_window.h"

namespace zk::gui {

namespace {

bool built_in(const App& app, int access, int protocol) {
    // The table set in app.jobs.table wins, and the standard table is used only when none is set.
    // A pair with no handler gets no menu entry.
    const DispatchTable& table = app.jobs.table != nullptr ? *app.jobs.table : standard_dispatch_table();
    return table.at(access, protocol) != nullptr;
}

// The Edit CTR / New CTR dialog: the OpenAir text and the warning distance.
// Returns the accepted CTR through ctr; false when cancelled.
bool run_ctr_dialog(QWidget* owner, App& app, const QString& title, const std::string& text, int32_t distance,
                    Ctr& ctr) {
    // The dialog lives on the stack, and every widget below is parented to it, so all of them are
    // destroyed when this function returns.
    QDialog dialog(owner);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* editor = new QPlainTextEdit(QString::fromStdString(text), &dialog);
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    editor->setMinimumSize(560, 320);
    layout->addWidget(editor);
    layout->addWidget(new QLabel("Warning distance (m)", &dialog));
    auto* distance_field = new QLineEdit(QString::number(distance), &dialog);
    layout->addWidget(distance_field);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // A nonzero result from accept_ctr_edit leaves the dialog open with the typed text, so the
    // user can correct it; ctr is meant to be used only when exec reports Accepted.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        std::string typed = editor->toPlainText().toStdString();
        // The editor shows LF line ends; the reader takes either.
        if (airspace::accept_ctr_edit(app, typed, distance_field->text().trimmed().toStdString(), ctr) == 0) {
            dialog.accept();
        }
    });
    return dialog.exec() == QDialog::Accepted;
}

void edit_ctr(MainWindow& window, App& app) {
    constexpr std::string_view kCaption = "Edit CTR";
    if (command_guard(app, kCaption, kViewCtr) != 0) return;
    if (app.ctrs.empty()) {
        error_box(app, "No CTR in list", kCaption);
        return;
    }
    // The count of selected CTRs must be positive, which guarantees the search below stops on a
    // selected item before the end of the list.
    if (airspace::select_ctrs_from_view(app, kCaption, true) <= 0) return;
    std::size_t index = 0;
    while (!app.ctrs.items[index].selected) ++index;
    // The old CTR is only read here, to fill the editor; the replacement is written by index
    // afterwards.
    const Ctr& old = app.ctrs.items[index];
    Ctr edited;
    if (!run_ctr_dialog(&window, app, "Edit CTR", airspace::format_openair_commented(old), old.warning_distance,
                        edited)) {
        return;
    }
    // The index is checked against the list's size at this point, so the write is skipped if the
    // list no longer reaches that index.
    if (index < app.ctrs.items.size()) app.ctrs.items[index] = std::move(edited);
    app.ui->refresh_view(kViewCtr);
}

void new_ctr(MainWindow& window, App& app) {
    // Unlike Edit CTR, no view is passed to the guard, and the list may be empty.
    if (command_guard(app, "Edit CTR") != 0) return;
    Ctr created;
    if (!run_ctr_dialog(&window, app, "New CTR", std::string(airspace::new_ctr_template()),
                        kCtrDefaultWarningDistance, created)) {
        return;
    }
    // The new CTR goes to the front, so it becomes index 0 and every existing CTR shifts down by
    // one.
    app.ctrs.items.insert(app.ctrs.items.begin(), std::move(created));
    app.ui->refresh_view(kViewCtr);
}

}  // namespace

int start_ctr_upload(App& app, int protocol) {
    constexpr std::string_view kCaption = "Upload CTR";
    if (command_guard(app, kCaption, kViewCtr) != 0) return -1;
    if (airspace::select_ctrs_from_view(app, kCaption) <= 0) return -1;
    // CTR names are checked only for the Flytec protocol; a failed check stops the upload before
    // any job data is built.
    if (protocol == kProtocolFlytec && airspace::check_flytec_ctr_names(app) != 0) return -1;
    JobData data;
    // The job carries the selected CTRs in data.other; prepare_ctr_upload then completes the job
    // data for the chosen protocol.
    data.other = airspace::selected_ctrs(app.ctrs);
    prepare_ctr_upload(app, protocol, data);
    return dispatch_job(app, kAccessUploadCtrs, protocol, 0, &complete_menu_upload, std::move(data));
}

int start_ctr_download(App& app, int protocol) {
    // This uses only the busy flag, not command_guard, so a download works with an empty list and
    // from any view.
    if (app.jobs.transfer_busy.load() != 0) {
        error_box(app, "Busy GPS driver", "Download CTR");
        return -1;
    }
    return dispatch_job(app, kAccessReadCtrList, protocol, 0, &complete_ctr_download);
}

void add_ctr_menu(MainWindow& window, App& app, QMenuBar& bar) {
    QMenu* menu = bar.addMenu("&CTR");
    struct Transfer {
        const char* text;
        int access;
        int protocol;
    };
    // The array is static, so the &t captured by each menu lambda stays valid after this function
    // returns. Both Compeo/Competino and Flytec entries use kProtocolFlytec, so each pair runs the
    // same job.
    static constexpr Transfer kTransfers[] = {
        {"Send to &Compeo/Competino", kAccessUploadCtrs, kProtocolFlytec},
        {"Send to &Flytec 50xx/60xx", kAccessUploadCtrs, kProtocolFlytec},
        {"Send to &Garmin as a log", kAccessUploadCtrs, kProtocolGarminSerial},
        {"Send to Garmin &USB as a log", kAccessUploadCtrs, kProtocolGarminUsb},
        {"Read from &Compeo/Competino", kAccessReadCtrList, kProtocolFlytec},
        {"Read from &Flytec 50xx/60xx", kAccessReadCtrList, kProtocolFlytec},
    };
    for (const Transfer& t : kTransfers) {
        if (!built_in(app, t.access, t.protocol)) continue;
        // The access code of the entry decides whether the shared handler starts an upload or a
        // download.
        window.add_command(menu, t.text, {}, [&app, &t] {
            if (t.access == kAccessUploadCtrs) {
                start_ctr_upload(app, t.protocol);
            } else {
                start_ctr_download(app, t.protocol);
            }
        });
    }
    menu->addSeparator();
    window.add_command(menu, "&Read CTR(s) from file", {}, [&app] { airspace::read_ctr_file_command(app); });
    window.add_command(menu, "&Write CTR(s) to OpenAir file", {}, [&app] { airspace::write_ctrs_openair(app, true); });
    window.add_command(menu, "Write CTR(s) to OpenAir file (no arcs)", {},
                       [&app] { airspace::write_ctrs_openair(app, false); });
    window.add_command(menu, "Write CTR(s) to .gp&x file", {}, [&app] { airspace::write_ctrs_gpx(app); });
    window.add_command(menu, "Write CTR(s) to Google API file", {}, [&app] { airspace::write_ctrs_google(app); });
    menu->addSeparator();
    window.add_command(menu, "&Edit CTR", {}, [&window, &app] { edit_ctr(window, app); });
    window.add_command(menu, "&New CTR", {}, [&window, &app] { new_ctr(window, app); });
    window.add_command(menu, "&Delete CTR(s)", {}, [&app] { airspace::delete_selected_ctrs(app); });
    window.add_command(menu, "&Show CTR as waypoints", {}, [&app] { airspace::show_ctr_as_waypoints(app); });
    window.add_command(menu, "Set accuracy for segments", {}, [&window, &app] {
        // The field starts with the current CtrSegError setting; the text is accepted only when
        // accept_segment_error returns 0.
        run_value_dialog(
            &window, "Set segment error", "Set accuracy for segments: the largest distance between an arc and the\n"
                                          "straight segments that replace it.",
            "m", [&app] { return std::to_string(app.settings.number("CtrSegError")); },
            [&app](const std::string& text) { return airspace::accept_segment_error(app, text) == 0; });
    });
}

}  // namespace zk::gui
