/*
 * A QTreeView that shows ComputerListModel as flat, read-only, whole-row lines and keeps its own
 * selection as a ComputerSelection of record ids. Selections the user makes reach
 * OnSelectionChanged and are turned into ids. Selections set in code (SetInventory,
 * InventoryChanged, SelectComputer) change selection_ and are pushed into Qt's selection by
 * ApplySelection. While they are applied, the applying_ flag stops the echo. Filtering hides rows
 * with setRowHidden and runs again on the model's rowsInserted, dataChanged and modelReset
 * signals.
 */
#include "manager/ui/ComputerListView.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelection>
#include <QItemSelectionModel>

#include <algorithm>
#include <cstdlib>

#include "manager/core/inventory/ComputerState.h"
#include "manager/ui/QtText.h"

namespace brivak::manager {

ComputerListView::ComputerListView(QWidget* parent) : QTreeView(parent), model_(new ComputerListModel(this)) {
  setModel(model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAlternatingRowColors(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setContextMenuPolicy(Qt::CustomContextMenu);
  setSortingEnabled(false);  // the inventory sorts itself; the view only shows the key
  header()->setSectionsClickable(true);
  header()->setStretchLastSection(false);
  header()->setSortIndicatorShown(false);
  // Sections count from 0 and the core's columns from 1, so section 0 is reported as column 1.
  connect(header(), &QHeaderView::sectionClicked, this, [this](int section) { emit columnClicked(section + 1); });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { OnSelectionChanged(); });
  // These three connections apply the filter to rows as they arrive, change or are reset, so
  // SetFilter does not need to be called again.
  connect(model_, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { FilterRows(first, last); });
  connect(model_, &QAbstractItemModel::dataChanged, this,
          [this](const QModelIndex& from, const QModelIndex& to) { FilterRows(from.row(), to.row()); });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] { FilterRows(0, model_->rowCount() - 1); });
  SizeColumns();
  connect(this, &QTreeView::doubleClicked, this, [this] {
    if (SelectedComputer() != nullptr) emit rowActivated();
  });
}

void ComputerListView::SetInventory(const TComputerList* inventory) {
  inventory_ = inventory;
  selection_.Clear();
  // The model reset clears Qt's selection. applying_ keeps that clear away from
  // OnSelectionChanged, which would otherwise emit a selection change for an inventory that is
  // only being attached.
  applying_ = true;
  model_->SetInventory(inventory);
  applying_ = false;
}

void ComputerListView::InventoryChanged() {
  // The first selected id is taken before the reset, because afterwards Qt's rows no longer match
  // the records.
  const ComputerId before = SelectedComputer() != nullptr ? SelectedComputer()->id : kNoComputer;
  applying_ = true;
  model_->InventoryChanged();  // a reset drops the view's own selection; ours is kept by id
  applying_ = false;
  // Prune drops ids whose records are gone, and ApplySelection reselects the rest at their new
  // rows. The signal fires only when the first selected record differs, for example when it was
  // removed.
  if (inventory_ != nullptr) selection_.Prune(*inventory_);
  ApplySelection();
  const TComputer* now = SelectedComputer();
  if ((now != nullptr ? now->id : kNoComputer) != before) emit selectionChangedByRecord();
}

void ComputerListView::SetFilter(const std::string& text) {
  filter_ = text;
  FilterRows(0, model_->rowCount() - 1);
}

void ComputerListView::FilterRows(int first, int last) {
  if (inventory_ == nullptr) return;
  // The range is clamped to the inventory. A reset of an empty model passes 0 and -1 and visits no
  // row. setRowHidden runs only when a row's visibility actually changes.
  for (int row = std::max(first, 0); row <= last && row < inventory_->Count(); ++row) {
    const bool shown = filter_.empty() || MatchesFilter(*inventory_->Row(row), filter_);
    if (isRowHidden(row, {}) == shown) setRowHidden(row, {}, !shown);
  }
}

void ComputerListView::SizeColumns() {
  // Measured from sample texts, not from the rows: thousands of rows are never all measured.
  const QFontMetrics metrics(font());
  // The samples are in column order, one per column of the core.
  const char* samples[kColumnCount] = {"WORKSTATION-0000",
                                       "255.255.255.255",
                                       "Not answering",
                                       "administrator",
                                       "23 hrs 59 min 59 sec",
                                       "999 days 23 hrs 59 min 59 sec",
                                       "99 days 23 hrs 59 min",
                                       "3.1.0.999",
                                       "bluegeneric.html",
                                       "front desk",
                                       "001122334455",
                                       "WORKGROUP",
                                       "255.255.255.255",
                                       "AdminMode",
                                       "SysUpTime",
                                       "100%",
                                       "100%"};
  for (int column = 0; column < kColumnCount; ++column) {
    const int content = metrics.horizontalAdvance(QString::fromUtf8(samples[column]));
    const int caption = metrics.horizontalAdvance(ToQ(std::string(ColumnCaption(column + 1))));
    // Each column takes the wider of its sample and its caption, plus padding. The first column
    // gets 44 pixels more instead of 24, to leave room for the state icon. For example, a sample
    // 100 pixels wide with a caption 60 pixels wide gives a width of 124.
    setColumnWidth(column, std::max(content, caption) + (column == 0 ? 44 : 24));
  }
}

void ComputerListView::ShowSortKey(int lastCol) {
  const int column = std::abs(lastCol);
  // The sign gives the direction and the absolute value the 1-based column. A value of 2 shows
  // column index 1 ascending, -2 shows it descending, and 0 or 5 hides the indicator.
  if (column < 1 || column > 3) {
    header()->setSortIndicatorShown(false);
    return;
  }
  header()->setSortIndicatorShown(true);
  header()->setSortIndicator(column - 1, lastCol > 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
}

std::vector<ComputerId> ComputerListView::SelectedIds() const {
  std::vector<ComputerId> ids;
  if (inventory_ == nullptr) return ids;
  // A row with no record is skipped, so the list can be shorter than the selection.
  for (int row : selection_.Rows(*inventory_)) {
    if (const TComputer* computer = inventory_->Row(row)) ids.push_back(computer->id);
  }
  return ids;
}

const TComputer* ComputerListView::SelectedComputer() const {
  return inventory_ != nullptr ? selection_.Selected(*inventory_) : nullptr;
}

int ComputerListView::SelectedRow() const {
  return inventory_ != nullptr ? selection_.SelectedRow(*inventory_) : -1;
}

void ComputerListView::SelectComputer(ComputerId id) {
  // An id that is not in the inventory changes nothing and emits nothing.
  if (inventory_ == nullptr || inventory_->IndexOf(id) < 0) return;
  selection_.Select(id);
  ApplySelection();
  emit selectionChangedByRecord();
}

void ComputerListView::OnSelectionChanged() {
  // Changes made by ApplySelection or by a reset are ignored. Only the user's row choices are
  // turned into ids here.
  if (applying_ || inventory_ == nullptr) return;
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  selection_.SelectRows(*inventory_, rows);
  emit selectionChangedByRecord();
}

void ComputerListView::ApplySelection() {
  if (inventory_ == nullptr) return;
  applying_ = true;
  QItemSelection rows;
  const int lastColumn = model_->columnCount() - 1;
  for (int row : selection_.Rows(*inventory_)) {
    rows.select(model_->index(row, 0), model_->index(row, lastColumn));
  }
  // ClearAndSelect replaces the whole of Qt's selection with the kept one.
  selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const int first = selection_.SelectedRow(*inventory_);
  if (first >= 0) {
    // NoUpdate moves the current index to the first selected row without changing the selection
    // just applied.
    selectionModel()->setCurrentIndex(model_->index(first, 0), QItemSelectionModel::NoUpdate);
  }
  applying_ = false;
}

}  // namespace brivak::manager
