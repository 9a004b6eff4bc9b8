#include "shell/gui/track_view.h"

#include <QPainter>

namespace zk::gui {

TrackView::TrackView(ProjectedTrack track, QWidget* parent) : QWidget(parent, Qt::Window), track_(std::move(track)) {
    setWindowTitle("Track view");
    setAttribute(Qt::WA_DeleteOnClose);
    resize(480, 480);
}

void TrackView::rebuild_picture() {
    // A one-bit picture in spirit: only white and black, no smoothing.
    picture_ = QImage(size(), QImage::Format_RGB32);
    picture_.fill(Qt::white);
    const std::vector<PixelPoint> pixels = track_pixels(track_, width(), height());
    QPainter painter(&picture_);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::black, 0));
    for (std::size_t i = 1; i < pixels.size(); ++i) {
        painter.drawLine(pixels[i - 1].x, pixels[i - 1].y, pixels[i].x, pixels[i].y);
    }
}

void TrackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild_picture();
}

void TrackView::paintEvent(QPaintEvent*) {
    if (picture_.size() != size()) {
        rebuild_picture();
    }
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

}  // namespace zk::gui
