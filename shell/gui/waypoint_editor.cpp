/*
 * Edits one waypoint through a modal form. waypoint_fields produces the text forms shown in the
 * fields, and read_waypoint_fields parses them back. The editor works on its own copy of the
 * waypoint; only pressing OK with fields that parse stores them in that copy, and
 * edit_waypoint_dialog then copies it into the caller's waypoint. new_waypoint and edit_waypoint
 * wrap the dialog for the menu commands: one inserts a waypoint stamped with the current time, the
 * other writes an edited waypoint back at its index.
 */
#include "shell/gui/waypoint_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/geodesy/time_base.h"
#include "analysis/tools/waypoint_fields.h"
#include "core/app/app.h"
#include "core/app/boxes.h"
#include "core/model/system_time.h"
#include "core/model/waypoint_edit.h"

namespace zk::gui {

namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

class WaypointEditor : public QDialog {
public:
    WaypointEditor(QWidget* owner, App& app, const Waypoint& waypoint, bool utm)
        : QDialog(owner), app_(app), waypoint_(waypoint) {
        setWindowTitle("Edit waypoint");
        auto* form = new QFormLayout;
        id_ = new QLineEdit;
        id_->setMaxLength(static_cast<int>(kWaypointIdMax));
        comment_ = new QLineEdit;
        comment_->setMaxLength(static_cast<int>(kWaypointCommentMax));
        height_ = new QLineEdit;
        type_ = new QComboBox;
        // The combo box rows follow kWaypointTypeNames, and WaypointFields::type is used directly
        // as the row index in both directions.
        for (const char* name : kWaypointTypeNames) {
            type_->addItem(name);
        }
        time_ = new QLineEdit;
        utm_ = new QCheckBox("UTM");
        zone_ = new QLineEdit;
        easting_ = new QLineEdit;
        northing_ = new QLineEdit;
        latitude_ = new QLineEdit;
        longitude_ = new QLineEdit;
        form->addRow("ID", id_);
        form->addRow("Name", comment_);
        form->addRow("Height (m)", height_);
        form->addRow("Type", type_);
        form->addRow("Time", time_);
        form->addRow("", utm_);
        form->addRow("Latitude", latitude_);
        form->addRow("Longitude", longitude_);
        form->addRow("Zone", zone_);
        form->addRow("Easting", easting_);
        form->addRow("Northing", northing_);
        form_ = form;

        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        // OK closes the dialog only when the fields parse; otherwise it stays open with the typed
        // text unchanged.
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            if (read_fields()) {
                accept();
            }
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addWidget(buttons);

        // The fields start in the mode the caller asked for.
        show_fields(waypoint_fields(waypoint_, utm));
        // Switching the position mode converts what is typed, once it reads well.
        connect(utm_, &QCheckBox::toggled, this, [this](bool on) {
            // The typed fields are parsed in the old mode, !on, into a scratch copy, so a failed
            // parse leaves waypoint_ untouched.
            Waypoint checked = waypoint_;
            if (read_waypoint_fields(app_, typed(!on), checked) != 0) {
                // A failed parse puts the checkbox back without firing toggled again, so the
                // fields stay in the old mode.
                const QSignalBlocker block(utm_);
                utm_->setChecked(!on);
                return;
            }
            // On success every field, including the ID and name, is shown again from the parsed
            // copy in the new mode; waypoint_ itself is not changed.
            show_fields(waypoint_fields(checked, on));
        });
    }

    const Waypoint& waypoint() const { return waypoint_; }

private:
    void show_fields(const WaypointFields& f) {
        id_->setText(q(f.id));
        comment_->setText(q(f.comment));
        height_->setText(q(f.height));
        type_->setCurrentIndex(f.type);
        time_->setText(q(f.timestamp));
        // Wide enough for the whole date and time, shown from its first digit.
        time_->setMinimumWidth(time_->fontMetrics().horizontalAdvance(time_->text() + "00") +
                               time_->textMargins().left() + time_->textMargins().right() + 16);
        // Moving the cursor to 0 keeps the start of the date visible if the field is still
        // narrower than its text.
        time_->setCursorPosition(0);
        {
            // The blocker stops this change made in code from running the conversion handler.
            const QSignalBlocker block(utm_);
            utm_->setChecked(f.utm);
        }
        zone_->setText(q(f.zone));
        easting_->setText(q(f.easting));
        northing_->setText(q(f.northing));
        latitude_->setText(q(f.latitude));
        longitude_->setText(q(f.longitude));
        // Only the rows of the current mode are visible; the hidden fields still hold text, which
        // typed reads as well.
        for (QWidget* w : {zone_, easting_, northing_}) {
            form_->setRowVisible(w, f.utm);
        }
        for (QWidget* w : {latitude_, longitude_}) {
            form_->setRowVisible(w, !f.utm);
        }
    }

    // The mode is passed in rather than read from the checkbox, because the toggle handler needs
    // the mode from before the change.
    WaypointFields typed(bool utm) const {
        WaypointFields f;
        f.id = id_->text().toStdString();
        f.comment = comment_->text().toStdString();
        f.height = height_->text().toStdString();
        f.type = type_->currentIndex();
        f.timestamp = time_->text().toStdString();
        f.utm = utm;
        f.zone = zone_->text().toStdString();
        f.easting = easting_->text().toStdString();
        f.northing = northing_->text().toStdString();
        f.latitude = latitude_->text().toStdString();
        f.longitude = longitude_->text().toStdString();
        return f;
    }

    // Parses straight into waypoint_ in the mode currently checked; a result of 0 means success.
    bool read_fields() { return read_waypoint_fields(app_, typed(utm_->isChecked()), waypoint_) == 0; }

    App& app_;
    Waypoint waypoint_;
    QFormLayout* form_ = nullptr;
    QLineEdit *id_, *comment_, *height_, *time_, *zone_, *easting_, *northing_, *latitude_, *longitude_;
    QComboBox* type_;
    QCheckBox* utm_;
};

}  // namespace

bool edit_waypoint_dialog(QWidget* owner, App& app, Waypoint& waypoint, bool utm) {
    WaypointEditor editor(owner, app, waypoint, utm);
    // Any result but Accepted, including closing the window, returns false and leaves waypoint
    // unchanged.
    if (editor.exec() != QDialog::Accepted) {
        return false;
    }
    waypoint = editor.waypoint();
    return true;
}

void new_waypoint(QWidget* owner, App& app) {
    // Any non-zero result from command_guard ends the command before the editor opens.
    if (command_guard(app, "Insert waypoint", kViewWaypoints) != 0) {
        return;
    }
    Waypoint waypoint;
    // The new waypoint starts from default values, stamped with the current system time.
    waypoint.time = timestamp_from_date(system_time_now());
    if (edit_waypoint_dialog(owner, app, waypoint, app.utm_display)) {
        waypoint_insert(app, waypoint);
    }
}

void edit_waypoint(QWidget* owner, App& app) {
    // A negative index means there is no waypoint to edit.
    const int index = waypoint_edit_target(app);
    if (index < 0) {
        return;
    }
    // The dialog works on a copy, so the list entry changes only through waypoint_store_edit after
    // OK.
    Waypoint waypoint = app.waypoints.items[static_cast<std::size_t>(index)];
    if (edit_waypoint_dialog(owner, app, waypoint, app.utm_display)) {
        waypoint_store_edit(app, index, waypoint);
    }
}

}  // namespace zk::gui
