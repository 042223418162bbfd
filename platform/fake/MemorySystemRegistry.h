// The system's registry values and scheduled tasks in memory, for tests of the start-up
// registration. Values are kept as text ("dword:<n>" for integers); a key listed in FailWrites
// refuses writes.
#pragma once

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>

#include "platform/SystemRegistry.h"
#include "platform/TaskScheduler.h"

namespace brivak::platform {

// Values are keyed by root, key and value name, but failing_ matches key and name only, so a
// failure set with FailWrites covers every root.
class MemorySystemRegistry : public SystemRegistry {
 public:
  using Name = std::tuple<RegistryRoot, std::string, std::string>;  // root, key, value name

  void SetString(RegistryRoot root, const std::string& key, const std::string& name,
                 const std::string& value) override {
    Write(root, key, name, value);
  }
  void SetDword(RegistryRoot root, const std::string& key, const std::string& name,
                std::uint32_t value) override {
    // The number is stored as text, e.g. 7 becomes "dword:7".
    Write(root, key, name, "dword:" + std::to_string(value));
  }
  // Ignores failing_, and erasing a value that is absent does nothing.
  void DeleteValue(RegistryRoot root, const std::string& key, const std::string& name) override {
    values_.erase({root, key, name});
  }

  const std::map<Name, std::string>& Values() const { return values_; }
  // The value's text, or "(none)".
  std::string Get(RegistryRoot root, const std::string& key, const std::string& name) const {
    const auto it = values_.find({root, key, name});
    return it == values_.end() ? "(none)" : it->second;
  }
  // Bypasses failing_: sets the state a test starts from.
  void Put(RegistryRoot root, const std::string& key, const std::string& name, const std::string& value) {
    values_[{root, key, name}] = value;
  }
  void FailWrites(const std::string& key, const std::string& name) { failing_.insert({key, name}); }

 private:
  void Write(RegistryRoot root, const std::string& key, const std::string& name, const std::string& value) {
    // Throws instead of returning, leaving any earlier value unchanged.
    if (failing_.count({key, name}) != 0) throw std::runtime_error("cannot write " + key + "\\" + name);
    values_[{root, key, name}] = value;
  }

  std::map<Name, std::string> values_;
  std::set<std::pair<std::string, std::string>> failing_;
};

class MemoryTaskScheduler : public TaskScheduler {
 public:
  // While a failure reason is set, every call returns it and stores nothing, until
  // FailRegistration gets an empty reason; an empty return means registered.
  std::string Register(const std::string& name, const std::string& xml) override {
    if (!failure_.empty()) return failure_;
    tasks_[name] = xml;
    return {};
  }
  std::string Remove(const std::string& name) override {
    // Always reports success, even for a name never registered.
    tasks_.erase(name);
    return {};
  }
  const std::map<std::string, std::string>& Tasks() const { return tasks_; }
  void FailRegistration(std::string reason) { failure_ = std::move(reason); }

 private:
  std::map<std::string, std::string> tasks_;
  std::string failure_;
};

}  // namespace brivak::platform
