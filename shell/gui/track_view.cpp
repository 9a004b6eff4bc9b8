/*
 * Shows a projected track in its own window and, when contest rules are given, scores the
 * positions on a thread while the interface keeps running. The thread writes scores_ and then sets
 * scored_. A timer on the UI thread polls that flag every 200 ms; once it is set, the timer stops,
 * marks the scores as shown and rebuilds the picture with the courses. Painting draws a cached
 * image, which is rebuilt on every resize or whenever its size differs from the widget's.
 */
#include "shell/gui/track_view.h"

#include <QPainter>

namespace zk::gui {

namespace {

// A line of the legend on white, so that the track beneath does not hide it.
void draw_legend_line(QPainter& painter, int baseline, const QString& text) {
    // The white box starts 2 px left of the text and is 4 px wider than it, reaching from the
    // ascent above the baseline over one font height.
    const QFontMetrics metrics = painter.fontMetrics();
    painter.fillRect(QRect(2, baseline - metrics.ascent(), metrics.horizontalAdvance(text) + 4, metrics.height()),
                     Qt::white);
    painter.drawText(4, baseline, text);
}

}  // namespace

TrackView::TrackView(std::vector<TrackPoint> points, std::optional<ContestRules> rules, QWidget* parent)
    : QWidget(parent, Qt::Window), track_(project_track(points)) {
    setWindowTitle("Track view");
    // Closing the window deletes it, which runs the destructor and so halts and joins the scorer.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(480, 480);
    if (!rules) {
        return;
    }
    // rules is copied and points moved into the thread, so the thread owns its input. It writes
    // scores_ before storing true, so the UI thread sees complete scores once it reads the flag.
    scorer_ = std::jthread([this, rules, points = std::move(points)] {
        scores_ = score_flight(points, *rules, &halt_);
        scored_.store(true);
    });
    // The timer is polled on the UI thread, so scores_shown_ and the picture are only ever touched
    // there.
    connect(&poll_, &QTimer::timeout, this, [this] {
        if (scored_.load()) {
            poll_.stop();
            scores_shown_ = true;
            rebuild_picture();
            update();
        }
    });
    poll_.start(200);
}

TrackView::~TrackView() {
    // Setting halt_ lets score_flight end a long search, so closing the window is not held up
    // until the scoring finishes.
    halt_.store(true);  // the jthread joins as it goes
}

void TrackView::rebuild_picture() {
    // The track in one bit as it were: only white and black, no smoothing.
    picture_ = QImage(size(), QImage::Format_RGB32);
    picture_.fill(Qt::white);
    // The pixels are computed for the widget's current size, the same size as the image.
    const std::vector<PixelPoint> pixels = track_pixels(track_, width(), height());
    {
        QPainter painter(&picture_);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // A pen width of 0 is a cosmetic pen, one pixel wide.
        painter.setPen(QPen(Qt::black, 0));
        // Starting at 1 draws one segment per consecutive pair, so fewer than two positions draw
        // nothing.
        for (std::size_t i = 1; i < pixels.size(); ++i) {
            painter.drawLine(pixels[i - 1].x, pixels[i - 1].y, pixels[i].x, pixels[i].y);
        }
    }
    if (scores_shown_) {
        draw_courses(picture_, pixels);
    }
}

// Each course found as lines between its points, and its type and score in
// the same colour in the top left corner.
void TrackView::draw_courses(QImage& picture, const std::vector<PixelPoint>& pixels) const {
    QPainter painter(&picture);
    const int line_height = painter.fontMetrics().height();
    int legend_y = line_height;
    for (std::size_t c = 0; c < scores_.courses.size(); ++c) {
        const ContestCourse& course = scores_.courses[c];
        // Skipped courses still advance c, so a course's colour depends on its place in
        // scores_.courses and not on how many courses were drawn.
        if (!course.found) continue;
        const ContestColour rgb = contest_course_colour(c);
        const QColor colour(rgb.red, rgb.green, rgb.blue);
        painter.setPen(QPen(colour, 2));
        for (const std::vector<ContestPoint>& line : contest_course_lines(course)) {
            for (std::size_t i = 1; i < line.size(); ++i) {
                // index is used directly as a position in pixels, which has one entry per track
                // point.
                const PixelPoint& a = pixels[line[i - 1].index];
                const PixelPoint& b = pixels[line[i].index];
                painter.drawLine(a.x, a.y, b.x, b.y);
            }
        }
        draw_legend_line(painter, legend_y, QString::fromStdString(course.type) + QString::asprintf(" %.2f", course.score));
        legend_y += line_height;
    }
    // When the search did not complete, a black note goes below the last legend line.
    if (!scores_.complete) {
        painter.setPen(Qt::black);
        draw_legend_line(painter, legend_y, "(search stopped early)");
    }
}

void TrackView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild_picture();
}

void TrackView::paintEvent(QPaintEvent*) {
    // Covers a paint that comes before any resize event has built the picture.
    if (picture_.size() != size()) {
        rebuild_picture();
    }
    QPainter painter(this);
    painter.drawImage(0, 0, picture_);
}

}  // namespace zk::gui
