/*
 * Reads and writes the manager's settings record through the registry store, key by key, with each
 * key falling back to the value of a default-constructed TmanagerSettings. Ports are range-checked
 * on both paths: ReadPort falls back on the default outside 0..kMaxPort, and SaveSettings writes
 * the web server port only when its text parses. The record overload of SaveSettings turns the
 * stored port into text so that both saves share one path. Two small helpers build the web server
 * link and read the locker's program path from another section of the same store.
 */
#include "manager/core/settings/ManagerSettings.h"

#include "common/Stools.h"

namespace brivak::manager {

namespace {

constexpr std::string_view kSection = kManagerSettingsSection;

// The stored integer, or `def` when it lies outside 0..kMaxPort; e.g. a stored 70000 or -1 for
// webserverport reads as 888.
int ReadPort(const IniDocument& doc, std::string_view key, int def) {
  const int value = doc.ReadInteger(kSection, key, def);
  return value >= 0 && value <= kMaxPort ? value : def;
}

}  // namespace

StoredManagerSettings LoadSettings(const platform::RegistryStore& store) {
  // Every value below is read from this one document.
  const IniDocument doc = store.Snapshot();
  // Each key's fallback is the field's in-class default, so a missing key keeps the value a fresh
  // record has.
  const TmanagerSettings def;
  StoredManagerSettings out;
  TmanagerSettings& s = out.settings;
  s.startip = doc.ReadString(kSection, "startip", def.startip);
  s.endip = doc.ReadString(kSection, "endip", def.endip);
  s.scantimeout = doc.ReadInteger(kSection, "scantimeout", def.scantimeout);
  s.udptimeout = doc.ReadInteger(kSection, "udptimeout", def.udptimeout);
  s.httptimeout = doc.ReadInteger(kSection, "httptimeout", def.httptimeout);
  s.refreshtime = doc.ReadInteger(kSection, "refreshtime", def.refreshtime);
  s.webserverport = ReadPort(doc, "webserverport", def.webserverport);
  s.autorefresh = doc.ReadBool(kSection, "autorefresh", def.autorefresh);
  s.hideupdate = doc.ReadBool(kSection, "hideupdate", def.hideupdate);
  s.enablewebserver = doc.ReadBool(kSection, "enablewebserver", def.enablewebserver);
  s.trayminimize = doc.ReadBool(kSection, "trayminimize", def.trayminimize);
  s.refuseplainlockers = doc.ReadBool(kSection, "refuseplainlockers", def.refuseplainlockers);
  s.webserverplain = doc.ReadBool(kSection, "webserverplain", def.webserverplain);
  s.broadcastip = doc.ReadString(kSection, "broadcastip", def.broadcastip);
  s.wolip = doc.ReadString(kSection, "wolip", def.wolip);
  s.wolport = ReadPort(doc, "wolport", def.wolport);
  s.webserveraddress = doc.ReadString(kSection, "webserveraddress", def.webserveraddress);
  s.webserverhosts = doc.ReadString(kSection, "webserverhosts", def.webserverhosts);
  // lastCol is not part of TmanagerSettings; it falls back on kDefaultLastCol (-1) and, unlike the
  // ports, has no range check.
  out.lastCol = doc.ReadInteger(kSection, "lastCol", kDefaultLastCol);
  return out;
}

std::optional<int> ParsePortText(std::string_view text) {
  // Digits only: the port box takes no sign, and a blank text is no port.
  if (text.empty() || text.size() > 5) return std::nullopt;
  // Traces: "8080" gives 8080; "123456" fails the length check; "-1" and " 80" fail here on the
  // sign or blank.
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  // The length check keeps the value at most 99999, so the conversion cannot overflow an int;
  // "65536" passes up to here and fails the next check.
  const int value = StrToInt(text);
  if (value > kMaxPort) return std::nullopt;
  return value;
}

void SaveSettings(platform::RegistryStore& store, const TmanagerSettings& s, int lastCol,
                  std::string_view webserverportText) {
  // The text is parsed before the store is changed, so the change itself only decides whether to
  // write.
  const std::optional<int> port = ParsePortText(webserverportText);
  // All writes happen inside one Modify callback, so they reach the store as one change.
  store.Modify([&](IniDocument& doc) {
    doc.Write(kSection, "startip", s.startip);
    doc.Write(kSection, "endip", s.endip);
    doc.WriteInteger(kSection, "scantimeout", s.scantimeout);
    doc.WriteInteger(kSection, "udptimeout", s.udptimeout);
    doc.WriteInteger(kSection, "httptimeout", s.httptimeout);
    doc.WriteInteger(kSection, "refreshtime", s.refreshtime);
    doc.WriteBool(kSection, "autorefresh", s.autorefresh);
    doc.WriteBool(kSection, "hideupdate", s.hideupdate);
    doc.WriteBool(kSection, "enablewebserver", s.enablewebserver);
    doc.WriteBool(kSection, "trayminimize", s.trayminimize);
    doc.WriteBool(kSection, "refuseplainlockers", s.refuseplainlockers);
    doc.WriteBool(kSection, "webserverplain", s.webserverplain);
    doc.WriteInteger(kSection, "lastCol", lastCol);
    // Without a usable port text the key is not written at all; e.g. text "abc" leaves a stored
    // 888 as it was.
    if (port) doc.WriteInteger(kSection, "webserverport", *port);
    doc.Write(kSection, "broadcastip", s.broadcastip);
    doc.Write(kSection, "wolip", s.wolip);
    doc.WriteInteger(kSection, "wolport", s.wolport);
    doc.Write(kSection, "webserveraddress", s.webserveraddress);
    doc.Write(kSection, "webserverhosts", s.webserverhosts);
  });
}

void SaveSettings(platform::RegistryStore& store, const StoredManagerSettings& values) {
  // The record's port goes through ParsePortText too; e.g. a port of -5 becomes "-5", fails the
  // parse, and the stored port is left unchanged.
  SaveSettings(store, values.settings, values.lastCol, std::to_string(values.settings.webserverport));
}

std::string WebServerURL(std::string_view theLocalIP, std::string_view portText) {
  return std::string(theLocalIP) + ":" + std::string(portText) + "/manager";
}

std::string LockerLocation(const platform::RegistryStore& store) {
  // Reads the locker's section of the same store, with "" as the fallback when no value is there.
  return store.Snapshot().ReadString(kLockerGeneralSection, kLockerLocationKey, "");
}

}  // namespace brivak::manager
