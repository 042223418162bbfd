/*
 * A Qt table model over a TComputerList that it does not own and never changes. The row count
 * comes from the inventory's Count. The column count is kColumnCount, plus one pin column when a
 * pin-text function is set. data answers each role from the row's record: text from ColumnText,
 * the record id, a state icon in the first column, a background colour, and the state name. The
 * owner must bracket each inventory change: SetInventory and InventoryChanged reset the whole
 * model, BeginAppend and EndAppend go around an append, and RowChanged covers a single row.
 */
#include "manager/ui/ComputerListModel.h"

#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPixmap>

#include <algorithm>

#include "manager/core/inventory/ComputerState.h"
#include "manager/ui/QtText.h"

namespace brivak::manager {

namespace {

// The state's colours: a strong one for the icon, a light one for the row.
QColor StrongColour(ComputerState state) {
  // Every state not given its own colour, NotAnswering included, falls through to the grey after
  // the switch.
  switch (state) {
    case ComputerState::Locked: return QColor(0xc0, 0x39, 0x2b);
    case ComputerState::Unlocked: return QColor(0x27, 0xae, 0x60);
    case ComputerState::Refused: return QColor(0xd6, 0x8a, 0x00);
    case ComputerState::NotAnswering: break;
  }
  return QColor(0x80, 0x80, 0x80);
}

QColor LightColour(ComputerState state) {
  switch (state) {
    case ComputerState::Locked: return QColor(0xfa, 0xdb, 0xd8);
    case ComputerState::Unlocked: return QColor(0xdf, 0xf5, 0xe6);
    case ComputerState::Refused: return QColor(0xfd, 0xeb, 0xc8);
    case ComputerState::NotAnswering: break;
  }
  return QColor(0xe6, 0xe6, 0xe6);
}

// A round badge in the state's colour, with a padlock bar when locked; drawn once per state.
QIcon StateIcon(ComputerState state) {
  // The icon is 16 by 16 on a transparent background, with the badge inset by one pixel. A white
  // block marks Locked and a thin white bar marks Refused.
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(StrongColour(state));
  painter.drawEllipse(1, 1, 14, 14);
  painter.setBrush(Qt::white);
  if (state == ComputerState::Locked) painter.drawRect(5, 7, 6, 5);
  if (state == ComputerState::Refused) painter.drawRect(4, 7, 8, 2);
  return QIcon(pixmap);
}

}  // namespace

ComputerListModel::ComputerListModel(QObject* parent) : QAbstractTableModel(parent) {}

// The pin column exists only while pinText_ is set, so changing the function changes columnCount
// and needs a full reset.
void ComputerListModel::SetPinText(std::function<std::string(const std::string& address)> pinText) {
  beginResetModel();
  pinText_ = std::move(pinText);
  endResetModel();
}

void ComputerListModel::SetInventory(const TComputerList* inventory) {
  beginResetModel();
  inventory_ = inventory;
  endResetModel();
}

void ComputerListModel::InventoryChanged() {
  beginResetModel();
  endResetModel();
}

void ComputerListModel::BeginAppend(int count) {
  const int row = rowCount();
  // The rows are counted from the model's present end, so this call must come before the inventory
  // grows. At least one row is announced: with 5 rows, a count of 3 inserts rows 5 to 7, and a
  // count of 0 still inserts row 5.
  beginInsertRows({}, row, row + std::max(count, 1) - 1);
}

void ComputerListModel::EndAppend() { endInsertRows(); }

void ComputerListModel::RowChanged(int row) {
  // A row outside the inventory is ignored and emits no signal.
  if (row < 0 || row >= rowCount()) return;
  emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int ComputerListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || inventory_ == nullptr) return 0;
  return inventory_->Count();
}

int ComputerListModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // kPinColumn equals kColumnCount, so when the pin column exists it is always the last one.
  return pinText_ ? kColumnCount + 1 : kColumnCount;
}

QVariant ComputerListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || inventory_ == nullptr) return {};
  const TComputer* computer = inventory_->Row(index.row());
  if (computer == nullptr) return {};  // a row beyond the inventory shows nothing
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // The core numbers its columns from 1, so view column 0 asks ColumnText for column 1.
      if (index.column() == kPinColumn) return pinText_ ? ToQ(pinText_(computer->RemoteIP)) : QVariant();
      return ToQ(ColumnText(*computer, index.column() + 1));
    case kIdRole:
      return QVariant::fromValue<qulonglong>(computer->id);
    case Qt::DecorationRole: {
      if (index.column() != 0) return {};
      // The icons are drawn once, on the first decoration request. The array is indexed by the
      // state's integer value, so its order has to follow the enum's order.
      static const QIcon icons[] = {StateIcon(ComputerState::Locked), StateIcon(ComputerState::Unlocked),
                                    StateIcon(ComputerState::NotAnswering), StateIcon(ComputerState::Refused)};
      return icons[static_cast<int>(StateOf(*computer))];
    }
    case Qt::BackgroundRole:
      return QBrush(LightColour(StateOf(*computer)));
    case kStateRole:
      return ToQ(std::string(StateName(StateOf(*computer))));
    default:
      return {};
  }
}

QVariant ComputerListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // Every other header comes from the core's ColumnCaption, numbered from 1 as in data.
  if (section == kPinColumn) return tr("Key");
  return ToQ(ColumnCaption(section + 1));
}

}  // namespace brivak::manager
