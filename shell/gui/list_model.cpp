/*
 * Presents one of the application's lists to a QTableView as a table model that reads cells only
 * when asked. rebuild snapshots the view mode, UTM flag, columns and row count from App inside a
 * model reset. data fills a one-row cache from list_row_texts, so the cells of one row cost a
 * single call. The column widths it exposes are turned into pixels by the main window.
 */
#include "shell/gui/list_model.h"

#include "core/app/app.h"
#include "shell/gui/list_rows.h"

namespace zk::gui {

// With UTM on, Latitude and Longitude give way to Zone, Easting and Northing, so waypoints get 8
// columns instead of 7. The default branch serves the pilot list and any other mode.
std::vector<ListColumn> list_columns(int view_mode, bool utm) {
    switch (view_mode) {
    case kViewWaypoints:
        if (utm) {
            return {{"ID", 8}, {"Zone", 5}, {"Easting", 12}, {"Northing", 12}, {"Height", 7},
                    {"T", 3}, {"Name", 50}, {"Time", 20}};
        }
        return {{"ID", 8}, {"Latitude", 17}, {"Longitude", 18}, {"Height", 7}, {"T", 3}, {"Name", 50}, {"Time", 20}};
    case kViewTrackLog:
        if (utm) {
            return {{"UTC date", 12}, {"UTC time", 10}, {"Zone", 5}, {"Easting", 12}, {"Northing", 12},
                    {"H (GPS)", 8}, {"H (B-G)", 8}, {"km/h", 7}};
        }
        return {{"UTC date", 12}, {"UTC time", 10}, {"Latitude", 17}, {"Longitude", 18},
                {"H (GPS)", 8}, {"H (B-G)", 8}, {"km/h", 7}};
    case kViewCtr:
        return {{"Name", 30}, {"Floor (Remark)", 24}, {"Ceiling", 14}, {"Distance", 10}, {"Segments", 9}};
    default:
        return {{"Name", 40}, {"Comp. ID", 9}, {"CIVL ID", 9}, {"Device", 40}};
    }
}

ListModel::ListModel(App& app, QObject* parent) : QAbstractTableModel(parent), app_(app) { rebuild(); }

void ListModel::rebuild() {
    // Wrapping the snapshot in a reset makes attached views drop their rows and selection and ask
    // again.
    beginResetModel();
    view_mode_ = app_.view_mode;
    utm_ = app_.utm_display;
    columns_ = list_columns(view_mode_, utm_);
    rows_ = list_row_count(app_, view_mode_);
    // The cached row index may now name a different item, so the cache is emptied.
    cached_row_ = -1;
    cached_cells_.clear();
    endResetModel();
}

int ListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant ListModel::data(const QModelIndex& index, int role) const {
    // Only display text is served. Rows at or beyond the snapshot count give an empty value.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) {
        return {};
    }
    // A waypoint or CTR download replaces the list on the worker thread: keep away
    // from it until the job is over.
    if ((view_mode_ == kViewWaypoints || view_mode_ == kViewCtr) && app_.jobs.transfer_busy != 0) {
        return {};
    }
    // Example: cells (4,0), (4,1) and (4,2) fetch row 4 once; a cell of row 5 then refills the
    // cache.
    if (index.row() != cached_row_) {
        cached_cells_.clear();
        for (const auto& cell : list_row_texts(app_, view_mode_, utm_, index.row())) {
            cached_cells_.push_back(QString::fromStdString(cell));
        }
        cached_row_ = index.row();
    }
    // A column past the texts, as when list_row_texts returned nothing for a row that is gone,
    // gives an empty cell.
    return index.column() < cached_cells_.size() ? QVariant(cached_cells_[index.column()]) : QVariant();
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size())) {
        return {};
    }
    return QString(columns_[static_cast<std::size_t>(section)].title);
}

}  // namespace zk::gui
