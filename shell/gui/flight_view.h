// The vario, glide and polar views of the selected positions.
#pragma once

#include <QLabel>
#include <QWidget>

#include "analysis/stats/flight_views.h"

namespace zk {
struct App;
}

namespace zk::gui {

class FlightView : public QWidget {
    Q_OBJECT
public:
    FlightView(ViewKind kind, ViewData data, QWidget* parent = nullptr);

    // The value range drawn on the vertical axis.
    double low() const { return low_; }
    double high() const { return high_; }
    ViewKind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRectF plot_area() const;

    ViewKind kind_;
    ViewData data_;
    double low_ = 0, high_ = 1;      // vertical range
    double speed_max_ = 1;           // polar: horizontal range
    QLabel* cursor_text_ = nullptr;
};

// "Show &Vario", "Show &Glide", "Show &Polar": the selection copy, the view data
// and the window. Returns the new window or null.
FlightView* open_flight_view(QWidget* owner, App& app, ViewKind kind, const ViewIntervals& intervals);

// "Set intervals": the vario, glide and polar intervals. True when changed.
bool set_view_intervals(QWidget* owner, App& app, ViewIntervals& intervals);

}  // namespace zk::gui
