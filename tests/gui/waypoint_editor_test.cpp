/*
 * Checks the waypoint editor through the New waypoint action, with the list in waypoint view.
 * Timers queued before trigger fill in or inspect the modal editor. A valid entry must reach both
 * the waypoint store and the list model, and a bad height must be refused with nothing added. The
 * time field must show its whole text from the first character.
 */
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "gui_fixture.h"
#include "shell/gui/list_model.h"

namespace zk::gui::testing {
namespace {

// Types into the open editor's first three fields (ID, name, height) and presses OK.
void fill_editor_later(const QString& id, const QString& name, const QString& height) {
    // Captures by value because the timer fires after this function has returned, when references
    // to its arguments would dangle.
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_GE(edits.size(), 3);
        edits[0]->setText(id);
        edits[1]->setText(name);
        edits[2]->setText(height);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        // A refused check leaves the editor open: close it so the test goes on.
        if (dialog->isVisible()) {
            dialog->reject();
        }
    });
}

TEST_F(GuiTest, NewWaypointGoesThroughTheEditorIntoTheList) {
    open_window();
    window->set_view(kViewWaypoints);
    fill_editor_later("TOP", "Summit", "1234");
    trigger("&New waypoint");
    ASSERT_EQ(app->waypoints.count(), 1);
    EXPECT_EQ(app->waypoints.items[0].id_text(), "TOP");
    EXPECT_EQ(app->waypoints.items[0].comment_text(), "Summit");
    EXPECT_EQ(app->waypoints.items[0].altitude, 1234);
    EXPECT_EQ(window->list_model()->rowCount(), 1);
    EXPECT_EQ(window->list_model()->data(window->list_model()->index(0, 0), Qt::DisplayRole).toString(), "TOP");

    // A bad height is refused by the editor's checks and nothing is added.
    fill_editor_later("LOW", "Valley", "high");
    trigger("&New waypoint");
    // The refused height shows a box captioned by the editor, and the waypoint count stays at one.
    EXPECT_EQ(last_caption(), "Edit waypoint");
    EXPECT_EQ(app->waypoints.count(), 1);
}

TEST_F(GuiTest, EditorShowsTheWholeTimeFromItsFirstDigit) {
    open_window();
    window->set_view(kViewWaypoints);
    QString time;
    int shown_from = -1;
    bool fits = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        const auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_GE(edits.size(), 4);
        QLineEdit* field = edits[3];  // ID, name, height, time
        time = field->text();
        // A QLineEdit keeps its cursor in view, so a cursor position of 0 means the text is shown
        // from its start.
        shown_from = field->cursorPosition();
        fits = field->width() > field->fontMetrics().horizontalAdvance(time);
        dialog->reject();
    });
    trigger("&New waypoint");
    EXPECT_GE(time.size(), 10) << time.toStdString();
    EXPECT_EQ(shown_from, 0);
    EXPECT_TRUE(fits) << time.toStdString();
}

}  // namespace
}  // namespace zk::gui::testing
