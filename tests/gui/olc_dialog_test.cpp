/*
 * Runs the OLC statistics command on the test track and fills the claim dialog once its result
 * label appears. A timer checks the active modal dialog every 20 ms until a label starts with
 * "Best result is". It then types seven values into the dialog's line edits in order, presses
 * "Save &OLC only" and rejects the dialog. The first test checks the refusals and a bad birth
 * date; the second checks the written claim line and the stored first name.
 */
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <fstream>

#include "gui_fixture.h"

namespace zk::gui::testing {
namespace {

TEST_F(GuiTest, OlcClaimOfTheSelectedPositions) {
    open_window();
    trigger("&Test");
    // Without a stored raw IGC buffer this entry is refused, even though a track is loaded.
    trigger("&OLC statistics (use IGC buffer)");
    EXPECT_EQ(last_text(), "No raw IGC buffer stored");
    EXPECT_EQ(last_caption(), "OLC statistics");

    trigger("Select &all");
    const auto target = config_dir / "claim";
    ui.answer_file = [&](const FileRequest& request, bool) -> std::optional<std::string> {
        EXPECT_EQ(request.extension, ".olc");
        return target.string();
    };
    QString final_text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            if (label->text().startsWith("Best result is")) final_text = label->text();
        }
        if (final_text.isEmpty()) return;
        poll.stop();
        const auto edits = dialog->findChildren<QLineEdit*>();
        const char* values[] = {"Ann", "Pilot", "1.2.80", "Wing", "", "Home", "1"};
        // Line edits are filled in the order findChildren returns them; the claim line shows the
        // first three values in that same order.
        for (int i = 0; i < 7; ++i) edits[i]->setText(values[i]);
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == "Save &OLC only") b->click();
        }
        dialog->reject();
    });
    poll.start(20);
    trigger("OLC statistics (use selected pos.)");
    EXPECT_TRUE(final_text.startsWith("Best result is")) << final_text.toStdString();
    EXPECT_EQ(last_text(), "Bad birth date format");  // "1.2.80" is not dd.mm.yy
    // A refused birth date leaves no .olc file at the chosen path.
    EXPECT_FALSE(std::filesystem::exists(target.string() + ".olc"));
}

TEST_F(GuiTest, OlcClaimIsWritten) {
    open_window();
    trigger("&Test");
    trigger("Select &all");
    const auto target = config_dir / "claim";
    ui.answer_file = [&](const FileRequest&, bool) -> std::optional<std::string> { return target.string(); };
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        bool done = false;
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            done = done || label->text().startsWith("Best result is");
        }
        if (!done) return;
        poll.stop();
        const auto edits = dialog->findChildren<QLineEdit*>();
        const char* values[] = {"Ann", "Pilot", "01.02.80", "Wing", "", "Home", "1"};
        for (int i = 0; i < 7; ++i) edits[i]->setText(values[i]);
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == "Save &OLC only") b->click();
        }
        dialog->reject();
    });
    poll.start(20);
    trigger("OLC statistics (use selected pos.)");
    EXPECT_EQ(last_text(), "File written");
    std::ifstream in(target.string() + ".olc");
    std::string text;
    std::getline(in, text);
    // rfind at position 0 checks that the line starts with the prefix: the entered names and date
    // appear as fields joined by ampersands.
    EXPECT_EQ(text.rfind("OLCvnolc=Ann&na=Pilot&geb=01.02.80", 0), 0u) << text;
    EXPECT_EQ(app->settings.text("OlcFirstName"), "Ann");
}

}  // namespace
}  // namespace zk::gui::testing
