/*
 * Tests that a RegistryOverlay laid over a memory store shows its override values to LoadSettings
 * while keeping them out of the store. Each test fills the store, wraps it with overrides for some
 * keys, loads and saves through the overlay, then checks the store's own snapshot or settings.
 * Writing an overridden key back with its override value stores nothing and keeps the override.
 * Writing a different value stores it and drops that key from Overrides(). A write the store fails
 * leaves both store and overrides as they were.
 */
#include "manager/app/service/RegistryOverlay.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "manager/core/settings/ManagerSettings.h"
#include "platform/fake/MemoryRegistryStore.h"

namespace brivak::manager::apptest {
namespace {

using app::RegistryOverlay;

const std::string kSection(kManagerSettingsSection);

// A store holding a full record with refreshtime 30000 and udptimeout 1000.
IniDocument StoredRecord() {
  // The record is built through SaveSettings in a scratch store, so each fixture starts from the
  // same serialized form the application writes.
  platform::MemoryRegistryStore store;
  TmanagerSettings s;
  s.refreshtime = 30000;
  s.udptimeout = 1000;
  s.startip = "127.0.0.1";
  SaveSettings(store, StoredManagerSettings{s, 2});
  return store.Snapshot();
}

struct OverlayFixture {
  platform::MemoryRegistryStore stored{StoredRecord()};
  // The override values differ from the stored 30000 and 1000, so every read shows whether a value
  // came from the overlay or from the store.
  RegistryOverlay overlay{stored, kSection, {{"refreshtime", "5000"}, {"udptimeout", "300"}}};
};

TEST(RegistryOverlayTest, ReadsSeeTheOverridesAndWritingTheRecordBackStoresNoneOfThem) {
  OverlayFixture f;
  const std::string before = f.stored.Snapshot().Serialize();
  const StoredManagerSettings loaded = LoadSettings(f.overlay);
  EXPECT_EQ(loaded.settings.refreshtime, 5000);
  EXPECT_EQ(loaded.settings.udptimeout, 300);

  SaveSettings(f.overlay, loaded);                                 // the window closes
  // Both SaveSettings overloads write the whole record, so neither may copy 5000 or 300 into the
  // store.
  SaveSettings(f.overlay, loaded.settings, loaded.lastCol, "888");  // "Save and Apply" without edits
  EXPECT_EQ(f.stored.Snapshot().Serialize(), before);
  EXPECT_EQ(LoadSettings(f.overlay).settings.refreshtime, 5000);
  EXPECT_EQ(f.overlay.Overrides().size(), 2u);
}

TEST(RegistryOverlayTest, AnEditOfAnOverriddenKeyIsStoredAndNotRevertedByTheNextRead) {
  OverlayFixture f;
  StoredManagerSettings edited = LoadSettings(f.overlay);
  edited.settings.refreshtime = 7000;  // edited in the window
  edited.settings.startip = "127.0.0.5";  // not overridden
  SaveSettings(f.overlay, edited.settings, edited.lastCol, "888");

  const StoredManagerSettings reread = LoadSettings(f.overlay);  // "Save and Apply" loads again
  EXPECT_EQ(reread.settings.refreshtime, 7000);
  EXPECT_EQ(reread.settings.startip, "127.0.0.5");
  EXPECT_EQ(reread.settings.udptimeout, 300);  // still this run's value
  const StoredManagerSettings inStore = LoadSettings(f.stored);
  EXPECT_EQ(inStore.settings.refreshtime, 7000);
  EXPECT_EQ(inStore.settings.startip, "127.0.0.5");
  EXPECT_EQ(inStore.settings.udptimeout, 1000);  // never written
  // refreshtime leaves the overrides once its edited value is stored, while udptimeout, never
  // edited, keeps its override.
  EXPECT_EQ(f.overlay.Overrides(), (RegistryOverlay::Values{{"udptimeout", "300"}}));

  SaveSettings(f.overlay, reread);  // and closing afterwards keeps both
  EXPECT_EQ(LoadSettings(f.stored).settings.refreshtime, 7000);
  EXPECT_EQ(LoadSettings(f.stored).settings.udptimeout, 1000);
}

TEST(RegistryOverlayTest, AnOverrideOfAKeyTheStoreLacksIsNotWrittenEither) {
  platform::MemoryRegistryStore stored;
  stored.Modify([](IniDocument& d) { d.Write(kSection, "startip", "127.0.0.1"); });
  RegistryOverlay overlay(stored, kSection, {{"WebServerPort", "9999"}});
  EXPECT_EQ(LoadSettings(overlay).settings.webserverport, 9999);
  overlay.Modify([](IniDocument& d) {
    // The override was given as "WebServerPort", yet this write still matches it: 9999 equals the
    // override, so it is not stored, while endip is.
    d.Write(kSection, "webserverport", "9999");  // the same value, another spelling of the key
    d.Write(kSection, "endip", "127.0.0.9");
  });
  EXPECT_FALSE(stored.Snapshot().Read(kSection, "webserverport"));
  EXPECT_EQ(stored.Snapshot().Read(kSection, "endip"), "127.0.0.9");
}

TEST(RegistryOverlayTest, AFailedWriteKeepsTheOverride) {
  OverlayFixture f;
  // The store throws on its next write, so this checks the overlay's state after a failed Modify.
  f.stored.FailNextWrite();
  EXPECT_THROW(f.overlay.Modify([](IniDocument& d) { d.Write(kSection, "refreshtime", "7000"); }), std::runtime_error);
  EXPECT_EQ(LoadSettings(f.overlay).settings.refreshtime, 5000);
  EXPECT_EQ(LoadSettings(f.stored).settings.refreshtime, 30000);
  EXPECT_EQ(f.overlay.Overrides().size(), 2u);
}

}  // namespace
}  // namespace brivak::manager::apptest
