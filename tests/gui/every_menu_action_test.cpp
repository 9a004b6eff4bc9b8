// Every action of every menu (and every accelerator without a menu entry) is
// triggered, with and without a track, while any modal dialog that opens is
// cancelled at once: no entry may end the program.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <map>

#include "app/jobs/dispatch_table.h"
#include "core/jobs/dispatch.h"
#include "gui_fixture.h"

namespace zk::gui::testing {
namespace {

// Every instrument the build knows answers at once with a failure: the menus
// stay as built, and no test touches a serial port.
int failing_worker(DeviceJob& job) {
    report_error(job, "No instrument in this test", "GPS access");
    return -1;
}

DispatchTable failing_table() {
    DispatchTable table;
    const DispatchTable& standard = standard_dispatch_table();
    for (int access = 0; access < kAccessCount; ++access) {
        for (int protocol = 0; protocol < kProtocolCount; ++protocol) {
            if (standard.at(access, protocol) != nullptr) {
                table.set(access, protocol, &failing_worker);
            }
        }
    }
    return table;
}

void collect(QMenu* menu, const QString& path, std::vector<std::pair<QString, QAction*>>& out) {
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) continue;
        if (action->menu() != nullptr) {
            collect(action->menu(), path + " -> " + action->text(), out);
        } else {
            out.emplace_back(path + " -> " + action->text(), action);
        }
    }
}

// Cancels whatever modal dialog is open, again and again while an action runs.
class ModalCanceller {
public:
    ModalCanceller() {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (modal == nullptr) return;
            if (auto* dialog = qobject_cast<QDialog*>(modal)) {
                dialog->reject();
            } else {
                modal->close();
            }
        });
        timer_.start(30);
    }

private:
    QTimer timer_;
};

class EveryMenuAction : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        table = failing_table();
        app->jobs.table = &table;
        ui.answer_file = [](const FileRequest&, bool) -> std::optional<std::string> { return std::nullopt; };
        ui.answer_new_track_log = [](const NewTrackLogInfo&) { return NewTrackLogChoice::Cancel; };
        ui.answer_track_list = [](const TrackListRequest&) { return TrackListAnswer{}; };
    }

    // Triggers every entry but "E&xit" (last, on its own).
    void trigger_everything(bool with_track) {
        std::vector<std::pair<QString, QAction*>> actions;
        for (QAction* top : window->menuBar()->actions()) {
            if (top->menu() != nullptr) collect(top->menu(), top->text(), actions);
        }
        for (QAction* action : window->actions()) {
            actions.emplace_back("(accelerator) " + action->text(), action);
        }
        ASSERT_GT(actions.size(), 40u);
        ModalCanceller canceller;
        for (const auto& [path, action] : actions) {
            if (action->text() == "E&xit") continue;
            SCOPED_TRACE(path.toStdString());
            if (with_track) {
                window->set_view(kViewTrackLog, true);
                if (app->track.empty()) window->load_test_track();
                window->list_view()->selectAll();
            }
            action->trigger();
            // A started job ends at once; let its completion reach the window.
            QElapsedTimer waited;
            waited.start();
            while ((!wait_for_job_end(*app, 10) || app->jobs.transfer_busy.load() != 0) && waited.elapsed() < 10000) {
                QCoreApplication::processEvents();
            }
            QCoreApplication::processEvents();
            EXPECT_EQ(app->jobs.transfer_busy.load(), 0);
        }
    }

    DispatchTable table;
};

TEST_F(EveryMenuAction, NoEntryEndsTheProgram) {
    open_window();
    window->show();
    trigger_everything(false);
    trigger_everything(true);
    QAction* exit = window->find_action("E&xit");
    ASSERT_NE(exit, nullptr);
    exit->trigger();
    EXPECT_FALSE(window->isVisible());
}

// Each entry of the View menu has its own accelerator letter.
TEST_F(EveryMenuAction, ViewMenuAcceleratorsAreUnique) {
    open_window();
    QMenu* view = nullptr;
    for (QAction* top : window->menuBar()->actions()) {
        if (top->text() == "&View") view = top->menu();
    }
    ASSERT_NE(view, nullptr);
    std::map<QChar, QString> seen;
    for (QAction* action : view->actions()) {
        const QString text = action->text();
        const qsizetype mark = text.indexOf('&');
        if (mark < 0 || mark + 1 >= text.size()) continue;
        const QChar letter = text[mark + 1].toLower();
        EXPECT_FALSE(seen.contains(letter)) << text.toStdString() << " and " << seen[letter].toStdString();
        seen[letter] = text;
    }
}

}  // namespace
}  // namespace zk::gui::testing
