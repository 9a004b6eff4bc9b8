/*
 * Opens the track-list and new-track-log dialogs through QtUi calls and answers each by pressing a
 * button. press_later polls every 10 ms for the active modal QDialog and lets the optional
 * callback inspect or edit it. It then clicks the button whose text matches, with or without its
 * ampersand; if none matches, it records a failure and rejects the dialog. The track-list call is
 * made from a separate thread while the main thread serves events, so a request from a non-GUI
 * thread is shown to still get its dialog and answer.
 */
#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "gui_fixture.h"

namespace zk::gui::testing {
namespace {

// Presses the button with text in the next modal dialog, after fn has seen it.
void press_later(const QString& text, std::function<void(QDialog&)> fn = {}) {
    // Made on the heap and freed with deleteLater once a dialog appears, so it outlives this
    // function while the caller blocks in the dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, text, fn] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll->stop();
        poll->deleteLater();
        if (fn) fn(*dialog);
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->text() == text || QString(b->text()).remove('&') == text) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << text.toStdString();
        dialog->reject();
    });
    poll->start(10);
}

TEST_F(GuiTest, TrackListDialogFromAWorkerThread) {
    TrackListRequest request{"Track List (COM1, Competino)", {"01   2024-05-01   10:00:00   1:00:00",
                                                              "02   2024-05-02   11:00:00   0:30:00",
                                                              "03   2024-05-03   12:00:00   2:00:00"}};
    struct Case {
        const char* button;
        TrackListButton expected;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {"OK", TrackListButton::Ok, {0, 2}},
        {"&All", TrackListButton::All, {0, 1, 2}},
        {"Cancel", TrackListButton::Cancel, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        QString title;
        press_later(c.button, [&](QDialog& dialog) {
            title = dialog.windowTitle();
            auto* list = dialog.findChild<QListWidget*>();
            // Rows 0 and 2 are selected before every press. OK returns exactly those, All returns
            // all three rows, and Cancel returns none.
            list->item(0)->setSelected(true);
            list->item(2)->setSelected(true);
        });
        std::atomic<bool> done{false};
        TrackListAnswer answer;
        std::thread worker([&] {
            answer = ui.track_list_dialog(request);
            done = true;
        });
        // Waits about 5 s at most; qWait keeps serving events so the timer can press the button,
        // and join then ends the thread.
        for (int i = 0; i < 500 && !done; ++i) QTest::qWait(10);
        worker.join();
        EXPECT_EQ(title, "Track List (COM1, Competino)");
        EXPECT_EQ(answer.button, c.expected);
        EXPECT_EQ(answer.selected_rows, c.rows);
    }
}

TEST_F(GuiTest, NewTrackLogDialogButtons) {
    const NewTrackLogInfo info{"2024-05-01  10:00:00", "2024-05-01  11:00:00", "01:00:00",
                               "2024-05-02  10:00:00", "2024-05-02  11:00:00", "01:00:00"};
    const std::pair<const char*, NewTrackLogChoice> cases[] = {
        {"&Overwrite", NewTrackLogChoice::Overwrite},
        {"&Append", NewTrackLogChoice::Append},
        {"&Cancel", NewTrackLogChoice::Cancel},
    };
    for (const auto& [button, expected] : cases) {
        press_later(button);
        EXPECT_EQ(ui.new_track_log_dialog(info), expected) << button;
    }
}

}  // namespace
}  // namespace zk::gui::testing
