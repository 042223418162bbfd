/*
 * Turns a locker's query reply, a tagged text, into a TComputer record, and keeps the
 * TComputerList of rows: replies find their row by computer name, other calls by id. The maps
 * byId_ and byName_ are built lazily: any change that removes, reorders or renames rows clears
 * indexed_, and the next lookup rebuilds both through Reindex, while appended rows are added to
 * them in place. Missed-refresh counters mark or drop rows whose addresses did not answer. Free
 * functions also check IPv4 text and give each column's caption and cell text.
 */
#include "manager/core/inventory/Computer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <stdexcept>
#include <unordered_set>

#include "common/Stools.h"
#include "manager/core/inventory/ComputerState.h"

namespace brivak::manager {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The whole text as a 32-bit decimal integer (optional sign), else nothing.
std::optional<std::int32_t> ReadNumber(std::string_view text) {
  // Only std::invalid_argument becomes an empty result; any other exception from StrToInt passes
  // on to the caller.
  try {
    return StrToInt(text);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// A `cpu`/`ram` tag: missing reads as 0; present, it must be a decimal integer.
bool ReadNumberTag(std::string_view reply, std::string_view tag, std::int32_t& out, std::string& error) {
  const std::optional<std::string> text = FindTagValue(reply, tag);
  if (!text) {
    out = 0;
    return true;
  }
  const std::optional<std::int32_t> value = ReadNumber(*text);
  if (!value) {
    // The bad text is cut to 40 characters in the message. Example: "<cpu>12a</cpu>" gives "'12a'
    // in <cpu> is not a valid integer value".
    error = "'" + CutToCapacity(*text, 40) + "' in <" + std::string(tag) + "> is not a valid integer value";
    return false;
  }
  out = *value;
  return true;
}

constexpr std::array<std::string_view, kColumnCount> kCaptions = {
    "Computer",  "IP Address", "Status",    "Current User", "Idle",        "System Uptime",
    "Last Lock", "Version",    "Layout",    "Comments",     "MAC Address", "Group",
    "Master IP", "AdminMode",  "SysUpTime", "CPU Use",      "RAM Use"};

}  // namespace

std::optional<std::string> FindTagValue(std::string_view reply, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  // The first opening tag is used, and its closing tag is looked for only after it; an opening tag
  // with no closing one reads as missing. Example: "<a>x</a><a>y</a>" gives "x".
  const std::size_t start = reply.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const std::size_t from = start + open.size();
  const std::size_t end = reply.find(close, from);
  if (end == std::string_view::npos) return std::nullopt;
  return std::string(reply.substr(from, end - from));
}

std::string TagValue(std::string_view reply, std::string_view tag) {
  return FindTagValue(reply, tag).value_or(std::string());
}

std::string CutToCapacity(std::string_view text, std::size_t capacity) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    // Bytes of the form 10xxxxxx continue a UTF-8 sequence and are not counted, so a cut never
    // splits a character. Example: capacity 2 on "aéb" keeps "aé", three bytes.
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte of the current character
    if (characters == capacity) return std::string(text.substr(0, i));
    ++characters;
  }
  return std::string(text);
}

ParsedReply ParseQueryReply(std::string_view reply, std::string_view fromAddress) {
  ParsedReply out;
  const std::optional<std::string> name = FindTagValue(reply, "computername");
  // A missing computer name is the only missing tag that rejects a reply; other missing text tags
  // read as empty.
  if (!name) {
    out.error = "the reply holds no <computername>";
    return out;
  }
  TComputer c;
  auto text = [&](std::string_view tag, std::size_t capacity) {
    return CutToCapacity(TagValue(reply, tag), capacity);
  };
  c.ComputerName = CutToCapacity(*name, kNameCapacity);
  // The address the reply came from takes precedence; the reply's own "internalip" is used only
  // when that address is empty.
  c.RemoteIP = CutToCapacity(fromAddress.empty() ? TagValue(reply, "internalip") : std::string(fromAddress),
                             kRemoteIPCapacity);
  c.MACaddress = text("mac", kMACCapacity);
  c.StatusStr = text("status", kTextCapacity);
  c.CurrentUser = text("currentuser", kTextCapacity);
  c.IdleTime = text("idletime", kTextCapacity);
  c.UpTime = text("uptime", kTextCapacity);
  c.WorkGroup = text("group", kTextCapacity);
  c.BrivakVersion = text("brivakversion", kTextCapacity);
  c.Comments = text("comments", kTextCapacity);
  c.MasterIP = text("masterip", kTextCapacity);
  c.LayoutFile = text("layout", kTextCapacity);
  c.RDP = text("rdp", kRDPCapacity);
  c.LockTime = text("locktime", kTextCapacity);
  // "cpu" is read before "ram" and the first bad one stops parsing with out.record left empty,
  // which the caller reads as a rejection.
  if (!ReadNumberTag(reply, "cpu", c.CPUUse, out.error) ||
      !ReadNumberTag(reply, "ram", c.RAMUse, out.error)) {
    return out;
  }
  out.record = std::move(c);
  return out;
}

ApplyResult TComputerList::ResponseToLV(std::string_view reply, std::string_view fromAddress) {
  ParsedReply parsed = ParseQueryReply(reply, fromAddress);
  if (!parsed.record) {
    ApplyResult rejected;
    rejected.error = std::move(parsed.error);
    return rejected;
  }
  return Apply(*parsed.record);
}

ApplyResult TComputerList::Apply(const TComputer& parsed) {
  ApplyResult result;
  // The maps are rebuilt first if any change cleared them, so the name lookup sees the current
  // rows.
  Reindex();
  const auto named = byName_.find(parsed.ComputerName);
  // byName_ holds the first row of each name, so a reply updates the earliest row of its name.
  const auto it = named == byName_.end() ? items_.end() : items_.begin() + named->second;
  if (it != items_.end()) {
    // The row's images belong to the list, not to the reply.
    const ComputerId id = it->id;
    const std::int32_t stateIndex = it->StateIndex;
    const std::int32_t imageIndex = it->ImageIndex;
    *it = parsed;
    it->id = id;
    it->StateIndex = stateIndex;
    it->ImageIndex = imageIndex;
    result.outcome = ReplyOutcome::Updated;
    result.index = static_cast<int>(it - items_.begin());
    result.id = id;
    return result;
  }
  TComputer added = parsed;
  // A new row takes the next id and starts with both image indexes at 0.
  added.id = nextId_++;
  added.StateIndex = 0;
  added.ImageIndex = 0;
  items_.push_back(std::move(added));
  Indexed(Count() - 1);
  result.outcome = ReplyOutcome::Added;
  result.index = Count() - 1;
  result.id = items_.back().id;
  return result;
}

int TComputerList::Put(const TComputer& record, bool* appended) {
  // Put matches rows by id, not by name. A row with an unseen id is appended and nextId_ is raised
  // past it, so later Apply calls never reuse that id: with nextId_ at 5, putting id 9 sets it to
  // 10.
  const int index = IndexOf(record.id);
  if (appended != nullptr) *appended = index < 0;
  if (index >= 0) {
    TComputer& kept = items_[static_cast<std::size_t>(index)];
    if (kept.ComputerName != record.ComputerName) indexed_ = false;  // the first row of a name may move
    kept = record;
    return index;
  }
  items_.push_back(record);
  Indexed(Count() - 1);
  if (record.id >= nextId_) nextId_ = record.id + 1;
  return Count() - 1;
}

void TComputerList::Reindex() const {
  if (indexed_) return;
  byId_.clear();
  byName_.clear();
  // indexed_ is set before the loop because Indexed does nothing while it is false.
  indexed_ = true;
  for (int row = 0; row < Count(); ++row) Indexed(row);
}

void TComputerList::Indexed(int row) const {
  if (!indexed_) return;  // rebuilt whole on the next lookup
  const TComputer& c = items_[static_cast<std::size_t>(row)];
  byId_[c.id] = row;
  byName_.emplace(c.ComputerName, row);  // an earlier row of the name stays the first
}

const TComputer* TComputerList::Row(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return &items_[static_cast<std::size_t>(index)];
}

const TComputer* TComputerList::Find(ComputerId id) const {
  return Row(IndexOf(id));
}

int TComputerList::IndexOf(ComputerId id) const {
  // kNoComputer is never looked up and always gives -1.
  if (id == kNoComputer) return -1;
  Reindex();
  const auto found = byId_.find(id);
  return found == byId_.end() ? -1 : found->second;
}

int TComputerList::ComputerGetIndex(std::string_view name, const DebugLineFn& debugLine) const {
  if (debugLine) debugLine("ComputerGetIndex:" + std::string(name));
  // The scan runs from the end without the maps, so with duplicate names it returns the last row
  // of the name; the debug callback is called only when one is given.
  for (int i = Count() - 1; i >= 0; --i) {
    if (items_[static_cast<std::size_t>(i)].ComputerName == name) {
      if (debugLine) debugLine("ComputerGetIndex: Found: " + std::to_string(i));
      return i;
    }
  }
  if (debugLine) debugLine("ComputerGetIndex: NOT Found: -1");
  return -1;
}

std::vector<ComputerId> TComputerList::RemoveSilent(const std::vector<std::string>& answered) {
  std::vector<ComputerId> removed;
  const std::unordered_set<std::string> kept(answered.begin(), answered.end());
  // Addresses are compared as exact text, and the ids are collected from the end, so they come in
  // reverse row order.
  for (std::size_t i = items_.size(); i-- > 0;) {
    if (kept.count(items_[i].RemoteIP) == 0) removed.push_back(items_[i].id);
  }
  if (removed.empty()) return removed;
  // One pass keeps the others in their order (erasing one by one would move the tail each time).
  std::erase_if(items_, [&](const TComputer& c) { return kept.count(c.RemoteIP) == 0; });
  indexed_ = false;
  return removed;
}

TComputerList::SilentResult TComputerList::MarkSilent(const std::vector<std::string>& answered,
                                                      int keepRefreshes) {
  SilentResult result;
  const std::unordered_set<std::string> kept(answered.begin(), answered.end());
  for (TComputer& c : items_) {
    if (kept.count(c.RemoteIP) != 0) continue;
    // A row that did not answer has its counter raised; with keepRefreshes 2 it is marked on its
    // first and second miss and removed on the third. Rows that answered keep their counter here.
    ++c.MissedRefreshes;
    (c.MissedRefreshes > keepRefreshes ? result.removed : result.marked).push_back(c.id);
  }
  if (result.removed.empty()) return result;
  std::erase_if(items_, [&](const TComputer& c) { return c.MissedRefreshes > keepRefreshes; });
  indexed_ = false;
  return result;
}

std::vector<ComputerId> TComputerList::MarkNotAnswering(std::string_view address) {
  std::vector<ComputerId> marked;
  for (TComputer& c : items_) {
    // Only rows whose counter is 0 are marked, with 1, so each row is reported once until
    // MarkAnswering resets it.
    if (c.RemoteIP != address || c.MissedRefreshes != 0) continue;
    c.MissedRefreshes = 1;
    marked.push_back(c.id);
  }
  return marked;
}

std::vector<ComputerId> TComputerList::MarkAnswering(std::string_view address) {
  std::vector<ComputerId> answering;
  for (TComputer& c : items_) {
    // Only rows that were marked are reset and reported.
    if (c.RemoteIP != address || c.MissedRefreshes == 0) continue;
    c.MissedRefreshes = 0;
    answering.push_back(c.id);
  }
  return answering;
}

bool TComputerList::Remove(ComputerId id) {
  const int index = IndexOf(id);
  if (index < 0) return false;
  // Erasing shifts the rows after it, so the maps are rebuilt on the next lookup.
  items_.erase(items_.begin() + index);
  indexed_ = false;
  return true;
}

void TComputerList::Clear() {
  items_.clear();
  indexed_ = false;
}

void TComputerList::StableSort(const std::function<bool(const TComputer&, const TComputer&)>& less) {
  // Equal rows keep their order; rows change places, so the maps are cleared.
  std::stable_sort(items_.begin(), items_.end(), less);
  indexed_ = false;
}

bool IsInvalidIP(std::string_view text) {
  if (std::count(text.begin(), text.end(), '.') != 3) return true;
  std::size_t groupStart = 0;
  for (int group = 0; group < 4; ++group) {
    const std::size_t dot = group < 3 ? text.find('.', groupStart) : text.size();
    const std::string_view digits = text.substr(groupStart, dot - groupStart);
    groupStart = dot + 1;
    if (digits.empty()) return true;
    if (group < 3 && digits.size() > 3) return true;
    int value = 0;
    for (const char c : digits) {
      if (!IsDigit(c)) return true;
      // Saturating at 256 keeps a long run of digits in the last group from overflowing int.
      value = std::min(value * 10 + (c - '0'), 256);  // saturates: anything above 255 is invalid
    }
    if (value > 255) return true;
    // The first group may not start with 0 at all; other groups may be 0 but not a number with a
    // leading 0.
    if (digits.front() == '0' && (group == 0 || value != 0)) return true;
  }
  return false;
}

std::string SecondsText(std::string_view text) {
  std::string_view digits = text;
  // One leading "+" is allowed, then digits only; any other text, or a value std::from_chars
  // cannot hold, gives "(n/a)". Example: "+90" passes 90 to SecondsToTimeStr.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || !IsDigit(digits.front())) return "(n/a)";
  long long value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return "(n/a)";
  return SecondsToTimeStr(value);
}

std::string_view ColumnCaption(int column) {
  // Columns are numbered from 1: column 16 gives "CPU Use".
  if (column < 1 || column > kColumnCount) return {};
  return kCaptions[static_cast<std::size_t>(column - 1)];
}

std::string ColumnText(const TComputer& c, int column) {
  switch (column) {
    case 1:
      return c.ComputerName;
    case 2:
      return c.RemoteIP;
    case 3:
      return StatusText(c);
    case 4:
      return c.CurrentUser;
    case 5:
      return SecondsText(c.IdleTime);
    case 6:
      return SecondsText(c.UpTime);
    case 7:
      return SecondsText(c.LockTime);
    case 8:
      return c.BrivakVersion;
    case 9:
      return c.LayoutFile;
    case 10:
      return ShownComments(c);
    case 11:
      return c.MACaddress;
    case 12:
      return c.WorkGroup;
    case 13:
      return c.MasterIP;
    // Columns 14 and 15 fall to the default and show empty text. Example: CPUUse 42 shows "42%".
    case 16:
      return std::to_string(c.CPUUse) + "%";
    case 17:
      return std::to_string(c.RAMUse) + "%";
    default:
      return {};
  }
}

}  // namespace brivak::manager
