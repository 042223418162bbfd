// The single-instance rule and the window-message channel on Windows (needs a window station:
// under Wine, a display).
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/Win32InstanceChannel.h"
#include "platform/win32/Win32InstanceLock.h"
#include "platform/win32/WinText.h"
#include "proj/core/entry/InstanceProtocol.h"

namespace brivak::platform {
namespace {

using namespace std::chrono_literals;

std::string UniqueName(const std::string& base) {
  return base + " " + std::to_string(std::random_device{}());
}

// Messages the listener saw, waited for with a deadline.
class Inbox {
 public:
  void Add(const InstanceMessage& m) {
    std::lock_guard<std::mutex> guard(mutex_);
    messages_.push_back(m);
    changed_.notify_all();
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 10s, [&] { return messages_.size() >= count; });
  }
  std::vector<InstanceMessage> All() {
    std::lock_guard<std::mutex> guard(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<InstanceMessage> messages_;
};

TEST(Win32InstanceLock, TheSecondSeesTheFirstUntilItEnds) {
  const std::string name = UniqueName("Brivak 3 test");
  auto first = std::make_unique<Win32InstanceLock>(name);
  ASSERT_TRUE(first->TryAcquire());
  EXPECT_TRUE(first->TryAcquire()) << "the holder keeps it";
  {
    Win32InstanceLock second(name);
    EXPECT_FALSE(second.TryAcquire()) << "CreateSemaphore reports ERROR_ALREADY_EXISTS";
  }
  first.reset();  // the last handle closes: the system removes the semaphore
  Win32InstanceLock third(name);
  EXPECT_TRUE(third.TryAcquire());
}

TEST(Win32InstanceLock, UsesTheNamedSemaphoreOfTheProgram) {
  Win32InstanceLock lock;  // "Brivak 3"
  ASSERT_TRUE(lock.TryAcquire());
  HANDLE opened = ::OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE, L"Brivak 3");
  ASSERT_NE(opened, nullptr) << "a semaphore named \"Brivak 3\" exists";
  // Maximum count 1 and initial count 0: one release succeeds, a second exceeds the maximum.
  LONG previous = -1;
  EXPECT_TRUE(::ReleaseSemaphore(opened, 1, &previous));
  EXPECT_EQ(previous, 0);
  EXPECT_FALSE(::ReleaseSemaphore(opened, 1, nullptr));
  ::CloseHandle(opened);
}

TEST(Win32InstanceChannel, ASecondInstanceReachesTheFirstThroughItsWindow) {
  const std::string title = UniqueName("Brivak 3 test");
  const std::string lockName = UniqueName("Brivak 3 lock");
  Inbox inbox;
  Win32InstanceLock firstLock(lockName);
  ASSERT_TRUE(firstLock.TryAcquire());
  Win32InstanceChannel first(title);
  ASSERT_TRUE(first.Listen([&](const InstanceMessage& m) { inbox.Add(m); }));

  // The second start: the lock says another instance runs, so it sends the wake-up and the stop.
  Win32InstanceLock secondLock(lockName);
  ASSERT_FALSE(secondLock.TryAcquire());
  Win32InstanceChannel second(title);
  EXPECT_EQ(second.Send(core::kGotoFrontMessage, 5s), SendResult::Delivered);
  EXPECT_EQ(second.Send(core::kStopMessage, 5s), SendResult::Delivered);
  // SendMessage returns after the handler ran: both are there already.
  EXPECT_EQ(inbox.All(), (std::vector<InstanceMessage>{core::kGotoFrontMessage, core::kStopMessage}));

  // The window is found by its title and by its class, and takes posted messages too (the
  // screen-saver launcher posts 12346 with 51 and 6998).
  HWND byTitle = ::FindWindowW(nullptr, win32::Widen(title).c_str());
  ASSERT_NE(byTitle, nullptr);
  EXPECT_EQ(::FindWindowW(L"TfrmBrivak", win32::Widen(title).c_str()), byTitle);
  EXPECT_FALSE(::IsWindowVisible(byTitle)) << "the window is hidden";
  ASSERT_TRUE(::PostMessageW(byTitle, core::kWmInstanceControl, core::kCodeActivate, core::kLParam6998));
  ASSERT_TRUE(inbox.WaitFor(3));
  EXPECT_EQ(inbox.All().back(),
            (InstanceMessage{core::kWmInstanceControl, core::kCodeActivate, core::kLParam6998}));

  first.StopListening();
  EXPECT_EQ(second.Send(core::kGotoFrontMessage, 1s), SendResult::NoInstance) << "the window is gone";
  EXPECT_EQ(inbox.All().size(), 3u);
}

TEST(Win32InstanceChannel, NobodyListeningIsNoInstanceAndAHungInstanceTimesOut) {
  const std::string title = UniqueName("Brivak 3 test");
  Win32InstanceChannel sender(title);
  EXPECT_EQ(sender.Send(core::kStopMessage, 500ms), SendResult::NoInstance);

  std::mutex gate;
  std::unique_lock<std::mutex> held(gate);
  Win32InstanceChannel listener(title);
  ASSERT_TRUE(listener.Listen([&](const InstanceMessage&) { std::lock_guard<std::mutex> wait(gate); }));
  EXPECT_EQ(sender.Send(core::kGotoFrontMessage, 300ms), SendResult::TimedOut) << "the handler is held";
  held.unlock();
  listener.StopListening();
}

TEST(Win32InstanceChannel, ListenTwiceIsRefused) {
  Win32InstanceChannel channel(UniqueName("Brivak 3 test"));
  ASSERT_TRUE(channel.Listen([](const InstanceMessage&) {}));
  EXPECT_FALSE(channel.Listen([](const InstanceMessage&) {}));
}

}  // namespace
}  // namespace brivak::platform
