/*
 * Drives the CTR list view through its menu commands: listing parsed OpenAir airspaces, refusing a
 * delete without a selection, showing a CTR as waypoints and deleting the selected row.
 */
#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QTableView>

#include "airspace/openair_reader.h"
#include "gui_fixture.h"
#include "shell/gui/list_model.h"

namespace zk::gui::testing {
namespace {

// Parses OpenAir text into CTRs, failing the test with the parser's message on a negative result.
std::vector<Ctr> parse(const std::string& text) {
    std::vector<Ctr> ctrs;
    std::string message;
    EXPECT_GE(airspace::parse_openair(text, ctrs, message), 0) << message;
    return ctrs;
}

TEST_F(GuiTest, CtrViewShowsTheListAndDeletesTheSelection) {
    open_window();
    // Two CTRs: a circle with a UTF-8 name around a centre point, and a polygon of two points
    // named Second.
    app->ctrs.items = parse("AN Z\xC3\xBCrich\nAL GND\nAH FL 95\nV X=47:27 N 8:33 E\nDC 5\n"
                            "AN Second\nAL 1000ft\nAH 2000ft\nDP 1 N 1 E\nDP 2 N 1 E\n");
    trigger("&CTR");
    ASSERT_EQ(app->view_mode, kViewCtr);
    QAbstractItemModel* model = window->list_view()->model();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(0, 0).data().toString(), QString::fromUtf8("Z\xC3\xBCrich"));
    EXPECT_EQ(model->index(0, 1).data().toString(), "GND");
    EXPECT_EQ(model->index(0, 2).data().toString(), "FL 95");
    EXPECT_EQ(model->index(0, 3).data().toString(), "200");
    EXPECT_EQ(model->index(1, 4).data().toString(), "2");

    trigger("&Delete CTR(s)");
    EXPECT_EQ(last_text(), "No CTR(s) selected");
    window->list_view()->selectionModel()->select(model->index(0, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    trigger("&Show CTR as waypoints");
    EXPECT_EQ(app->view_mode, kViewWaypoints);
    EXPECT_GT(app->waypoints.count(), 8);
    // Showing the selected CTR fills both the waypoint list and the track with the same points,
    // more than eight for the circle.
    EXPECT_EQ(app->track.count(), app->waypoints.count());
    trigger("&CTR");
    window->list_view()->selectionModel()->select(model->index(0, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    trigger("&Delete CTR(s)");
    // Deleting the selected first row leaves only the second CTR, both in the data and in the
    // view.
    ASSERT_EQ(app->ctrs.count(), 1);
    EXPECT_EQ(app->ctrs.items[0].name, "Second");
    EXPECT_EQ(window->list_view()->model()->rowCount(), 1);
}

}  // namespace
}  // namespace zk::gui::testing
