/*
 * Runs the OLC statistics dialog: it takes positions either from the selected list rows or from
 * the stored raw IGC buffer and hands them to an OlcJob that searches in the background. The job's
 * callbacks post status, the final result and the course text back to the widgets, while a timer
 * polls its progress. The left-hand form holds the user details, which are loaded from and stored
 * back to the settings. Saving first checks the claim, then asks for a path and writes an OLC
 * file, with or without an IGC file attached. Closing the dialog closes the job, which halts it
 * and waits for its thread.
 */
#include "shell/gui/olc_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>

#include "analysis/olc/olc_search.h"
#include "analysis/filters/selection.h"
#include "core/geodesy/text.h"
#include "core/geodesy/time_base.h"
#include "core/geodesy/units.h"
#include "analysis/olc/olc_job.h"
#include "analysis/olc/olc_save.h"
#include "analysis/olc/olc_tables.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "formats/igc/igc_commands.h"
#include "formats/igc/igc_encode.h"
#include "formats/igc/igc_key.h"
#include "shell/gui/qt_ui.h"

namespace zk::gui {

namespace {

constexpr const char* kCaption = "OLC statistics";
constexpr const char* kInitCaption = "Initialize OLC statistics";

// Formats the timestamp's time of day as HH:MM:SS; the date is dropped.
std::string time_text(uint32_t timestamp) {
    const SystemTime t = date_from_timestamp(timestamp);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return text;
}

// Example: 12340 metres gives "12.34 km".
std::string km(double metres) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f km", metres * 0.001);
    return text;
}

// Example: 30000 of 100000 gives "30.00 %"; a zero or negative whole gives "0.00 %" and avoids a
// division by zero.
std::string percent(double part, double whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f %%", whole > 0 ? part / whole * 100.0 : 0.0);
    return text;
}

// One point of a course: "Pos.", "Time", "Latitude", "Longitude", "Distance".
std::string point_line(const std::vector<TrackPoint>& points, int32_t index, double leg_m, bool first) {
    // An index outside the points gives an empty string, which still produces a blank line in the
    // course text.
    if (index < 0 || index >= static_cast<int32_t>(points.size())) {
        return "";
    }
    const TrackPoint& p = points[static_cast<std::size_t>(index)];
    char text[160];
    // Positions are shown 1-based; the first point of a course has an empty distance column.
    std::snprintf(text, sizeof text, "%6d  %s  %s  %s  %s", index + 1, time_text(p.time).c_str(),
                  format_dms_text(semicircles_to_centiseconds(p.latitude), CoordAxis::Latitude).c_str(),
                  format_dms_text(semicircles_to_centiseconds(p.longitude), CoordAxis::Longitude).c_str(),
                  first ? "" : km(leg_m).c_str());
    return text;
}

// The course display of the dialog, as plain text.
std::string course_text(const OlcResults& r, const std::vector<TrackPoint>& points) {
    std::string out;
    const auto line = [&out](const std::string& text) { out += text + "\n"; };
    line("Greatest distance between two positions");
    // A greatest distance of zero means none was found, so only the heading is printed.
    if (r.greatest.distance > 0) {
        line(point_line(points, r.greatest.points[0], 0, true));
        line(point_line(points, r.greatest.points[1], r.greatest.distance, false));
        line("  Sum: " + km(r.greatest.distance));
    }
    line("");
    line("Free distance (A B C D E)");
    if (r.free_distance.found) {
        for (std::size_t i = 0; i < 5; ++i) {
            // legs[i - 1] is the leg ending at point i, so point A has no distance and B to E each
            // show their leg.
            line(point_line(points, r.free_distance.points[i], i == 0 ? 0 : r.free_distance.legs[i - 1], i == 0));
        }
        line("  Sum: " + km(r.free_distance.total));
    }
    line("");
    line("Out-and-return (A B C), closed within " + std::to_string(kOlcReturnGap) + " m");
    if (r.out_and_return.found) {
        for (std::size_t i = 0; i < 3; ++i) {
            line(point_line(points, r.out_and_return.points[i], i == 0 ? 0 : r.out_and_return.legs[i - 1], i == 0));
        }
        // The sum counts only the two legs A-B and B-C; AC is the closing distance, shown as a
        // check.
        line("  Sum: " + km(r.out_and_return.legs[0] + r.out_and_return.legs[1]) +
             "   Check:  AC=" + km(r.out_and_return.closing));
    }
    const auto triangle = [&](const char* title, const OlcTriangle& t, bool fai) {
        line("");
        line(title);
        if (!t.found) {
            return;
        }
        // Start D and finish E are printed without a distance; only the three turn points carry
        // legs.
        line(point_line(points, t.start, 0, true));
        for (std::size_t i = 0; i < 3; ++i) {
            std::string text = point_line(points, t.turns[i], i == 0 ? 0 : t.legs[i - 1], i == 0);
            // For FAI, the legs AB and BC get their share of the perimeter here, and CA gets it on
            // the Sum line.
            if (fai && i > 0) {
                text += "  " + percent(t.legs[i - 1], t.perimeter);
            }
            line(text);
        }
        line(point_line(points, t.finish, 0, true));
        line("  Sum: " + km(t.perimeter) + (fai ? "  CA " + percent(t.legs[2], t.perimeter) : std::string()));
        // Example: a perimeter of 100 km with a 5 km gap gives a 95.00 km result and a 5.00 %
        // check.
        line("  Result: " + km(t.perimeter - t.gap) + "   Check:   DE=" + km(t.gap) + "  " +
             percent(t.gap, t.perimeter));
    };
    triangle("Free triangle (D A B C E), closed within 20 % of the perimeter", r.free_triangle, false);
    triangle("FAI triangle (D A B C E), closed within 20 % of the perimeter", r.fai_triangle, true);
    return out;
}

// The remembered user information, kept with the settings.
OlcUserInfo load_user_info(const App& app) {
    OlcUserInfo info;
    info.first_name = app.settings.text("OlcFirstName");
    info.last_name = app.settings.text("OlcLastName");
    info.birth_date = app.settings.text("OlcBirthDate");
    info.glider_type = app.settings.text("OlcGliderType");
    info.call_sign = app.settings.text("OlcCallSign");
    info.start_place = app.settings.text("OlcStartPlace");
    info.flight_number = app.settings.text("IgcFlightNo");
    info.long_file_name = app.settings.number("OlcLongFileName") != 0;
    info.add_enl = app.settings.number("IgcAddEnl") != 0;
    // The stored class label is matched against the table; when it matches nothing, class_index
    // keeps its default.
    const auto classes = olc_classes();
    for (std::size_t i = 0; i < classes.size(); ++i) {
        if (classes[i].label == app.settings.text("OlcGliderClass")) info.class_index = static_cast<int>(i);
    }
    const auto regions = olc_regions();
    // The search starts at 1, so entry 0 is never picked by a match.
    for (std::size_t i = 1; i < regions.size(); ++i) {
        if (regions[i].code == app.settings.text("OlcRegion")) info.region_index = static_cast<int>(i);
    }
    return info;
}

void store_user_info(App& app, const OlcUserInfo& info) {
    app.settings.set_text("OlcFirstName", info.first_name);
    app.settings.set_text("OlcLastName", info.last_name);
    app.settings.set_text("OlcBirthDate", info.birth_date);
    app.settings.set_text("OlcGliderType", info.glider_type);
    app.settings.set_text("OlcCallSign", info.call_sign);
    app.settings.set_text("OlcStartPlace", info.start_place);
    app.settings.set_number("OlcLongFileName", info.long_file_name ? 1 : 0);
    const auto classes = olc_classes();
    // An index outside the table leaves the stored class or region unchanged.
    if (info.class_index >= 0 && info.class_index < static_cast<int>(classes.size())) {
        app.settings.set_text("OlcGliderClass", classes[static_cast<std::size_t>(info.class_index)].label);
    }
    const auto regions = olc_regions();
    if (info.region_index >= 0 && info.region_index < static_cast<int>(regions.size())) {
        app.settings.set_text("OlcRegion", regions[static_cast<std::size_t>(info.region_index)].code);
    }
}

class OlcDialog : public QDialog {
public:
    OlcDialog(QWidget* owner, App& app, bool from_igc_buffer) : QDialog(owner), app_(app), from_igc_(from_igc_buffer) {
        setWindowTitle("OLC statistics");
        const OlcUserInfo info = load_user_info(app);
        auto* form = new QFormLayout;
        const auto field = [form](const char* label, const std::string& value) {
            auto* edit = new QLineEdit(QString::fromStdString(value));
            edit->setMaxLength(80);
            form->addRow(label, edit);
            return edit;
        };
        first_ = field("First name", info.first_name);
        last_ = field("Last name", info.last_name);
        birth_ = field("Birth date (dd.mm.yy)", info.birth_date);
        glider_ = field("Glider type", info.glider_type);
        call_ = field("Call sign", info.call_sign);
        place_ = field("Start place", info.start_place);
        // The flight number is shown and typed here, but store_user_info does not write it back.
        flight_ = field("Flight # (1-35)", info.flight_number);
        classes_ = new QComboBox;
        // Labels are string views, converted with an explicit length.
        for (const OlcClass& c : olc_classes()) classes_->addItem(QString::fromUtf8(c.label.data(), c.label.size()));
        classes_->setCurrentIndex(info.class_index);
        form->addRow("Class", classes_);
        regions_ = new QComboBox;
        for (const OlcRegion& r : olc_regions()) regions_->addItem(QString::fromUtf8(r.label.data(), r.label.size()));
        regions_->setCurrentIndex(info.region_index);
        form->addRow("Region", regions_);
        long_name_ = new QCheckBox("Long file&name");
        long_name_->setChecked(info.long_file_name);
        form->addRow(long_name_);

        courses_ = new QPlainTextEdit;
        courses_->setReadOnly(true);
        courses_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        courses_->setMinimumSize(620, 320);
        progress_ = new QLabel;
        final_ = new QLabel;
        auto* buttons = new QDialogButtonBox;
        QPushButton* halt = buttons->addButton("&Halt", QDialogButtonBox::ActionRole);
        QPushButton* save_olc = buttons->addButton("Save &OLC only", QDialogButtonBox::ActionRole);
        QPushButton* save_igc = buttons->addButton("&Save with IGC", QDialogButtonBox::ActionRole);
        buttons->addButton("E&xit", QDialogButtonBox::RejectRole);
        // Halt only asks the job to stop; the dialog stays open with whatever results were found.
        connect(halt, &QPushButton::clicked, this, [this] { job_.halt(); });
        connect(save_olc, &QPushButton::clicked, this, [this] { save(false); });
        connect(save_igc, &QPushButton::clicked, this, [this] { save(true); });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

        auto* layout = new QHBoxLayout(this);
        auto* left = new QVBoxLayout;
        left->addLayout(form);
        left->addStretch();
        auto* right = new QVBoxLayout;
        right->addWidget(courses_);
        right->addWidget(progress_);
        right->addWidget(final_);
        right->addWidget(buttons);
        layout->addLayout(left);
        layout->addLayout(right, 1);
    }

    ~OlcDialog() override { job_.close(); }

    // Takes the positions and starts the search; false after the message.
    bool start(std::vector<TrackPoint> points) {
        std::string error;
        // A non-zero return means the job could not take the positions; error then holds the
        // message.
        if (job_.prepare(std::move(points), error) != 0) {
            // Too few positions is a start-up message; a memory failure belongs to the dialog box.
            const bool too_few = error.rfind("Number of positions", 0) == 0;
            error_box(app_, error, too_few ? kInitCaption : "Initialize OLC statistics dialog box");
            return false;
        }
        // The guard lets queued calls that arrive after the dialog is gone do nothing.
        QPointer<OlcDialog> self(this);
        OlcJob::Callbacks callbacks;
        callbacks.status = [this](const std::string& text) { app_.ui->set_status(text); };
        callbacks.final_result = [this, self](const std::string& text) {
            // The context object makes Qt run the setter in final_'s thread, so a call from the
            // search thread is queued to the GUI thread.
            QMetaObject::invokeMethod(final_, [self, text] { if (self) self->final_->setText(QString::fromStdString(text)); });
        };
        callbacks.courses = [this, self](const OlcResults& results) {
            // The course text is built where the callback runs, and only the finished QString is
            // queued to the widget.
            const QString text = QString::fromStdString(course_text(results, job_.positions()));
            QMetaObject::invokeMethod(courses_, [self, text] { if (self) self->courses_->setPlainText(text); });
        };
        job_.start(std::move(callbacks));
        // Progress is polled twice a second instead of being pushed by the job.
        connect(&timer_, &QTimer::timeout, this, [this] { progress_->setText(QString::fromStdString(job_.progress_text())); });
        timer_.start(500);
        return true;
    }

    void done(int result) override {
        // Runs for Exit, Escape and accept alike, so the search thread has finished before the
        // dialog is torn down.
        job_.close();  // halts and waits for the thread
        QDialog::done(result);
    }

private:
    OlcUserInfo typed() const {
        // Starting from the stored info keeps the fields that have no control, such as add_enl.
        OlcUserInfo info = load_user_info(app_);
        info.first_name = first_->text().toStdString();
        info.last_name = last_->text().toStdString();
        info.birth_date = birth_->text().toStdString();
        info.glider_type = glider_->text().toStdString();
        info.call_sign = call_->text().toStdString();
        info.start_place = place_->text().toStdString();
        info.flight_number = flight_->text().toStdString();
        info.class_index = classes_->currentIndex();
        info.region_index = regions_->currentIndex();
        info.long_file_name = long_name_->isChecked();
        return info;
    }

    void save(bool with_igc) {
        if (!job_.save_allowed()) {
            // No message is shown; the click is ignored.
            return;  // halted or still running: the buttons do nothing
        }
        OlcUserInfo info = typed();
        OlcIgcSource source;
        const RawIgcBuffer& raw = app_.track.raw_igc;
        if (from_igc_) {
            source.manufacturer = raw.manufacturer;
            source.serial = raw.logger_id;
        }
        // Manufacturer and logger ID are passed only when the positions came from an IGC file.
        const OlcClaim claim = prepare_olc_claim(job_, info, from_igc_ ? &source : nullptr);
        // A refused claim returns with no message of its own.
        if (claim.refused) {
            return;
        }
        if (!claim.error.empty()) {
            error_box(app_, claim.error, "User information input");
            return;
        }
        // The check can rewrite the birth date, so the field shows the form it will be stored in.
        birth_->setText(QString::fromStdString(info.birth_date));  // as rewritten by the check
        // The user details are stored only after the claim passes its check.
        store_user_info(app_, info);
        FileRequest request;
        request.title = "Save OLC file";
        request.type_name = "OLC files";
        request.extension = ".olc";
        request.folder = app_.settings.text("OlcDir");
        request.file_name = claim.file_name;
        const auto path = app_.ui->choose_save_file(request);
        if (!path) {
            return;
        }
        // The chosen folder is remembered for the next save even if the overwrite is then
        // declined.
        app_.settings.set_text("OlcDir", folder_of(*path));
        if (QFileInfo::exists(QString::fromStdString(*path)) &&
            confirm_box(app_, "File already exists, overwrite ?", "File creation") != kBoxOk) {
            return;
        }
        std::string igc_text;
        // Starts true, so an OLC-only save or an attached raw IGC file reports a plain "File
        // written".
        bool signed_igc = true;
        if (with_igc) {
            if (from_igc_) {
                // The stored IGC bytes are attached unchanged.
                igc_text = raw.bytes;
            } else if (!encode_igc(info, igc_text, signed_igc)) {
                error_box(app_, "Memory allocation error", "Save OLC data");
                return;
            }
        }
        std::string error;
        // A null IGC pointer writes the OLC data alone.
        if (write_olc_file(*path, claim.query, with_igc ? &igc_text : nullptr, error) != 0) {
            error_box(app_, error, "File write error");
            return;
        }
        info_box(app_, signed_igc ? "File written" : "File written. NO security record", "Save OLC data");
    }

    // An IGC file of the analysed positions with the user's information.
    bool encode_igc(const OlcUserInfo& info, std::string& text, bool& is_signed) {
        const std::optional<IgcKey> key = igc_key_from_settings(app_.settings);
        const std::string pilot = info.first_name + " " + info.last_name;
        const auto classes = olc_classes();
        // An out-of-range class index gives an empty class.
        const std::string_view klass = info.class_index >= 0 && info.class_index < static_cast<int>(classes.size())
                                           ? classes[static_cast<std::size_t>(info.class_index)].label
                                           : std::string_view();
        IgcEncodeRequest request;
        request.points = job_.positions();
        request.trusted = app_.track.trusted_download != 0;
        request.pilot = pilot;
        request.glider_type = info.glider_type;
        request.glider_id = info.call_sign;
        request.competition_class = klass;
        request.site = info.start_place;
        request.instrument_description = app_.track.instrument_description;
        request.fr_serial = "000";
        request.download_time = app_.track.download_time;
        // The file is signed only when the track came from a trusted download; without a key in
        // the settings, key stays null.
        request.sign = request.trusted;
        request.add_enl = app_.settings.number("IgcAddEnl") != 0;
        request.key = key ? &*key : nullptr;
        IgcEncoded encoded;
        // A result of zero or less counts as failure, which the caller reports as a memory
        // allocation error.
        if (igc_encode(request, encoded) <= 0) {
            return false;
        }
        text = std::move(encoded.text);
        is_signed = encoded.is_signed;
        return true;
    }

    App& app_;
    bool from_igc_;
    OlcJob job_;
    QTimer timer_;
    QLineEdit *first_, *last_, *birth_, *glider_, *call_, *place_, *flight_;
    QComboBox *classes_, *regions_;
    QCheckBox* long_name_;
    QPlainTextEdit* courses_;
    QLabel *progress_, *final_;
};

}  // namespace

void open_olc_dialog(QWidget* owner, App& app, bool from_igc_buffer) {
    // A non-zero result means the guard refused the command.
    if (command_guard(app, kCaption, kViewTrackLog) != 0) {
        return;
    }
    std::vector<TrackPoint> points;
    if (from_igc_buffer) {
        if (app.track.raw_igc.empty()) {
            error_box(app, "No raw IGC buffer stored", kCaption);
            return;
        }
        RawIgcBuffer raw;
        // The header fields read into raw are not used here; the dialog later reads them again
        // from app.track.raw_igc.
        if (igc_read_track(app, app.track.raw_igc.bytes, points, raw) <= 0) {
            return;  // the reader has said why
        }
    } else {
        // A negative count means the copy could not get memory; zero means no rows are selected.
        const int count = copy_selected_positions(app, points);
        if (count < 0) {
            system_error_box(app, "Track log memory allocation", ENOMEM);
            return;
        }
        if (count == 0) {
            error_box(app, "No position(s) selected", kInitCaption);
            return;
        }
    }
    OlcDialog dialog(owner, app, from_igc_buffer);
    // The dialog is shown only when the search started; otherwise start has already shown its
    // message.
    if (dialog.start(std::move(points))) {
        dialog.exec();
    }
}

}  // namespace zk::gui
