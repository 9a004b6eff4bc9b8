// The "Track view" window: the selected positions as black lines on white.
#pragma once

#include <QImage>
#include <QWidget>

#include "shell/gui/track_picture.h"

namespace zk::gui {

class TrackView : public QWidget {
    Q_OBJECT
public:
    TrackView(ProjectedTrack track, QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild_picture();

    ProjectedTrack track_;
    QImage picture_;
};

}  // namespace zk::gui
