/*
 * Tests X11HotkeyRegistrar against a live X display: first the pure translation of virtual keys
 * and registration flags into keysyms and modifier masks, then real root-window grabs. Grabs are
 * checked two ways: by faking key presses through XTest on a separate `driver` connection and
 * pumping the registrar until its callback has recorded ids in `fired`, and by asking a third
 * connection whether it can grab the same key and modifiers. The fixture opens the registrar and
 * the driver, requires the XTest extension, and routes every callback into `fired`. TearDown
 * switches CapsLock and NumLock off so a lock case cannot leak into later tests.
 */
#include "platform/linux/x11/X11HotkeyRegistrar.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/unit/x11/X11TestSupport.h"

namespace brivak::platform {
namespace {

using namespace x11test;

// The combination as registered (virtual key and registration flags) and as X11 grabs it.
constexpr std::uint32_t kHkCtrlAlt = hotkey::kControl | hotkey::kAlt;
// The X mask the registrar must grab for kHkCtrlAlt, as the MaskFor check below confirms.
constexpr std::uint32_t kCtrlAlt = ControlMask | Mod1Mask;
// Letter virtual keys are the upper-case character codes; KeysymFor turns 'S' into the lower-case
// keysym XK_s.
constexpr std::uint32_t kVkS = 'S', kVkT = 'T', kVkL = 'L';

TEST(X11HotkeyTranslation, VirtualKeysAndFlagsBecomeKeysymsAndMasks) {
  EXPECT_EQ(X11HotkeyRegistrar::KeysymFor('S'), static_cast<std::uint32_t>(XK_s))
      << "letters: lower-case keysym";
  EXPECT_EQ(X11HotkeyRegistrar::KeysymFor('A'), static_cast<std::uint32_t>(XK_a));
  EXPECT_EQ(X11HotkeyRegistrar::KeysymFor('Z'), static_cast<std::uint32_t>(XK_z));
  EXPECT_EQ(X11HotkeyRegistrar::KeysymFor('7'), static_cast<std::uint32_t>(XK_7));
  // Code 27 gives Escape, and codes 112 through 135 give F1 through F24.
  EXPECT_EQ(X11HotkeyRegistrar::KeysymFor(27), static_cast<std::uint32_t>(XK_Escape));
  EXPECT_EQ(X11HotkeyRegistrar::KeysymFor(112), static_cast<std::uint32_t>(XK_F1));
  EXPECT_EQ(X11HotkeyRegistrar::KeysymFor(135), static_cast<std::uint32_t>(XK_F24));
  // No key code of 0, and nothing without a keysym here, ever becomes a grab of every key.
  for (const std::uint32_t none : {0u, 8u, 96u, 0xE5u, 'a' + 0u}) {
    // Lower-case 'a' is in this list, so only upper-case codes are accepted as letters.
    EXPECT_EQ(X11HotkeyRegistrar::KeysymFor(none), static_cast<std::uint32_t>(NoSymbol)) << none;
  }
  // Control maps to ControlMask, Alt to Mod1Mask, Shift to ShiftMask and Win to Mod4Mask; no flags
  // give an empty mask.
  EXPECT_EQ(X11HotkeyRegistrar::MaskFor(kHkCtrlAlt), kCtrlAlt);
  EXPECT_EQ(X11HotkeyRegistrar::MaskFor(hotkey::kShift | hotkey::kWin),
            static_cast<unsigned>(ShiftMask | Mod4Mask));
  EXPECT_EQ(X11HotkeyRegistrar::MaskFor(0), 0u);
}

class X11HotkeyRegistrarTest : public testing::Test {
 protected:
  void SetUp() override {
    registrar = X11HotkeyRegistrar::Open();
    driver = Connect();
    // Both are dereferenced in every test, so a failed open must stop the test here.
    ASSERT_TRUE(registrar && driver);
    int event = 0, error = 0, major = 0, minor = 0;
    // PressCombo fakes keys through XTest, so without the extension no test could drive input.
    ASSERT_TRUE(XTestQueryExtension(driver.get(), &event, &error, &major, &minor));
    // Ids are appended in order of arrival, and the tests compare the whole vector, so the order
    // of presses matters.
    registrar->SetCallback([this](int id) { fired.push_back(id); });
  }
  void TearDown() override {
    // The lock cases leave CapsLock or NumLock on; turning both off keeps later tests starting
    // from no locks.
    if (driver) EXPECT_TRUE(SetLocks(driver.get(), false, false));
  }
  // Pumps until `count` presses have arrived (or the deadline passes).
  bool PumpUntilFired(std::size_t count) {
    // WaitFor waits on the registrar's descriptor for up to 50 ms per round; each round Pump reads
    // pending events so the callback runs on this thread.
    return WaitFor([&] {
      registrar->Pump();
      return fired.size() >= count;
    }, registrar->EventFd());
  }
  // Whether another client can grab the combination on the root (it lets go again at once).
  bool OtherCanGrab(KeySym key, unsigned int modifiers) {
    // A fresh connection is a different client from the registrar, and X refuses a passive grab of
    // a combination another client already holds.
    X11DisplayPtr other = Connect();
    X11ErrorTrap trap(other.get());
    const Window root = DefaultRootWindow(other.get());
    XGrabKey(other.get(), Code(other.get(), key), modifiers, root, False, GrabModeAsync,
             GrabModeAsync);
    // Zero from the trap means no error came back, so the grab was granted.
    const bool granted = trap.Sync() == 0;
    // Letting go at once keeps this probe from blocking the registrar or later probes.
    XUngrabKey(other.get(), Code(other.get(), key), modifiers, root);
    trap.Sync();
    return granted;
  }

  std::unique_ptr<X11HotkeyRegistrar> registrar;
  X11DisplayPtr driver;
  std::vector<int> fired;
};

struct LockCase {
  const char* name;
  bool capsLock;
  bool numLock;
  friend void PrintTo(const LockCase& lockCase, std::ostream* out) { *out << lockCase.name; }
};

class X11HotkeyLocks : public X11HotkeyRegistrarTest,
                       public testing::WithParamInterface<LockCase> {};

TEST_P(X11HotkeyLocks, RootGrabFiresOnSyntheticPress) {
  ASSERT_TRUE(registrar->Register(0, kVkS, kHkCtrlAlt));
  EXPECT_TRUE(registrar->IsRegistered(0));
  ASSERT_TRUE(SetLocks(driver.get(), GetParam().capsLock, GetParam().numLock));
  const unsigned int state = ModifierState(driver.get());
  // LockMask is the CapsLock bit; checking the real state keeps a lock case from passing with the
  // lock silently off.
  ASSERT_EQ((state & LockMask) != 0, GetParam().capsLock);
  ASSERT_EQ((state & NumLockMask(driver.get())) != 0, GetParam().numLock);

  // X matches passive grabs on the exact modifier state, so with a lock on this press fires only
  // if the registrar also grabbed the variant carrying that lock bit.
  PressCombo(driver.get(), {XK_Control_L, XK_Alt_L}, XK_s);
  ASSERT_TRUE(PumpUntilFired(1));
  // A second press shows the grab still works after it has fired once.
  PressCombo(driver.get(), {XK_Control_L, XK_Alt_L}, XK_s);
  ASSERT_TRUE(PumpUntilFired(2));
  EXPECT_EQ(fired, (std::vector<int>{0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Locks, X11HotkeyLocks,
                         testing::Values(LockCase{"None", false, false},
                                         LockCase{"CapsLock", true, false},
                                         LockCase{"NumLock", false, true},
                                         LockCase{"Both", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(X11HotkeyRegistrarTest, EachCombinationReportsItsOwnId) {
  ASSERT_TRUE(registrar->Register(0, kVkS, kHkCtrlAlt));
  ASSERT_TRUE(registrar->Register(1, hotkey::kVkEscape, hotkey::kAlt));
  // Same key with Shift added is a separate combination, because grabs match modifiers exactly.
  ASSERT_TRUE(registrar->Register(2, kVkS, kHkCtrlAlt | hotkey::kShift));
  PressCombo(driver.get(), {XK_Alt_L}, XK_Escape);
  ASSERT_TRUE(PumpUntilFired(1));
  PressCombo(driver.get(), {XK_Control_L, XK_Alt_L, XK_Shift_L}, XK_s);
  ASSERT_TRUE(PumpUntilFired(2));
  PressCombo(driver.get(), {XK_Control_L, XK_Alt_L}, XK_s);
  ASSERT_TRUE(PumpUntilFired(3));
  // Ids follow the press order (1, 2, 0), not the registration order.
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 0}));
}

// Another client grabbed only the plain combination: the registrar must not keep the CapsLock
// and NumLock variants it managed to grab.
TEST_F(X11HotkeyRegistrarTest, CombinationHeldByAnotherClientIsRefusedWhole) {
  X11DisplayPtr holder = Connect();
  ASSERT_TRUE(holder);
  const Window root = DefaultRootWindow(holder.get());
  // The holder takes only the plain Ctrl+Alt+T, leaving the lock variants free.
  XGrabKey(holder.get(), Code(holder.get(), XK_t), kCtrlAlt, root, False, GrabModeAsync,
           GrabModeAsync);
  // The sync puts the holder's grab on the server before Register tries.
  XSync(holder.get(), False);

  // One refused variant makes the whole registration fail.
  EXPECT_FALSE(registrar->Register(0, kVkT, kHkCtrlAlt));
  EXPECT_FALSE(registrar->IsRegistered(0));
  const unsigned int numLock = NumLockMask(driver.get());
  // The lock variants being free proves the registrar ungrabbed the ones it had already taken.
  EXPECT_TRUE(OtherCanGrab(XK_t, kCtrlAlt | LockMask));
  EXPECT_TRUE(OtherCanGrab(XK_t, kCtrlAlt | numLock));
  EXPECT_TRUE(OtherCanGrab(XK_t, kCtrlAlt | LockMask | numLock));
  EXPECT_FALSE(OtherCanGrab(XK_t, kCtrlAlt));  // the holder's grab is untouched

  // Once the holder has gone, the combination can be had.
  holder.reset();
  // Closing the holder's connection drops its grab on the server.
  EXPECT_TRUE(registrar->Register(0, kVkT, kHkCtrlAlt));
  // Now the registrar holds the CapsLock variant as well.
  EXPECT_FALSE(OtherCanGrab(XK_t, kCtrlAlt | LockMask));
}

TEST_F(X11HotkeyRegistrarTest, UnregisterGivesTheCombinationBack) {
  ASSERT_TRUE(registrar->Register(0, kVkS, kHkCtrlAlt));
  EXPECT_FALSE(OtherCanGrab(XK_s, kCtrlAlt));
  // Registration covers the CapsLock variant too, and Unregister must free both.
  EXPECT_FALSE(OtherCanGrab(XK_s, kCtrlAlt | LockMask));
  registrar->Unregister(0);
  EXPECT_FALSE(registrar->IsRegistered(0));
  EXPECT_TRUE(OtherCanGrab(XK_s, kCtrlAlt));
  EXPECT_TRUE(OtherCanGrab(XK_s, kCtrlAlt | LockMask));
  // Unregistering an id that is not registered must neither fail nor affect other grabs.
  registrar->Unregister(0);  // harmless twice
}

TEST_F(X11HotkeyRegistrarTest, ReRegisteringAnIdReplacesItsCombination) {
  ASSERT_TRUE(registrar->Register(0, kVkS, kHkCtrlAlt));
  // Same id with a new key: the old S grab is released and L is taken.
  ASSERT_TRUE(registrar->Register(0, kVkL, kHkCtrlAlt));
  EXPECT_TRUE(OtherCanGrab(XK_s, kCtrlAlt));
  EXPECT_FALSE(OtherCanGrab(XK_l, kCtrlAlt));
}

TEST_F(X11HotkeyRegistrarTest, SharedCombinationStaysWhileAnotherIdHoldsIt) {
  ASSERT_TRUE(registrar->Register(0, kVkS, kHkCtrlAlt));
  ASSERT_TRUE(registrar->Register(1, kVkS, kHkCtrlAlt));
  // Id 1 still uses Ctrl+Alt+S, so removing id 0 must keep the grab.
  registrar->Unregister(0);
  EXPECT_FALSE(OtherCanGrab(XK_s, kCtrlAlt));
  PressCombo(driver.get(), {XK_Control_L, XK_Alt_L}, XK_s);
  ASSERT_TRUE(PumpUntilFired(1));
  // Only id 1 fires; id 0 no longer reports.
  EXPECT_EQ(fired, std::vector<int>{1});
}

TEST_F(X11HotkeyRegistrarTest, DestructionGivesEverythingBack) {
  ASSERT_TRUE(registrar->Register(0, kVkS, kHkCtrlAlt));
  ASSERT_TRUE(registrar->Register(1, hotkey::kVkEscape, hotkey::kAlt));
  registrar.reset();
  EXPECT_TRUE(OtherCanGrab(XK_s, kCtrlAlt));
  // A lock variant of the second combination is checked as well.
  EXPECT_TRUE(OtherCanGrab(XK_Escape, Mod1Mask | LockMask));
}

// No keysym for the key: nothing may be grabbed (key code 0 is AnyKey, every key of the keyboard;
// NoSymbol matches keys with empty slots).
TEST_F(X11HotkeyRegistrarTest, KeyWithoutKeysymRegistersNothing) {
  // Key code 0 is refused rather than turned into a grab.
  EXPECT_FALSE(registrar->Register(0, 0, kHkCtrlAlt));
  EXPECT_FALSE(registrar->Register(1, 0xE5, kHkCtrlAlt));  // a virtual key with no keysym here
  EXPECT_FALSE(registrar->IsRegistered(0));
  EXPECT_FALSE(registrar->IsRegistered(1));
  // A grab on AnyKey would make this sample key ungrabbable.
  EXPECT_TRUE(OtherCanGrab(XK_a, kCtrlAlt));
}

}  // namespace
}  // namespace brivak::platform
