// Where a message box or the track list dialog of a batch run appears: the
// caller's POSX/POSY, kept on the screen far enough to be grabbed.
#pragma once

#include <optional>

namespace zk {

struct App;

struct DialogPlace {
    int x = 0;
    int y = 0;
};

// Nothing unless a batch record with both POSX and POSY non-zero exists. The
// dialog keeps its size; x is at most screen_width - 5 and, when the dialog
// would vanish to the left (x + width <= 6), 7 - width; y is at most
// screen_height - 7 and, when its caption would vanish above
// (y + caption_height <= 4), 5 - caption_height.
std::optional<DialogPlace> dialog_position(const App& app, int width, int caption_height, int screen_width,
                                           int screen_height);

}  // namespace zk
