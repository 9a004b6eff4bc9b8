/*
 * Places a batch run's dialog at POSX/POSY, clamped so part of it stays on screen; a zero in
 * either coordinate means no position.
 */
#include "app/batch/dialog_position.h"

#include <algorithm>

#include "core/app/app.h"

namespace zk {

std::optional<DialogPlace> dialog_position(const App& app, int width, int caption_height, int screen_width,
                                           int screen_height) {
    if (!app.batch || app.batch->pos_x == 0 || app.batch->pos_y == 0) {
        return std::nullopt;
    }
    DialogPlace place;
    place.x = std::min(app.batch->pos_x, screen_width - 5);
    // Example: width 200 and POSX -500 give -300 <= 6, so x becomes -193 and the dialog's right
    // edge ends at 7.
    if (place.x + width <= 6) {
        place.x = 7 - width;
    }
    place.y = std::min(app.batch->pos_y, screen_height - 7);
    if (place.y + caption_height <= 4) {
        place.y = 5 - caption_height;
    }
    return place;
}

}  // namespace zk
