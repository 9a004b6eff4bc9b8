/*
 * Opens the flight statistics dialog on a filtered copy of the selected positions.
 * prepare_positions copies the selection and applies the vario and speed filters, refusing with a
 * message when too few positions remain. StatisticsDialog hands the points to a StatisticsRun and
 * shows the fixed figures at once. A 200 ms timer then fills in the course distances when the run
 * finishes and adds the contest scores when its contest part finishes. Closing or destroying the
 * dialog closes the run, and Save writes the KML only after both parts are done.
 */
#include "shell/gui/statistics_dialog.h"

#include <QApplication>

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cerrno>

#include "analysis/contest/contest_settings.h"
#include "analysis/filters/filter_settings.h"
#include "analysis/filters/selection.h"
#include "analysis/filters/speed_analysis.h"
#include "analysis/filters/vario_filter.h"
#include "core/geodesy/time_base.h"
#include "analysis/stats/statistics_run.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/model/system_time.h"
#include "formats/kml/kml_analysis.h"
#include "formats/kml/kml_logbook.h"

namespace zk::gui {

namespace {

constexpr const char* kInitCaption = "Initialize track statistics dialog box";
constexpr int kMinimumPositions = 10;
constexpr int kDescriptionMax = 8000;

QString q(const std::string& text) { return QString::fromStdString(text); }

// Steps before the dialog opens: the selection copy and the filters.
// Returns false after the message that says why the dialog stays closed.
bool prepare_positions(App& app, std::vector<TrackPoint>& points) {
    // An empty track returns here without a box of its own.
    if (command_guard(app, "Get flight statistics", kViewTrackLog) != 0 || app.track.empty()) {
        return false;
    }
    const int count = copy_selected_positions(app, points);
    // A negative count means the copy could not get memory, and it is reported as ENOMEM.
    if (count < 0) {
        system_error_box(app, "Track log memory allocation", ENOMEM);
        return false;
    }
    if (count == 0) {
        error_box(app, "No position(s) selected", kInitCaption);
        return false;
    }
    // A selection of 1 to 9 positions is refused before any filtering.
    if (count < kMinimumPositions) {
        error_box(app, "Too few positions selected", kInitCaption);
        return false;
    }
    const int32_t limit = app.settings.number("VarioFilter");
    // A VarioFilter setting of zero or less is passed as 0.
    const int removed = vario_filter(points, limit > 0 ? static_cast<uint32_t>(limit) : 0);
    if (removed > 0) {
        info_box(app, std::to_string(removed) + " positions have been removed due to vario filtering", kInitCaption);
    }
    if (speed_analysis_on(app)) {
        const std::size_t before = points.size();
        // The filter's return value is taken as the number of positions to keep, and points is cut
        // to that length.
        points.resize(static_cast<std::size_t>(speed_analysis_filter(points)));
        if (points.size() < before) {
            // The minimum is checked again after filtering. If nothing was removed, no box
            // appears.
            if (points.size() < static_cast<std::size_t>(kMinimumPositions)) {
                error_box(app, "Too few positions left after track speed analysis", kInitCaption);
                return false;
            }
            info_box(app,
                     std::to_string(before - points.size()) +
                         " position(s) have been removed during track speed analysis",
                     kInitCaption);
        }
    }
    return true;
}

// "Greatest out-and-return" and the two triangles follow the five distances.
constexpr std::size_t kFirstLoopCourse = 4;

class StatisticsDialog : public QDialog {
public:
    StatisticsDialog(QWidget* owner, App& app, std::vector<TrackPoint> points) : QDialog(owner), app_(app) {
        setWindowTitle("Flight statistics");
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        // Each figure is a selectable QLabel added as one form row. The helper returns the label
        // so it can be filled in later.
        const auto field = [form](const char* label) {
            auto* value = new QLabel;
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            form->addRow(label, value);
            return value;
        };
        date_ = field("Date (UTC)");
        start_finish_ = field("Start / Finish (UTC)");
        duration_ = field("Duration (hh:mm:ss)");
        heights_ = field("Max./ min. height");
        speeds_ = field("Max. mean/top speed");
        distance_ = field("Total distance");
        for (const char* label : {"Greatest dist. between any two points", "Greatest distance using 3 points",
                                  "Greatest distance using 4 points", "Greatest distance using 5 points",
                                  "Greatest out-and-return", "Greatest triangle", "Greatest FAI triangle"}) {
            courses_.push_back(field(label));
        }
        layout->addLayout(form);
        // What the flight scores under the contest rules of the settings, filled in
        // after the courses above (the same thread computes both).
        const ContestRules rules = contest_rules_setting(app_.settings);
        layout->addWidget(new QLabel(QString("<b>Contest scores (") + contest_rules_name(rules) + ")</b>"));
        contest_form_ = new QFormLayout;
        layout->addLayout(contest_form_);
        auto* description_label = new QLabel("&Log description (max. 8000 chars.):");
        description_ = new QPlainTextEdit;
        description_label->setBuddy(description_);
        layout->addWidget(description_label);
        layout->addWidget(description_);

        auto* buttons = new QDialogButtonBox;
        QPushButton* halt = buttons->addButton("&Halt computation", QDialogButtonBox::ActionRole);
        QPushButton* save = buttons->addButton("&Save", QDialogButtonBox::ActionRole);
        QPushButton* exit = buttons->addButton("E&xit", QDialogButtonBox::RejectRole);
        // The status line changes only when halt() reports that it stopped something.
        connect(halt, &QPushButton::clicked, this, [this] {
            if (run_.halt()) {
                app_.ui->set_status("Computation halted");
            }
        });
        connect(save, &QPushButton::clicked, this, [this] { save_log(); });
        connect(exit, &QPushButton::clicked, this, &QDialog::reject);
        layout->addWidget(buttons);

        const uint32_t gap = kml_gap_setting(app_);
        StatisticsRun::Callbacks callbacks;
        // The callbacks capture the App, not the dialog.
        callbacks.status = [&app](const std::string& text) { app.ui->set_status(text); };
        callbacks.error = [&app](const std::string& text, const std::string& caption) {
            error_box(app, text, caption);
        };
        // The loop courses say how they close (the OLC dialog's rules differ).
        const QString rule = " (" + QString::fromStdString(closing_rule_text(gap)) + ")";
        // Labels from index 4 on get the closing rule appended; for example "Greatest triangle"
        // becomes "Greatest triangle (<rule>)".
        for (std::size_t i = kFirstLoopCourse; i < courses_.size(); ++i) {
            if (auto* label = qobject_cast<QLabel*>(form->labelForField(courses_[i]))) {
                label->setText(label->text() + rule);
            }
        }
        run_.start(std::move(points), gap, true, std::move(callbacks), rules);
        // show_fixed_fields reads run_.stats(), so it must come after start.
        show_fixed_fields();
        connect(&poll_, &QTimer::timeout, this, [this] {
            // courses_shown_ keeps the courses from being filled on every tick after the run has
            // finished.
            if (run_.finished() && !courses_shown_) {
                courses_shown_ = true;
                show_courses();
            }
            // Stopping the timer here means the contest rows are added exactly once.
            if (run_.contest_finished()) {
                poll_.stop();
                show_contest_scores();
            }
        });
        poll_.start(200);
    }

    // done() already closes the run on every accept or reject. This covers a dialog destroyed by
    // any other path.
    ~StatisticsDialog() override { run_.close(); }

    void done(int result) override {
        run_.close();  // halts the optimisation and waits for it
        QDialog::done(result);
    }

private:
    void show_fixed_fields() {
        const StatisticsFields f = format_statistics_fields(run_.stats());
        date_->setText(q(f.date));
        start_finish_->setText(q(f.start) + "  /  " + q(f.finish));
        duration_->setText(q(f.duration));
        heights_->setText(q(f.maximum_height) + "  /  " + q(f.minimum_height));
        speeds_->setText(q(f.best_mean_speed) + "  /  " + q(f.top_speed));
        distance_->setText(q(f.total_distance));
    }

    void show_courses() {
        const std::vector<std::string> texts = format_optimisation_fields(run_.stats().optimisation);
        // The loop is bounded by both lists: surplus texts are ignored, and labels without a text
        // keep their old value.
        for (std::size_t i = 0; i < texts.size() && i < courses_.size(); ++i) {
            courses_[i]->setText(q(texts[i]) + " km");
        }
    }

    void show_contest_scores() {
        const ContestScores& scores = run_.contest();
        for (const ContestCourse& course : scores.courses) {
            auto* value = new QLabel(q(contest_course_text(course)));
            value->setTextInteractionFlags(Qt::TextSelectableByMouse);
            contest_form_->addRow(q(course.type), value);
        }
        if (!scores.complete) {
            contest_form_->addRow(new QLabel("(search stopped early: not the best courses)"));
        }
    }

    void save_log() {
        // The scoring reads the positions the save may renumber in time: both must be done.
        if (!run_.finished() || !run_.contest_finished()) {
            error_box(app_, "Statistics not yet finished", "Save track log");
            return;
        }
        FlightStats& stats = run_.stats();
        // Contest scores go into the saved statistics only when the contest KML setting is on.
        if (contest_kml_setting(app_.settings)) {
            stats.contest = run_.contest();
        }
        // The current time is stored only when the download is marked trusted (value 1); otherwise
        // the value is -1.
        stats.download_time =
            app_.track.trusted_download == 1 ? static_cast<int64_t>(timestamp_from_date(system_time_now())) : -1;
        // Longer text is cut to 8000 characters without warning.
        const std::string description = description_->toPlainText().left(kDescriptionMax).toStdString();
        save_statistics_kml(app_, stats, description);
    }

    App& app_;
    StatisticsRun run_;
    QTimer poll_;
    // These labels are owned by the dialog through its layouts; the raw pointers are kept only to
    // update them.
    QLabel *date_, *start_finish_, *duration_, *heights_, *speeds_, *distance_;
    std::vector<QLabel*> courses_;
    bool courses_shown_ = false;
    QFormLayout* contest_form_;
    QPlainTextEdit* description_;
};

}  // namespace

void open_statistics_dialog(QWidget* owner, App& app) {
    std::vector<TrackPoint> points;
    if (!prepare_positions(app, points)) {
        return;
    }
    // The fixed figures of a long track take a moment: show that the program is busy.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    StatisticsDialog dialog(owner, app, std::move(points));
    // The wait cursor covers only the constructor and is restored before exec, so it is not shown
    // while the dialog is open.
    QApplication::restoreOverrideCursor();
    dialog.exec();
}

}  // namespace zk::gui
