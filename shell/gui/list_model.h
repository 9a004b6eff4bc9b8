// The main list: one of the four application lists, as a virtual table whose
// rows are produced on demand.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <vector>

namespace zk {
struct App;
}

namespace zk::gui {

// Column titles and widths (in average characters) of a view.
struct ListColumn {
    const char* title;
    int width_chars;
};
std::vector<ListColumn> list_columns(int view_mode, bool utm);

class ListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListModel(App& app, QObject* parent = nullptr);

    // Takes the view mode, the UTM box and the row count from the application.
    // Only here is the list's size read, so rows are never asked for beyond it.
    void rebuild();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int view_mode() const { return view_mode_; }
    const std::vector<ListColumn>& columns() const { return columns_; }

private:
    App& app_;
    int view_mode_ = 1;
    bool utm_ = false;
    int rows_ = 0;
    std::vector<ListColumn> columns_;
    // The texts of the last row asked for: a view asks cell by cell.
    mutable int cached_row_ = -1;
    mutable QStringList cached_cells_;
};

}  // namespace zk::gui
