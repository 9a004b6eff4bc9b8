#include <QTableView>

#include "gui_fixture.h"
#include "shell/gui/flight_view.h"

namespace zk::gui::testing {
namespace {

TEST_F(GuiTest, FlightViewsOpenOneAtATime) {
    open_window();
    trigger("Show &Vario");
    EXPECT_TRUE(ui.shown_boxes.empty());  // without a track the command does nothing
    trigger("&Test");
    window->list_view()->clearSelection();
    trigger("Show &Vario");
    EXPECT_EQ(last_text(), "No positions selected");
    EXPECT_EQ(last_caption(), "Show vario");

    trigger("Select &all");
    trigger("Show &Glide");
    ASSERT_FALSE(window->flight_view().isNull());
    EXPECT_EQ(window->flight_view()->windowTitle(), "Glide view");
    QWidget* glide = window->flight_view().data();
    trigger("Show &Glide");  // asked again: the same window, raised
    EXPECT_EQ(window->flight_view().data(), glide);
    trigger("Show P&olar");  // another kind replaces it
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->findChildren<FlightView*>().size(), 1);
    EXPECT_EQ(window->flight_view()->windowTitle(), "Polar view");
    delete window->flight_view().data();
    trigger("Show &Vario");
    ASSERT_FALSE(window->flight_view().isNull());
    EXPECT_EQ(window->flight_view()->windowTitle(), "Vario view");
    // The test track climbs and sinks by at most 5000 dm x 0.003 per second: about 1.5 m/s.
    auto* vario = static_cast<FlightView*>(window->flight_view().data());
    EXPECT_GT(vario->high(), 1.0);
    EXPECT_LT(vario->low(), -1.0);
    EXPECT_LT(vario->high(), 2.0);
}

}  // namespace
}  // namespace zk::gui::testing
