// The manager's pins: first contact pins, the pinned key lets credentials go, a changed key or a
// fall back to plain HTTP is refused, and the pins survive a restart in their file.
#include "manager/core/trust/KeyPins.h"

#include <gtest/gtest.h>

#include "platform/fake/MemoryFileSystem.h"

namespace brivak::manager {
namespace {

// Pins are stored in this file, so tests rebuild KeyPins from it to see what survives a restart.
constexpr const char* kFile = "/cfg/lockerpins.txt";
const OfferedKey kKeyA{true, "DESK-1", "AA:01"};
// kKeyB shares kKeyA's subject with a new fingerprint, and kOtherSubject keeps the fingerprint
// under a new subject; both count as a changed key, so subject and fingerprint are compared
// together.
const OfferedKey kKeyB{true, "DESK-1", "BB:02"};
const OfferedKey kOtherSubject{true, "DESK-9", "AA:01"};
// Value-initialised; the tests use it for a connection that offered no key.
const OfferedKey kPlain{};

class KeyPinsTest : public ::testing::Test {
 protected:
  // The folder must exist before KeyPins can write its file.
  void SetUp() override { files_.CreateFolders("/cfg"); }
  platform::MemoryFileSystem files_;
};

TEST_F(KeyPinsTest, VerdictsForEachOfferBeforeAndAfterThePin) {
  struct Case {
    const char* name;
    bool pinnedFirst;  // kKeyA pinned for the address before
    OfferedKey offered;
    bool refusePlain;
    PinVerdict expected;
  };
  const Case cases[] = {
      {"first TLS contact", false, kKeyA, false, PinVerdict::kPinnedNow},
      {"first TLS contact, plain refused", false, kKeyA, true, PinVerdict::kPinnedNow},
      {"the pinned key", true, kKeyA, false, PinVerdict::kMatches},
      {"another key", true, kKeyB, false, PinVerdict::kKeyChanged},
      {"the key under another subject", true, kOtherSubject, false, PinVerdict::kKeyChanged},
      {"plain after a pin", true, kPlain, false, PinVerdict::kPlainPinned},
      {"plain, never pinned", false, kPlain, false, PinVerdict::kPlainAllowed},
      {"plain, never pinned, refused by the setting", false, kPlain, true, PinVerdict::kPlainRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file system so a pin from an earlier case cannot change the verdict.
    platform::MemoryFileSystem files;
    files.CreateFolders("/cfg");
    KeyPins pins(files, kFile);
    if (c.pinnedFirst) ASSERT_EQ(pins.Check("127.0.5.5", kKeyA, false), PinVerdict::kPinnedNow);
    const PinVerdict verdict = pins.Check("127.0.5.5", c.offered, c.refusePlain);
    EXPECT_EQ(verdict, c.expected);
    // For every verdict, sending is allowed exactly when there is no refusal text.
    EXPECT_EQ(MaySend(verdict), RefusalText(verdict, "127.0.5.5").empty());
    // A refusal never moves the pin.
    if (c.pinnedFirst) EXPECT_EQ(pins.Find("127.0.5.5")->fingerprint, "AA:01");
  }
}

TEST_F(KeyPinsTest, PinsAreKeptOwnerOnlyAndReadBackAfterARestart) {
  {
    KeyPins pins(files_, kFile);
    pins.Check("127.0.5.5", kKeyA, false);
    pins.Check("127.0.5.6", kKeyB, false);
    EXPECT_EQ(pins.LastError(), "");
  }
  // The file is written owner read/write only.
  EXPECT_EQ(files_.Mode(kFile), 0600u);
  KeyPins again(files_, kFile);
  // A second instance reads both pins back with address, subject and fingerprint.
  EXPECT_EQ(again.All(),
            (std::vector<KeyPin>{{"127.0.5.5", "DESK-1", "AA:01"}, {"127.0.5.6", "DESK-1", "BB:02"}}));
  EXPECT_EQ(again.Check("127.0.5.5", kKeyB, false), PinVerdict::kKeyChanged);
}

TEST_F(KeyPinsTest, AcceptingTheNewKeyReplacesThePinAndForgetAllowsAFreshFirstContact) {
  KeyPins pins(files_, kFile);
  pins.Check("127.0.5.5", kKeyA, false);
  ASSERT_EQ(pins.Check("127.0.5.5", kKeyB, false), PinVerdict::kKeyChanged);
  // Accept replaces the pin, so the old key now counts as changed.
  pins.Accept("127.0.5.5", kKeyB);
  EXPECT_EQ(pins.Check("127.0.5.5", kKeyB, false), PinVerdict::kMatches);
  EXPECT_EQ(pins.Check("127.0.5.5", kKeyA, false), PinVerdict::kKeyChanged);
  pins.Forget("127.0.5.5");
  EXPECT_EQ(pins.Check("127.0.5.5", kPlain, false), PinVerdict::kPlainAllowed);
  // Forget also rewrites the file, so a new instance reads no pins.
  EXPECT_EQ(KeyPins(files_, kFile).All().size(), 0u);
}

TEST_F(KeyPinsTest, TheRefusedKeyIsRememberedUntilTheAdministratorAcceptsIt) {
  KeyPins pins(files_, kFile);
  // Nothing is pending before any key change, so there is nothing to accept.
  EXPECT_FALSE(pins.AcceptChanged("127.0.5.5"));
  pins.Check("127.0.5.5", kKeyA, false);
  ASSERT_EQ(pins.Check("127.0.5.5", kKeyB, false), PinVerdict::kKeyChanged);
  // The refused key is held apart while the pin keeps the old fingerprint until AcceptChanged
  // moves it over and saves it.
  EXPECT_EQ(pins.Changed("127.0.5.5")->fingerprint, "BB:02");
  EXPECT_EQ(pins.Find("127.0.5.5")->fingerprint, "AA:01");
  ASSERT_TRUE(pins.AcceptChanged("127.0.5.5"));
  EXPECT_FALSE(pins.Changed("127.0.5.5"));
  EXPECT_EQ(KeyPins(files_, kFile).Find("127.0.5.5")->fingerprint, "BB:02");
  EXPECT_EQ(pins.Check("127.0.5.5", kKeyB, false), PinVerdict::kMatches);
}

// The subject comes from the peer: it cannot add lines or fields to the file.
TEST_F(KeyPinsTest, TheListAndTheConsoleSeeEachPinsStateUntilTheChangeIsAccepted) {
  // A 17-character fingerprint shows in the column as its first 11 characters plus "...".
  const OfferedKey longKey{true, "DESK-2", "12:34:56:78:9A:BC"};
  KeyPins pins(files_, kFile);
  pins.Check("127.0.0.2", kKeyA, false);
  pins.Check("127.0.0.3", longKey, false);
  pins.Check("127.0.0.2", kKeyB, false);  // refused: waits for the administrator
  struct Case {
    const char* address;
    PinView view;
    const char* text;
  };
  // The column text follows each view's state: a pending change shows "key changed", a pin shows
  // its fingerprint, and no pin shows "plain".
  for (const Case& c : {Case{"127.0.0.2", {"127.0.0.2", "AA:01", "BB:02"}, "key changed"},
                        Case{"127.0.0.3", {"127.0.0.3", "12:34:56:78:9A:BC", ""}, "12:34:56:78..."},
                        Case{"127.0.0.4", {"127.0.0.4", "", ""}, "plain"}}) {
    EXPECT_EQ(pins.View(c.address), c.view) << c.address;
    EXPECT_EQ(PinColumnText(pins.View(c.address)), c.text) << c.address;
  }
  EXPECT_EQ(pins.Views(),
            (std::vector<PinView>{{"127.0.0.2", "AA:01", "BB:02"}, {"127.0.0.3", "12:34:56:78:9A:BC", ""}}));
  // A key other than the one the administrator was shown is not accepted.
  EXPECT_FALSE(pins.AcceptChanged("127.0.0.2", "CC:03"));
  // After acceptance the pending field is empty and the short new fingerprint shows whole.
  ASSERT_TRUE(pins.AcceptChanged("127.0.0.2", "BB:02"));
  EXPECT_EQ(PinColumnText(pins.View("127.0.0.2")), "BB:02");
}

TEST_F(KeyPinsTest, ASubjectWithTabsOrLineBreaksCannotForgeAPin) {
  KeyPins pins(files_, kFile);
  pins.Check("127.0.5.5", OfferedKey{true, "x\t\n127.0.5.7\tEVIL\tCC:03", "AA:01"}, false);
  const auto all = KeyPins(files_, kFile).All();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].address, "127.0.5.5");
  EXPECT_FALSE(KeyPins(files_, kFile).Find("127.0.5.7"));
}

}  // namespace
}  // namespace brivak::manager
