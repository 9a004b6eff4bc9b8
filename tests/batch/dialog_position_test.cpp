// Placing dialogs of a batch run at POSX/POSY within the screen.
#include <gtest/gtest.h>

#include "core/app/app.h"
#include "app/batch/dialog_position.h"
#include "core/ui/scripted_ui.h"

namespace zk {
namespace {

// At least 7 pixels of the width and 5 of the caption stay on screen. x lies between 7-width and
// kScreenWidth-5, and y between 5-caption and kScreenHeight-7. For example, pos_x -294 leaves a
// right edge at 6, under 7, so x becomes 7-300=-293. -293 already leaves 7 and stays, and pos_y
// -16 becomes 5-20=-15.
TEST(DialogPosition, KeepsTheDialogReachable) {
    constexpr int kWidth = 300;
    constexpr int kCaption = 20;
    constexpr int kScreenWidth = 1920;
    constexpr int kScreenHeight = 1080;
    const struct {
        int pos_x, pos_y;
        int x, y;
    } cases[] = {
        {100, 200, 100, 200},
        {5000, 5000, kScreenWidth - 5, kScreenHeight - 7},  // limited to the screen
        {-293, 100, -293, 100},
        {-294, 100, 7 - kWidth, 100},  // x + width = 6 would hide it: moved

        {-1000, -1000, 7 - kWidth, 5 - kCaption},
        {50, -16, 50, 5 - kCaption},  // y + caption = 4
        {50, -15, 50, -15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos_x << "," << c.pos_y);
        ScriptedUi ui;
        App app(ui);
        app.batch.emplace();
        app.batch->pos_x = c.pos_x;
        app.batch->pos_y = c.pos_y;
        const auto place = dialog_position(app, kWidth, kCaption, kScreenWidth, kScreenHeight);
        ASSERT_TRUE(place);
        EXPECT_EQ(place->x, c.x);
        EXPECT_EQ(place->y, c.y);
    }
}

// dialog_position gives nothing without a batch record, and nothing while only pos_x of the two is
// set.
TEST(DialogPosition, OnlyWithBothCoordinatesInABatchRun) {
    ScriptedUi ui;
    App app(ui);
    EXPECT_FALSE(dialog_position(app, 300, 20, 1920, 1080));
    app.batch.emplace();
    app.batch->pos_x = 100;
    EXPECT_FALSE(dialog_position(app, 300, 20, 1920, 1080));
    app.batch->pos_y = 100;
    EXPECT_TRUE(dialog_position(app, 300, 20, 1920, 1080));
}

}  // namespace
}  // namespace zk
