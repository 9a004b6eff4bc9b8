/*
 * Opens three tool dialogs through their menu actions and works them from inside their modal loops
 * with queued single-shot timers. The position converter must turn a latitude and longitude into a
 * UTM zone. The distance dialog must show the distance between the first and last positions. The
 * port dialog must refuse an out-of-range user port before it accepts one.
 */
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include "core/geodesy/distance.h"
#include "core/geodesy/units.h"
#include "gui_fixture.h"

namespace zk::gui::testing {
namespace {

// Runs fn on the modal dialog once it is open, then closes the dialog.
void with_dialog_later(std::function<void(QDialog&)> fn) {
    // A zero-delay timer fires inside the modal dialog's event loop, because trigger does not
    // return while the dialog is open; the reject afterwards lets trigger return.
    QTimer::singleShot(0, [fn = std::move(fn)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        fn(*dialog);
        dialog->reject();
    });
}

QPushButton* button(QDialog& dialog, const QString& text) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) return b;
    }
    return nullptr;
}

TEST_F(GuiTest, ConversionDialogTurnsDegreesIntoUtm) {
    open_window();
    QString zone;
    with_dialog_later([&](QDialog& dialog) {
        const auto edits = dialog.findChildren<QLineEdit*>();
        ASSERT_EQ(edits.size(), 5);  // zone, easting, northing, latitude, longitude
        edits[3]->setText("N 60 03 58.83");
        edits[4]->setText("E 008 58 22.99");
        button(dialog, "To &UTM/UPS")->click();
        zone = edits[0]->text();
    });
    trigger("Convert &Position");
    EXPECT_EQ(zone, "32V");
    EXPECT_TRUE(ui.shown_boxes.empty()) << last_text();
}

TEST_F(GuiTest, DistanceDialogMeasuresBetweenTheFirstAndLastSelectedPositions) {
    open_window();
    trigger("&Test");
    window->list_view()->selectAll();
    QStringList texts;
    with_dialog_later([&](QDialog& dialog) {
        for (const QLabel* label : dialog.findChildren<QLabel*>()) {
            texts << label->text();
        }
    });
    trigger("&Calculate distance");
    // Every row is selected, so the expected value is the distance between the track's first and
    // last points. geo_distance returns 0 on success, and the dialog shows the metres with two
    // decimals.
    const TrackPoint& a = app->track.points.front();
    const TrackPoint& b = app->track.points.back();
    double metres = 0;
    ASSERT_EQ(geo_distance(semicircles_to_radians(a.latitude, a.longitude),
                           semicircles_to_radians(b.latitude, b.longitude), metres), 0);
    EXPECT_TRUE(texts.contains(QString::number(metres, 'f', 2))) << texts.join('|').toStdString();
}

}  // namespace
}  // namespace zk::gui::testing

namespace zk::gui::testing {
namespace {

TEST_F(GuiTest, PortDialogTakesATypedPortNumber) {
    open_window();
    QStringList messages;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* user = dialog->findChild<QLineEdit*>();
        auto* ok = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        user->setText("25");
        ok->click();
        // Recorded right after the first click: the refusal's message and whether the dialog
        // stayed visible.
        messages << QString::fromStdString(last_text()) << QString::number(dialog->isVisible());
        user->setText("3");
        ok->click();
    });
    // Cleared so that last_text can only come from this dialog.
    ui.shown_boxes.clear();
    trigger("Set &COM port");
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0], "User port out of range (1-20)");
    EXPECT_EQ(messages[1], "1");  // still open
    EXPECT_EQ(app->settings.text("PortName"), "COM3");
    EXPECT_EQ(window->windowTitle(), "Zentrak 4.77, COM3");
}

}  // namespace
}  // namespace zk::gui::testing
