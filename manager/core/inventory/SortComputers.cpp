/*
 * Sorts the computer list by column and keeps the list's selection as record ids. NextSortKey
 * turns a column click into a signed key, and DoSort maps its magnitude to a text field and
 * stable-sorts the list with CompareText. ComputerSelection turns ids into rows only when asked,
 * through IndexOf, so its rows follow the records after every sort or removal.
 */
#include "manager/core/inventory/SortComputers.h"

#include <algorithm>
#include <cstdlib>

namespace brivak::manager {

namespace {

// Only ASCII A to Z fold; bytes above 127 keep their value.
unsigned char Fold(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

// Example: lastCol 2, click 2 gives -2; lastCol -2, click 2 gives 2 (ascending again); click 3
// gives 3.
int NextSortKey(int lastCol, int column) {
  return lastCol == column ? -column : column;
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Fold(a[i]);
    const unsigned char y = Fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  // A prefix sorts first: "abc" before "abcd".
  return a.size() < b.size() ? -1 : 1;
}

bool DoSort(TComputerList& list, int lastCol) {
  std::string TComputer::*field = nullptr;
  switch (std::abs(lastCol)) {
    case 1:
      field = &TComputer::ComputerName;
      break;
    case 2:
      field = &TComputer::RemoteIP;
      break;
    case 3:
      field = &TComputer::StatusStr;
      break;
    default:
      return false;
  }
  const bool descending = lastCol < 0;
  list.StableSort([field, descending](const TComputer& a, const TComputer& b) {
    const int order = CompareText(a.*field, b.*field);
    // A strict comparison leaves equal keys unordered relative to each other, so StableSort keeps
    // them in their current order in either direction.
    return descending ? order > 0 : order < 0;
  });
  return true;
}

void ComputerSelection::SelectRows(const TComputerList& list, const std::vector<int>& rows) {
  ids_.clear();
  for (const int row : rows) {
    if (const TComputer* c = list.Row(row)) Add(c->id);
  }
}

void ComputerSelection::Select(ComputerId id) {
  ids_.clear();
  Add(id);
}

void ComputerSelection::Add(ComputerId id) {
  // kNoComputer and duplicates are skipped, so each id appears at most once.
  if (id != kNoComputer && !Contains(id)) ids_.push_back(id);
}

bool ComputerSelection::Contains(ComputerId id) const {
  return std::find(ids_.begin(), ids_.end(), id) != ids_.end();
}

std::vector<int> ComputerSelection::Rows(const TComputerList& list) const {
  std::vector<int> rows;
  for (const ComputerId id : ids_) {
    // Ids no longer in the list are skipped here but kept until Prune.
    if (const int row = list.IndexOf(id); row >= 0) rows.push_back(row);
  }
  // Rows come back in row order, whatever order the ids were selected in.
  std::sort(rows.begin(), rows.end());
  return rows;
}

int ComputerSelection::SelectedRow(const TComputerList& list) const {
  const std::vector<int> rows = Rows(list);
  // This is the lowest row, not the record selected first.
  return rows.empty() ? -1 : rows.front();
}

const TComputer* ComputerSelection::Selected(const TComputerList& list) const {
  return list.Row(SelectedRow(list));
}

void ComputerSelection::Prune(const TComputerList& list) {
  std::erase_if(ids_, [&](ComputerId id) { return list.IndexOf(id) < 0; });
}

}  // namespace brivak::manager
