/*
 * Shows a top-level window plotting a flight as a vario or glide curve over track clock time, or
 * as a polar point cloud of speed against climb. The constructor fixes the vertical range
 * low_..high_ from the data once. paintEvent and mouseMoveEvent then convert between pixels and
 * values through plot_area. open_flight_view checks the selected track positions, builds the
 * ViewData and opens the window. set_view_intervals edits the intervals used by build_view.
 */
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
    // The widget deletes itself on close, so the pointer returned by open_flight_view becomes
    // invalid once the window is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    // With tracking on, mouseMoveEvent runs without a button pressed, so the cursor text follows
    // the pointer.
    setMouseTracking(true);
    resize(640, 400);
    cursor_text_ = new QLabel(this);
    cursor_text_->move(std::max(320, width() / 2), 4);
    cursor_text_->resize(320, 20);
    // Both range ends start at 0, so the polar range always includes zero climb.
    if (kind_ == ViewKind::kPolar) {
        low_ = 0;
        high_ = 0;
        for (const PolarPoint& p : data_.polar) {
            low_ = std::min(low_, p.climb_ms);
            high_ = std::max(high_, p.climb_ms);
            speed_max_ = std::max(speed_max_, p.speed_kmh);
        }
    } else {
        // The series range is widened to include 0, so the zero line is always inside the plot.
        low_ = std::min(0.0, data_.series.minimum);
        high_ = std::max(0.0, data_.series.maximum);
    }
    // A flat range gets a span of 1, so y_of never divides by zero; all values 0 gives low_ 0 and
    // high_ 1.
    if (high_ - low_ < 1e-9) {
        high_ = low_ + 1;
    }
}

// Room for the tick numbers on the left and below, and for the extremes above.
QRectF FlightView::plot_area() const {
    // The left margin is 56 px or 5% of the width, whichever is larger; at 640x400 the area is 568
    // px wide from x=56 and 316 px high from y=44.
    const double left = std::max(56.0, width() * 0.05);
    const double top = 44.0;
    const double bottom = 40.0;
    return QRectF(left, top, std::max(10.0, width() - left - 16.0), std::max(10.0, height() - top - bottom));
}

namespace {

// A grid step of 1, 2 or 5 times a power of ten giving about six lines.
double nice_step(double range) {
    // Zero, negative or NaN ranges give a step of 1. For a range of 7, rough is 1.17, power is 1
    // and the step is 2. For 0.35, rough is 0.058 and the step is 0.1.
    if (!(range > 0)) return 1.0;
    const double rough = range / 6.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double m : {1.0, 2.0, 5.0, 10.0}) {
        if (m * power >= rough) return m * power;
    }
    return 10.0 * power;
}

QString number_text(double value, double step) {
    // The decimals follow the step: 0.1 gives 1, 0.05 gives 2, and steps of 1 or more give 0. The
    // -1e-9 stops an exact power such as 0.01 from rounding up to one digit too many.
    const int decimals = step >= 1 ? 0 : std::min(4, static_cast<int>(std::ceil(-std::log10(step) - 1e-9)));
    // Values within a millionth of a step of zero print as 0, so accumulated error does not show
    // as "-0.0".
    return QString::number(std::abs(value) < step * 1e-6 ? 0.0 : value, 'f', decimals);
}

QString clock_text(uint32_t time) {
    // Only the time of day is shown, as hh:mm; 45296 s gives 12:34.
    const uint32_t day = time % 86400;
    return QString("%1:%2").arg(day / 3600, 2, 10, QChar('0')).arg(day / 60 % 60, 2, 10, QChar('0'));
}

}  // namespace

void FlightView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRectF area = plot_area();
    // y_of maps low_ to the bottom of the area and high_ to its top.
    const auto y_of = [&](double v) { return area.bottom() - (v - low_) / (high_ - low_) * area.height(); };
    const QFontMetrics metrics(font());

    // Horizontal grid and tick numbers, spaced from the value range.
    const double y_step = nice_step(high_ - low_);
    // The grid starts at the first multiple of the step at or above low_; the small tolerance
    // keeps the top line despite rounding in the repeated additions.
    for (double v = std::ceil(low_ / y_step) * y_step; v <= high_ + y_step * 1e-6; v += y_step) {
        painter.setPen(QPen(QColor(150, 210, 150), 0));
        painter.drawLine(QPointF(area.left(), y_of(v)), QPointF(area.right(), y_of(v)));
        painter.setPen(Qt::black);
        const QString text = number_text(v, y_step);
        painter.drawText(QPointF(area.left() - 6 - metrics.horizontalAdvance(text), y_of(v) + metrics.ascent() / 2.0),
                         text);
    }
    // Vertical grid and tick numbers: clock time, or speed for the polar.
    const bool polar = kind_ == ViewKind::kPolar;
    // For a series, the x unit is one sample, and the range is at least 1 so x / x_range cannot
    // divide by zero.
    const double x_range = polar ? speed_max_ : std::max<double>(1.0, static_cast<double>(data_.series.values.size()) - 1);
    double x_step = nice_step(x_range);
    if (!polar) {
        x_step = 60.0;  // whole minutes
        // The first listed step giving at most 8 lines is taken, or 7200 if none does; 1500 s
        // gives 25, 12.5 and then 5 lines, so 300.
        for (const double s : {60.0, 120.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0}) {
            x_step = s;
            if (x_range / s <= 8) break;
        }
    }
    const uint32_t first = data_.series.first_time;
    // The grid is shifted onto whole clock multiples; first 100 with step 60 gives x_start 20, a
    // line labelled 00:02.
    const double x_start = polar ? 0.0 : std::ceil(first / x_step) * x_step - first;
    for (double x = x_start; x <= x_range + 1e-6; x += x_step) {
        const double px = area.left() + x / x_range * area.width();
        painter.setPen(QPen(QColor(150, 210, 150), 0));
        painter.drawLine(QPointF(px, area.top()), QPointF(px, area.bottom()));
        painter.setPen(Qt::black);
        const QString text = polar ? number_text(x, x_step) : clock_text(first + static_cast<uint32_t>(std::lround(x)));
        painter.drawText(QPointF(px - metrics.horizontalAdvance(text) / 2.0, area.bottom() + metrics.height()), text);
    }
    // Axes, the zero line and the axis labels with their units.
    painter.setPen(QPen(Qt::darkGray, 0));
    painter.drawRect(area);
    // The zero line is drawn only when the range lies on both sides of zero.
    if (low_ < 0 && high_ > 0) painter.drawLine(QPointF(area.left(), y_of(0)), QPointF(area.right(), y_of(0)));
    painter.setPen(Qt::black);
    const QString y_label = kind_ == ViewKind::kGlide ? "height change per metre (m/m)" : "climb (m/s)";
    const QString x_label = polar ? "speed (km/h)" : "time (hh:mm, track time)";
    painter.drawText(QPointF(4, area.top() - 6), y_label);
    painter.drawText(QPointF(area.right() - metrics.horizontalAdvance(x_label), height() - 4.0), x_label);

    if (polar) {
        // The cloud as points big enough to see.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        for (const PolarPoint& p : data_.polar) {
            const double x = area.left() + p.speed_kmh / speed_max_ * area.width();
            painter.drawEllipse(QPointF(x, y_of(p.climb_ms)), 1.6, 1.6);
        }
        return;
    }
    // Each pixel column spans from the smallest to the largest value of the
    // seconds it covers, so both extremes printed above are on the curve.
    const std::vector<double>& v = data_.series.values;
    painter.setPen(QPen(Qt::black, 0));
    const int columns = std::max(1, static_cast<int>(area.width()));
    if (v.size() >= 2) {
        // When every sample gets its own pixel column, the samples are joined as a polyline spread
        // evenly across the width.
        if (static_cast<int>(v.size()) <= columns) {
            const double step = area.width() / static_cast<double>(v.size() - 1);
            for (std::size_t i = 1; i < v.size(); ++i) {
                painter.drawLine(QPointF(area.left() + (i - 1) * step, y_of(v[i - 1])),
                                 QPointF(area.left() + i * step, y_of(v[i])));
            }
        } else {
            for (int c = 0; c < columns; ++c) {
                // Column c covers samples from n*c/columns up to n*(c+1)/columns, and at least
                // one; with 1000 samples and 400 columns, column 0 takes 0..1 and column 1 takes
                // 2..4.
                const std::size_t from = v.size() * static_cast<std::size_t>(c) / static_cast<std::size_t>(columns);
                const std::size_t to = std::max(from + 1, v.size() * static_cast<std::size_t>(c + 1) / static_cast<std::size_t>(columns));
                const auto [lo, hi] = std::minmax_element(v.begin() + static_cast<std::ptrdiff_t>(from),
                                                          v.begin() + static_cast<std::ptrdiff_t>(std::min(to, v.size())));
                const double x = area.left() + c + 0.5;
                painter.drawLine(QPointF(x, y_of(*lo)), QPointF(x, y_of(*hi)));
            }
        }
    }
    // The printed extremes use maximum_second and minimum_second as offsets from first_time.
    const SecondSeries& s = data_.series;
    painter.drawText(QPointF(area.left() + 80, 16),
                     QString::fromStdString(format_extreme(s.first_time + s.maximum_second, s.maximum, true)));
    painter.drawText(QPointF(area.left() + 80, 32),
                     QString::fromStdString(format_extreme(s.first_time + s.minimum_second, s.minimum, false)));
}

void FlightView::mouseMoveEvent(QMouseEvent* event) {
    const QRectF area = plot_area();
    const QPointF p = event->position();
    // This inverts y_of, giving the value at the pointer's height even outside the plot area.
    const double at_height = low_ + (area.bottom() - p.y()) / area.height() * (high_ - low_);
    std::string text;
    if (kind_ == ViewKind::kPolar) {
        text = format_polar_cursor((p.x() - area.left()) / area.width() * speed_max_, at_height);
    } else if (!data_.series.values.empty()) {
        // The fraction is clamped, so the sample index stays within the series wherever the
        // pointer is; 601 samples at 0.5 gives second 300.
        const double fraction = std::clamp((p.x() - area.left()) / area.width(), 0.0, 1.0);
        const auto second =
            static_cast<std::size_t>(std::lround(fraction * static_cast<double>(data_.series.values.size() - 1)));
        const uint32_t time = data_.series.first_time + static_cast<uint32_t>(second);
        const double value = data_.series.values[second];
        text = kind_ == ViewKind::kVario ? format_vario_cursor(time, value, at_height)
                                         : format_glide_cursor(time, value, at_height);
    }
    // An empty series leaves text empty, which clears the label.
    cursor_text_->setText(QString::fromStdString(text));
}

FlightView* open_flight_view(QWidget* owner, App& app, ViewKind kind, const ViewIntervals& intervals) {
    const char* caption = caption_of(kind);
    // An empty track returns null with no message; all other refusals below show a box.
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
    // build_view reports its own failures through data.error, which is shown in a box instead of
    // opening the view.
    ViewData data = build_view(points, kind, intervals);
    if (!data.error.empty()) {
        error_box(app, data.error, caption);
        return nullptr;
    }
    // The view is parented to owner but shown as its own window because of Qt::Window.
    auto* view = new FlightView(kind, std::move(data), owner);
    view->show();
    return view;
}

bool set_view_intervals(QWidget* owner, App& app, ViewIntervals& intervals) {
    QDialog dialog(owner);
    dialog.setWindowTitle("Set intervals");
    // The form's widgets have no parent yet; they become children of the dialog when the form
    // joins the dialog's layout.
    auto* form = new QFormLayout;
    auto* vario = new QLineEdit(QString::number(intervals.vario_s));
    auto* glide = new QLineEdit(QString::number(intervals.glide_s));
    auto* polar = new QLineEdit(QString::number(intervals.polar_points));
    form->addRow("Climb rate interval (s)", vario);
    form->addRow("Glide rate interval (s)", glide);
    form->addRow("Polar interval (positions)", polar);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ViewIntervals typed = intervals;
    // Any field that fails to parse shows "Bad input" and keeps the dialog open. The values go
    // into typed, and intervals is changed only after OK.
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
