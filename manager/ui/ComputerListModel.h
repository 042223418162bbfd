// The list view's model (`lv`): row i shows record i of the inventory, in the seventeen columns
// the core names, and an eighteenth, "Key", with the locker's pin (PinColumnText) when the window
// gives a way to read the pins. The model reads the inventory; it never changes it.
// Thread-safety: user-interface thread only.
#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <string>

#include "manager/core/inventory/Computer.h"

namespace brivak::manager {

class ComputerListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The record id of a row (a qulonglong), for selections that follow their record.
  static constexpr int kIdRole = Qt::UserRole + 1;
  // The row's state name ("locked", "unlocked", "not answering", "refused"); the row also shows it
  // by an icon in its first column and by its background colour.
  static constexpr int kStateRole = Qt::UserRole + 2;

  explicit ComputerListModel(QObject* parent = nullptr);

  // The pin column's column index (after the seventeen).
  static constexpr int kPinColumn = kColumnCount;
  // The text of the pin column for an address; empty function: no pin column. Set before rows
  // are shown.
  void SetPinText(std::function<std::string(const std::string& address)> pinText);

  // `inventory` is not owned and must outlive the model (or be replaced by nullptr first).
  void SetInventory(const TComputerList* inventory);
  // The inventory changed (records removed or reordered): every row is read anew.
  void InventoryChanged();
  // `count` records are about to be appended to the inventory / were appended (rows inserted at
  // the end, in one block).
  void BeginAppend(int count = 1);
  void EndAppend();
  // The record of `row` changed: one dataChanged over that row's columns.
  void RowChanged(int row);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const TComputerList* inventory_ = nullptr;
  std::function<std::string(const std::string& address)> pinText_;
};

}  // namespace brivak::manager
