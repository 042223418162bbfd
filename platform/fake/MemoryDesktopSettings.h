// Desktop settings held in a map: a setting exists when the test put it there. Writes can be
// refused per setting; every write is recorded.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/DesktopSettings.h"

namespace brivak::platform {

class MemoryDesktopSettings : public DesktopSettings {
 public:
  void Set(const DesktopSetting& setting, std::string value) { values_[Key(setting)] = std::move(value); }
  std::optional<std::string> Value(const DesktopSetting& setting) const {
    const auto it = values_.find(Key(setting));
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  void RefuseWrites(const DesktopSetting& setting, bool refuse = true) {
    if (refuse) {
      refused_.insert(Key(setting));
    } else {
      refused_.erase(Key(setting));
    }
  }
  // "schema key=value", in order.
  const std::vector<std::string>& Writes() const { return writes_; }

  std::optional<std::string> Read(const DesktopSetting& setting) override { return Value(setting); }
  bool Write(const DesktopSetting& setting, const std::string& value) override {
    const auto key = Key(setting);
    if (values_.find(key) == values_.end() || refused_.count(key) != 0) return false;
    writes_.push_back(setting.schema + " " + setting.key + "=" + value);
    values_[key] = value;
    return true;
  }

 private:
  static std::pair<std::string, std::string> Key(const DesktopSetting& s) { return {s.schema, s.key}; }
  std::map<std::pair<std::string, std::string>, std::string> values_;
  std::set<std::pair<std::string, std::string>> refused_;
  std::vector<std::string> writes_;
};

}  // namespace brivak::platform
