// The locker's settings as the main thread and the server threads share them: one object with its
// own lock. The main thread owns them: it loads them, reads them without the lock (Main) and
// changes them only while it holds the lock (Lock). Other threads read them only while they hold
// the lock, and copy what they need.
#pragma once

#include <memory>
#include <mutex>

#include "proj/core/settings/BrivakSettings.h"

namespace brivak::app {

class SharedSettings {
 public:
  // The settings with the lock held for as long as this object lives.
  template <class Settings>
  class Held {
   public:
    Held(std::mutex& mutex, Settings* settings) : lock_(mutex), settings_(settings) {}
    Settings* operator->() const { return settings_; }
    Settings& operator*() const { return *settings_; }
    // False before the settings are loaded.
    explicit operator bool() const { return settings_ != nullptr; }

   private:
    std::unique_lock<std::mutex> lock_;
    Settings* settings_;
  };

  // Main thread: the settings made by the start-up take the place of none.
  void Load(std::unique_ptr<core::TBrivakSettings> settings) {
    std::lock_guard lock(mutex_);
    settings_ = std::move(settings);
  }
  // Any thread: the settings under the lock (null before Load). Writes only from the main thread.
  Held<core::TBrivakSettings> Lock() { return {mutex_, settings_.get()}; }
  Held<const core::TBrivakSettings> Lock() const { return {mutex_, settings_.get()}; }
  // Main thread, after Load: the settings to read without the lock (the only writer is this thread).
  core::TBrivakSettings& Main() { return *settings_; }
  const core::TBrivakSettings& Main() const { return *settings_; }

 private:
  mutable std::mutex mutex_;
  std::unique_ptr<core::TBrivakSettings> settings_;
};

}  // namespace brivak::app
