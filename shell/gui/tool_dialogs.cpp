/*
 * Builds the two modal coordinate dialogs on top of the distance and conversion tools. The
 * distance dialog keeps one DistanceDialogState for its whole life. show_all copies that state
 * into the widgets and read_all copies the typed position fields back. The UTM toggle, a waypoint
 * choice and Calculate each change the state through a tool function and then show it again. The
 * conversion dialog keeps no state of its own: each button reads all five fields, converts them,
 * and shows the result only when the tool returns 0.
 */
#include "shell/gui/tool_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "analysis/tools/coordinate_conversion.h"
#include "analysis/tools/distance_tool.h"
#include "core/app/app.h"

namespace zk::gui {

namespace {

// q turns a std::string into Qt text, and s takes the whole text of a line edit as a std::string.
QString q(const std::string& text) { return QString::fromStdString(text); }
std::string s(const QLineEdit* edit) { return edit->text().toStdString(); }

// One side of the distance dialog: waypoint list, comment line, position fields.
struct SideWidgets {
    // The widgets have no parent until build adds them to the group box's form, which then owns
    // them; show and read must only run after build.
    QComboBox* waypoints = new QComboBox;
    QLabel* comment = new QLabel;
    QLineEdit* latitude = new QLineEdit;
    QLineEdit* longitude = new QLineEdit;
    QLineEdit* zone = new QLineEdit;
    QLineEdit* easting = new QLineEdit;
    QLineEdit* northing = new QLineEdit;

    QGroupBox* build(const char* title, const App& app) {
        auto* box = new QGroupBox(title);
        auto* form = new QFormLayout(box);
        // The combo box lists the waypoints in the order of app.waypoints.items, so an activated
        // index is a position in that list and reaches choose_waypoint unchanged.
        for (const Waypoint& w : app.waypoints.items) {
            waypoints->addItem(q(std::string(w.id_text())));
        }
        form->addRow(waypoints);
        form->addRow(comment);
        form->addRow("Latitude", latitude);
        form->addRow("Longitude", longitude);
        form->addRow("Zone", zone);
        form->addRow("Easting", easting);
        form->addRow("Northing", northing);
        zone->setPlaceholderText("32V");
        return box;
    }
    // All five fields are filled from the side, but only those of the current mode can be edited:
    // zone, easting and northing in UTM mode, otherwise latitude and longitude.
    void show(const DistanceSide& side, bool utm) {
        comment->setText(q(side.comment));
        latitude->setText(q(side.fields.latitude));
        longitude->setText(q(side.fields.longitude));
        zone->setText(q(side.fields.zone));
        easting->setText(q(side.fields.easting));
        northing->setText(q(side.fields.northing));
        for (QLineEdit* e : {zone, easting, northing}) {
            e->setEnabled(utm);
        }
        for (QLineEdit* e : {latitude, longitude}) {
            e->setEnabled(!utm);
        }
    }
    // All five fields are read, including the disabled ones, so the side keeps whatever show wrote
    // into the inactive mode.
    void read(DistanceSide& side) const {
        side.fields = PositionFields{s(latitude), s(longitude), s(zone), s(easting), s(northing)};
    }
};

}  // namespace

void open_distance_dialog(QWidget* owner, App& app) {
    // The dialog opens in degrees mode; state holds both sides, the mode and the result texts.
    DistanceDialogState state = open_distance_dialog(app, false);
    QDialog dialog(owner);
    dialog.setWindowTitle("Calculate distance");
    SideWidgets from, to;
    auto* sides = new QGridLayout;
    sides->addWidget(from.build("From", app), 0, 0);
    sides->addWidget(to.build("To", app), 0, 1);
    auto* utm = new QCheckBox("UTM");
    auto* distance = new QLabel;
    auto* fai = new QLabel;
    auto* results = new QFormLayout;
    results->addRow("Distance (m):", distance);
    results->addRow("FAI:", fai);
    // The widgets change only through show_all, so every change to state must be followed by a
    // call to it before it appears on screen.
    const auto show_all = [&] {
        from.show(state.from, state.utm);
        to.show(state.to, state.utm);
        distance->setText(q(state.distance));
        fai->setText(q(state.fai));
    };
    const auto read_all = [&] {
        from.read(state.from);
        to.read(state.to);
    };
    // The other position mode starts again from the waypoints or the track selection.
    QObject::connect(utm, &QCheckBox::toggled, &dialog, [&](bool on) {
        // The whole state is replaced, so positions typed but not yet calculated are dropped, and
        // the distance and FAI texts are reset from the fresh state.
        state = open_distance_dialog(app, on);
        show_all();
    });
    // side refers to a member of state; assigning a new state at the toggle changes its contents
    // in place, so the reference stays valid.
    const auto choose = [&](SideWidgets& widgets, DistanceSide& side) {
        QObject::connect(widgets.waypoints, &QComboBox::activated, &dialog, [&app, &state, &side, &show_all](int index) {
            choose_waypoint(app, index, state.utm, side);
            show_all();
        });
    };
    choose(from, state.from);
    choose(to, state.to);
    auto* buttons = new QDialogButtonBox;
    QPushButton* calculate = buttons->addButton("Calculate", QDialogButtonBox::ActionRole);
    calculate->setDefault(true);
    buttons->addButton(QDialogButtonBox::Close);
    // The typed fields are read first so that the tool sees the current edits; then all of state
    // is shown again, so anything calculate_distance changed in it appears.
    QObject::connect(calculate, &QPushButton::clicked, &dialog, [&] {
        read_all();
        calculate_distance(app, state);
        show_all();
    });
    // Close has the reject role, so the dialog ends only through reject, whether from that button
    // or from Escape.
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(utm);
    layout->addLayout(sides);
    layout->addLayout(results);
    layout->addWidget(buttons);
    // Fills the widgets once before exec, so the dialog opens showing the initial state.
    show_all();
    dialog.exec();
}

void open_conversion_dialog(QWidget* owner, App& app) {
    QDialog dialog(owner);
    dialog.setWindowTitle("Coordinate conversion");
    auto* form = new QFormLayout;
    const auto field = [form](const char* label) {
        auto* edit = new QLineEdit;
        // Every field is limited to kConversionFieldMax characters as it is typed.
        edit->setMaxLength(static_cast<int>(kConversionFieldMax));
        form->addRow(label, edit);
        return edit;
    };
    QLineEdit* zone = field("Zone");
    QLineEdit* easting = field("Easting");
    QLineEdit* northing = field("Northing");
    QLineEdit* latitude = field("Latitude (N/S)");
    QLineEdit* longitude = field("Longitude (E/W)");
    const auto read = [&] { return ConversionFields{s(zone), s(easting), s(northing), s(latitude), s(longitude)}; };
    const auto show = [&](const ConversionFields& f) {
        zone->setText(q(f.zone));
        easting->setText(q(f.easting));
        northing->setText(q(f.northing));
        latitude->setText(q(f.latitude));
        longitude->setText(q(f.longitude));
    };
    auto* buttons = new QDialogButtonBox;
    QPushButton* to_utm = buttons->addButton("To &UTM/UPS", QDialogButtonBox::ActionRole);
    QPushButton* to_degrees = buttons->addButton("To &degrees", QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    QObject::connect(to_utm, &QPushButton::clicked, &dialog, [&] {
        ConversionFields f = read();
        // A non-zero result leaves the typed fields as they were; only 0 replaces all five with
        // the converted set.
        if (convert_to_utm(app, f) == 0) show(f);
    });
    QObject::connect(to_degrees, &QPushButton::clicked, &dialog, [&] {
        ConversionFields f = read();
        // The same rule holds in the other direction: the fields are rewritten only on 0.
        if (convert_to_degrees(app, f) == 0) show(f);
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(new QLabel("NOTE:  Only WGS84 is supported"));
    layout->addWidget(buttons);
    dialog.exec();
}

}  // namespace zk::gui
