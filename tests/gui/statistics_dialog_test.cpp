/*
 * Drives the statistics dialog end to end on the test track. It first checks the refusals for an
 * empty selection and for a one-row selection. It then selects every row, scripts the save-file
 * answer and uses a polling timer to act inside the modal dialog, since trigger does not return
 * until the dialog closes. Afterwards it checks the collected label texts, the written KML file
 * and the track's saved counter.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <iterator>

#include "gui_fixture.h"

namespace zk::gui::testing {
namespace {

// Matches the full button text, mnemonic ampersand included, and returns null when nothing
// matches; the callers click the result directly.
QPushButton* button(QDialog& dialog, const QString& text) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>()) {
        if (b->text() == text) {
            return b;
        }
    }
    return nullptr;
}

TEST_F(GuiTest, StatisticsOfTheTestTrackAreSavedForTheLogbook) {
    open_window();
    trigger("&Test");
    // An installed track is selected whole; a selection the user empties is not.
    EXPECT_EQ(window->list_view()->selectionModel()->selectedRows().size(), app->track.count());
    window->list_view()->clearSelection();
    trigger("&Save log (Logvane/.kml)");
    EXPECT_EQ(last_text(), "No position(s) selected");
    EXPECT_EQ(last_caption(), "Initialize track statistics dialog box");
    window->list_view()->selectRow(3);
    trigger("&Save log (Logvane/.kml)");
    EXPECT_EQ(last_text(), "Too few positions selected");

    trigger("Select &all");
    app->settings.set_number("ContestKml", 1);
    const auto target = config_dir / "flight";
    // The answer has no extension, yet the file is later read as target plus .kml, so the save
    // appends the extension itself.
    ui.answer_file = [&](const FileRequest& request, bool save) -> std::optional<std::string> {
        EXPECT_TRUE(save);
        EXPECT_EQ(request.title, "Save track for Logvane");
        return target.string();
    };
    QStringList fields;
    // Waits for the optimisation, saves, and leaves.
    QTimer poll;
    // Fires every 20 ms while trigger is blocked in the dialog's own event loop. It waits until a
    // modal dialog exists and its contest labels have been filled in.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        // The contest scores come last, after the optimised courses.
        const auto labels = dialog->findChildren<QLabel*>();
        if (std::none_of(labels.begin(), labels.end(),
                         [](const QLabel* label) { return label->text() == "closed FAI triangle"; })) {
            return;
        }
        // Stopped before clicking, so the handler cannot run again while Save and Exit are being
        // handled.
        poll.stop();
        for (const QLabel* label : labels) {
            fields << label->text();
        }
        button(*dialog, "&Save")->click();
        button(*dialog, "E&xit")->click();
    });
    poll.start(20);
    trigger("&Save log (Logvane/.kml)");
    EXPECT_TRUE(fields.contains("1990-01-01")) << fields.join('|').toStdString();
    EXPECT_TRUE(fields.contains("0 : 36 : 40")) << fields.join('|').toStdString();
    // The loop courses name how they close; the OLC dialog's rules differ.
    for (const char* course : {"Greatest out-and-return", "Greatest triangle", "Greatest FAI triangle"}) {
        EXPECT_TRUE(fields.contains(QString(course) + " (closed within 800 m)")) << fields.join('|').toStdString();
    }
    EXPECT_TRUE(fields.contains("<b>Contest scores (XContest)</b>")) << fields.join('|').toStdString();
    EXPECT_TRUE(fields.contains("free flight")) << fields.join('|').toStdString();
    EXPECT_FALSE(fields.filter(" points (").isEmpty()) << fields.join('|').toStdString();
    std::ifstream in(target.string() + ".kml");
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(saved.starts_with("<?xml")) << saved.substr(0, 80);
    EXPECT_NE(saved.find("<name>Contest scores (XContest)</name>"), std::string::npos);
    EXPECT_EQ(app->track.saved, 1);
}

}  // namespace
}  // namespace zk::gui::testing
