// The "Track view" window: the selected positions as black lines on white,
// with the best course of every contest type drawn over them in colour once
// a thread of the view has scored the positions.
#pragma once

#include <QImage>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include "analysis/contest/contest_score.h"
#include "shell/gui/track_picture.h"

namespace zk::gui {

class TrackView : public QWidget {
    Q_OBJECT
public:
    // Without rules the view shows the track alone.
    TrackView(std::vector<TrackPoint> points, std::optional<ContestRules> rules, QWidget* parent = nullptr);
    ~TrackView() override;

    const QImage& picture() const { return picture_; }
    bool scores_shown() const { return scores_shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild_picture();
    void draw_courses(QImage& picture, const std::vector<PixelPoint>& pixels) const;

    ProjectedTrack track_;
    QImage picture_;
    // Written by the scoring thread until scored_ is set, then read here only.
    ContestScores scores_;
    std::atomic<bool> scored_{false};
    std::atomic<bool> halt_{false};
    bool scores_shown_ = false;
    QTimer poll_;
    std::jthread scorer_;  // last: joined before the members it writes go away
};

}  // namespace zk::gui
