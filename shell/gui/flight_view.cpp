#include "shell/gui/flight_view.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cerrno>
#include <cmath>

#include "analysis/filters/selection.h"
#include "core/app/app.h"
#include "core/app/boxes.h"

namespace zk::gui {

namespace {

constexpr int kGridLimit = 99;

const char* caption_of(ViewKind kind) {
    switch (kind) {
    case ViewKind::kVario: return "Show vario";
    case ViewKind::kGlide: return "Show glide";
    default: return "Show polar";
    }
}

const char* title_of(ViewKind kind) {
    switch (kind) {
    case ViewKind::kVario: return "Vario view";
    case ViewKind::kGlide: return "Glide view";
    default: return "Polar view";
    }
}

}  // namespace

FlightView::FlightView(ViewKind kind, ViewData data, QWidget* parent)
    : QWidget(parent, Qt::Window), kind_(kind), data_(std::move(data)) {
    setWindowTitle(title_of(kind));
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    resize(640, 400);
    cursor_text_ = new QLabel(this);
    cursor_text_->move(8, 4);
    cursor_text_->resize(400, 20);
    if (kind_ == ViewKind::kPolar) {
        low_ = 0;
        high_ = 0;
        for (const PolarPoint& p : data_.polar) {
            low_ = std::min(low_, p.climb_ms);
            high_ = std::max(high_, p.climb_ms);
            speed_max_ = std::max(speed_max_, p.speed_kmh);
        }
    } else {
        low_ = std::min(0.0, data_.series.minimum);
        high_ = std::max(0.0, data_.series.maximum);
    }
    if (high_ - low_ < 1e-9) {
        high_ = low_ + 1;
    }
}

QRectF FlightView::plot_area() const {
    return QRectF(width() * 0.05, height() * 0.05, width() * 0.9, height() * 0.9);
}

void FlightView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRectF area = plot_area();
    const auto y_of = [&](double v) { return area.bottom() - (v - low_) / (high_ - low_) * area.height(); };
    // Grid every unit, up to 99 each way, then the zero line.
    painter.setPen(QPen(Qt::green, 0));
    for (int u = -kGridLimit; u <= kGridLimit; ++u) {
        if (u != 0 && u >= low_ && u <= high_) {
            painter.drawLine(QPointF(area.left(), y_of(u)), QPointF(area.right(), y_of(u)));
        }
    }
    painter.setPen(QPen(Qt::darkGray, 0));
    painter.drawLine(QPointF(area.left(), y_of(0)), QPointF(area.right(), y_of(0)));
    painter.setPen(QPen(Qt::black, 0));
    if (kind_ == ViewKind::kPolar) {
        for (const PolarPoint& p : data_.polar) {
            const double x = area.left() + p.speed_kmh / speed_max_ * area.width();
            painter.drawPoint(QPointF(x, y_of(p.climb_ms)));
        }
        return;
    }
    const std::vector<double> values = column_values(data_.series.values, static_cast<int>(area.width()));
    if (values.size() >= 2) {
        const double step = area.width() / static_cast<double>(values.size() - 1);
        for (std::size_t i = 1; i < values.size(); ++i) {
            painter.drawLine(QPointF(area.left() + (i - 1) * step, y_of(values[i - 1])),
                             QPointF(area.left() + i * step, y_of(values[i])));
        }
    }
    const SecondSeries& s = data_.series;
    painter.drawText(QPointF(area.left(), area.top() + 28),
                     QString::fromStdString(format_extreme(s.first_time + s.maximum_second, s.maximum, true)));
    painter.drawText(QPointF(area.left(), area.bottom() - 4),
                     QString::fromStdString(format_extreme(s.first_time + s.minimum_second, s.minimum, false)));
}

void FlightView::mouseMoveEvent(QMouseEvent* event) {
    const QRectF area = plot_area();
    const QPointF p = event->position();
    const double at_height = low_ + (area.bottom() - p.y()) / area.height() * (high_ - low_);
    std::string text;
    if (kind_ == ViewKind::kPolar) {
        text = format_polar_cursor((p.x() - area.left()) / area.width() * speed_max_, at_height);
    } else if (!data_.series.values.empty()) {
        const double fraction = std::clamp((p.x() - area.left()) / area.width(), 0.0, 1.0);
        const auto second =
            static_cast<std::size_t>(std::lround(fraction * static_cast<double>(data_.series.values.size() - 1)));
        const uint32_t time = data_.series.first_time + static_cast<uint32_t>(second);
        const double value = data_.series.values[second];
        text = kind_ == ViewKind::kVario ? format_vario_cursor(time, value, at_height)
                                         : format_glide_cursor(time, value, at_height);
    }
    cursor_text_->setText(QString::fromStdString(text));
}

FlightView* open_flight_view(QWidget* owner, App& app, ViewKind kind, const ViewIntervals& intervals) {
    const char* caption = caption_of(kind);
    if (command_guard(app, caption, kViewTrackLog) != 0 || app.track.empty()) {
        return nullptr;
    }
    std::vector<TrackPoint> points;
    const int count = copy_selected_positions(app, points);
    if (count < 0) {
        system_error_box(app, "Track log memory allocation", ENOMEM);
        return nullptr;
    }
    if (count == 0) {
        error_box(app, "No positions selected", caption);
        return nullptr;
    }
    if (count < 2) {
        error_box(app, "Less than 2 positions selected", caption);
        return nullptr;
    }
    ViewData data = build_view(points, kind, intervals);
    if (!data.error.empty()) {
        error_box(app, data.error, caption);
        return nullptr;
    }
    auto* view = new FlightView(kind, std::move(data), owner);
    view->show();
    return view;
}

bool set_view_intervals(QWidget* owner, App& app, ViewIntervals& intervals) {
    QDialog dialog(owner);
    dialog.setWindowTitle("Set intervals");
    auto* form = new QFormLayout;
    auto* vario = new QLineEdit(QString::number(intervals.vario_s));
    auto* glide = new QLineEdit(QString::number(intervals.glide_s));
    auto* polar = new QLineEdit(QString::number(intervals.polar_points));
    form->addRow("Climb rate interval (s)", vario);
    form->addRow("Glide rate interval (s)", glide);
    form->addRow("Polar interval (positions)", polar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ViewIntervals typed = intervals;
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&] {
        const int v = parse_view_interval(vario->text().toStdString());
        const int g = parse_view_interval(glide->text().toStdString());
        const int p = parse_view_interval(polar->text().toStdString());
        if (v < 0 || g < 0 || p < 0) {
            error_box(app, "Bad input", "Decode input");
            return;
        }
        typed = ViewIntervals{v, g, p};
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addLayout(form);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    intervals = typed;
    return true;
}

}  // namespace zk::gui
