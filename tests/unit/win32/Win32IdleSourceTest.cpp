// The idle time from GetLastInputInfo: it grows while nothing is typed, and input (SendInput) starts
// it again.
#include "platform/win32/Win32IdleSource.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>

namespace brivak::platform {
namespace {

TEST(Win32IdleSource, GrowsWithoutInputAndStartsAgainOnInput) {
  Win32IdleSource idle;
  // Polls the condition every 10 ms for at most 5 s, then asks once more, so a condition first met
  // right at the deadline still passes.
  const auto waitFor = [](const auto& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) ::Sleep(10);
    return done();
  };
  const std::uint64_t before = idle.IdleMs();
  ASSERT_TRUE(waitFor([&] { return idle.IdleMs() >= before + 200; })) << "the idle time grows";

  // A Shift press followed by its release; the zeroed fields make the first entry a key-down, so
  // no key is left held after the test.
  INPUT shift[2]{};
  shift[0].type = shift[1].type = INPUT_KEYBOARD;
  shift[0].ki.wVk = shift[1].ki.wVk = VK_SHIFT;
  shift[1].ki.dwFlags = KEYEVENTF_KEYUP;
  // Read just before the input, so a later, smaller value can only come from the input restarting
  // the count.
  const std::uint64_t grown = idle.IdleMs();
  ASSERT_EQ(::SendInput(2, shift, sizeof(INPUT)), 2u);
  EXPECT_TRUE(waitFor([&] { return idle.IdleMs() < grown; })) << "input starts the idle time again";
}

}  // namespace
}  // namespace brivak::platform
