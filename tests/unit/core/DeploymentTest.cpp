// The deployment folder and the drive export on the in-memory file system: what they write, the
// prepared settings built in memory, the [USB] section and AUTORUN.INF, and faults that are reported
// and never end in a success message. The live settings are never touched.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/IniFile.h"
#include "platform/fake/MemoryFileSystem.h"
#include "platform/fake/MemoryRegistryStore.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/core/deploy/DeployFolder.h"
#include "proj/core/deploy/DriveExport.h"
#include "proj/core/deploy/UpdateScript.h"
#include "unit/common/RecordingLogSink.h"

namespace brivak::core {
namespace {

using platform::MemoryFileSystem;

constexpr const char* kAppPath = "/opt/brivak/";
constexpr const char* kAppData = "/home/u/.local/share/Brivak 3.0/";
constexpr const char* kDeploy = "/home/u/BrivakDeploy/";
// The live settings file in the program folder. Tests check that deployment never creates or
// changes it.
const std::string kLiveIni = std::string(kAppPath) + "settings.ini";

class Deployment : public ::testing::Test {
 protected:
  // registry, files and log are declared before settings, so they exist when settings is built
  // around them.
  Deployment() : settings(SettingsContext{registry, files, log, kAppPath, kAppData, "127.0.0.5", "/sys"}) {
    ChooseSettingsStore(settings);  // registry form, defaults
    // A known master and password hash let the prepared settings and update script be compared
    // exactly.
    settings.Security.masterIP = "127.0.0.1";
    settings.Security.passwordHash = "a9644165c0f2e32161601551569ca460782fb56c";
    settings.General.LayoutMode = 0;
    // Program files carry modes so the tests can check which modes the copies keep.
    files.Put(std::string(kAppPath) + "brivak3", "ELF program", 0755);
    files.Put(std::string(kAppPath) + "brivak3-watchdog", "ELF watchdog", 0755);
    files.Put(std::string(kAppPath) + "brivak3-browser.so", "ELF browser module", 0644);
    files.Put(std::string(kAppPath) + "readme.txt", "read me");
    // The data folder holds the user list and layouts of both kinds, including an image in a
    // subfolder.
    files.Put(std::string(kAppData) + "userlist.dat", "[ann]\r\n");
    files.Put(std::string(kAppData) + "layouts/slf/simple.ini", "[Form]\r\n");
    files.Put(std::string(kAppData) + "layouts/slf/images/bg.png", "png");
    files.Put(std::string(kAppData) + "layouts/html/bluegeneric.html", "<html>");
  }

  DeployRequest Request() {
    // Builds a request from the current master, the HTML layout, all layouts (false) and prepared
    // settings with one away message.
    return DeployRequest{kDeploy, kAppPath, kAppData, settings.Security.masterIP,
                         std::string(kAppData) + "layouts/html/bluegeneric.html", false,
                         PreparedSettingsText(settings, {"Lunch=Gone To Lunch"})};
  }

  DeployResult Run(const DeployRequest& request) {
    // Progress lines are collected in progress and debug lines in debug, so tests can check their
    // order.
    return MakeDeployFolder(
        files, request, [this](const std::string& line) { progress.push_back(line); },
        [this](const std::string& line) { debug.push_back(line); });
  }

  // "<missing>" stands in for an absent file, so a comparison fails with a readable value.
  std::string Read(const std::string& path) { return files.ReadFile(path).value_or("<missing>"); }

  platform::MemoryRegistryStore registry;
  MemoryFileSystem files;
  test::RecordingLogSink log;
  TBrivakSettings settings;
  std::vector<std::string> progress, debug;
};

TEST_F(Deployment, PreparedSettingsAskForTheImportAndRemoteUnlockingAndKeepEveryOtherValue) {
  settings.General.city = "Aber";
  settings.importINI = false;
  settings.Security.AllowRemoteUnlocking = false;
  // PreparedSettingsText renders the settings as INI text with importINI and remote unlocking set
  // to 1, and the Deployment section first.
  const IniDocument doc = IniDocument::Parse(PreparedSettingsText(settings, {"Tea=Having tea"}));
  EXPECT_EQ(doc.SectionNames().front(), "Deployment");
  EXPECT_EQ(doc.Read("Deployment", "importINI"), "1");
  EXPECT_EQ(doc.Read("Security", "allowRemoteUnlocking"), "1");
  EXPECT_EQ(doc.Read("Security", "MasterIP"), "127.0.0.1");
  EXPECT_EQ(doc.Read("Security", "passwordHash"), "a9644165c0f2e32161601551569ca460782fb56c");
  EXPECT_EQ(doc.Read("General", "LayoutMode"), "0");
  EXPECT_NE(doc.Read("Messages", "awayMessages").value_or("").find("Tea=Having tea"), std::string::npos);

  // The object itself is unchanged and nothing was written anywhere.
  EXPECT_FALSE(settings.importINI);
  EXPECT_FALSE(settings.Security.AllowRemoteUnlocking);
  EXPECT_FALSE(files.IsFile(kLiveIni));

  // Its key order is the INI form's: a settings.ini written by SaveINI from the same values.
  TBrivakSettings prepared = settings;
  prepared.importINI = true;
  prepared.Security.AllowRemoteUnlocking = true;
  prepared.SaveINI({"Tea=Having tea"}, false);
  EXPECT_EQ(PreparedSettingsText(settings, {"Tea=Having tea"}), Read(kLiveIni));
}

TEST_F(Deployment, TheFolderGetsEveryEntryAndTheLiveSettingsAreNotTouched) {
  const DeployResult result = Run(Request());
  // The text after << is built only when the check fails, so front() is not reached on an empty
  // failure list.
  EXPECT_TRUE(result.ok()) << result.failures.front();
  for (const char* folder : {"Plugins", "layouts", "layouts/slf", "layouts/html"}) {
    EXPECT_TRUE(files.IsFolder(std::string(kDeploy) + folder)) << folder;
  }
  EXPECT_EQ(Read(std::string(kDeploy) + "brivak3"), "ELF program");
  // The executable keeps 0755 in the folder. The user list and settings get 0640 and update.sh
  // gets 0755.
  EXPECT_EQ(files.Mode(std::string(kDeploy) + "brivak3"), 0755u);
  EXPECT_EQ(Read(std::string(kDeploy) + "brivak3-watchdog"), "ELF watchdog");
  EXPECT_EQ(Read(std::string(kDeploy) + "brivak3-browser.so"), "ELF browser module");
  EXPECT_EQ(Read(std::string(kDeploy) + "readme.txt"), "read me");
  EXPECT_EQ(Read(std::string(kDeploy) + "userlist.dat"), "[ann]\r\n");
  EXPECT_EQ(files.Mode(std::string(kDeploy) + "userlist.dat"), 0640u);
  EXPECT_EQ(Read(std::string(kDeploy) + "layouts/slf/simple.ini"), "[Form]\r\n");
  EXPECT_EQ(Read(std::string(kDeploy) + "layouts/slf/images/bg.png"), "png");
  EXPECT_EQ(Read(std::string(kDeploy) + "layouts/html/bluegeneric.html"), "<html>");
  // When the program folder has no minibrowser.html, the file is skipped without a failure, though
  // its step still appears in progress below.
  EXPECT_FALSE(files.IsFile(std::string(kDeploy) + "minibrowser.html"));  // none to copy: skipped silently
  EXPECT_EQ(Read(std::string(kDeploy) + "settings.ini"), Request().preparedSettings);
  EXPECT_EQ(files.Mode(std::string(kDeploy) + "settings.ini"), 0640u);
  EXPECT_EQ(Read(std::string(kDeploy) + "update.sh"), UpdateScriptText("127.0.0.1", kAppPath).script);
  EXPECT_EQ(files.Mode(std::string(kDeploy) + "update.sh"), 0755u);
  EXPECT_FALSE(files.IsFile(kLiveIni));
  EXPECT_FALSE(files.IsFile(std::string(kDeploy) + "managerkeys.pem"));  // none on this master
  // Every step is announced in this fixed order, even when its source file does not exist.
  EXPECT_EQ(progress, (std::vector<std::string>{"Copying settings.ini", "Copying managerkeys.pem",
                                                "Copying minibrowser.html", "Copying userlist.dat",
                                                "Copying SLF Layouts...", "Copying HTML Layouts...",
                                                "Writing update.sh"}));
  // rfind with a start of 0 checks that the success message begins with this sentence.
  EXPECT_EQ(DeployFinalMessage(kDeploy, result).rfind("Brivak has been prepared for deployment in the folder " +
                                                          std::string(kDeploy) + "\r\n",
                                                      0),
            0u);
}

TEST_F(Deployment, TheManagersKeysTravelReadableAndAManifestOfAnEarlierRunGoes) {
  files.Put(std::string(kAppData) + "managerkeys.pem", "-----BEGIN PUBLIC KEY-----\n", 0600);
  // A manifest and signature from an earlier run, plus an older key, are already in the folder.
  files.Put(std::string(kDeploy) + "manifest.sha256", "stale list");
  files.Put(std::string(kDeploy) + "manifest.sig", "stale signature");
  files.Put(std::string(kDeploy) + "managerkeys.pem", "an older key", 0600);
  const DeployResult result = Run(Request());
  ASSERT_TRUE(result.ok()) << result.failures.front();
  EXPECT_EQ(Read(std::string(kDeploy) + "managerkeys.pem"), "-----BEGIN PUBLIC KEY-----\n");
  EXPECT_EQ(files.Mode(std::string(kDeploy) + "managerkeys.pem"),
            0644u);  // the rsync module's group reads it
  // Both old manifest files are removed, while the key is replaced by the data folder's copy.
  EXPECT_FALSE(files.IsFile(std::string(kDeploy) + "manifest.sha256"));
  EXPECT_FALSE(files.IsFile(std::string(kDeploy) + "manifest.sig"));
  const std::string message = DeployFinalMessage(kDeploy, result);
  // When keys are deployed, the final message names the signing step.
  EXPECT_NE(message.find("brivakmanager -signdeploy"), std::string::npos) << message;
  EXPECT_NE(message.find("On Windows, update.bat does not check the signature yet."), std::string::npos);
}

TEST_F(Deployment, InIniModeTheLiveSettingsFileStaysByteForByte) {
  // In INI mode the live file exists with importINI 0. Deployment must leave it exactly as it was.
  settings.SaveINI({}, false);
  const std::string before = Read(kLiveIni);
  ASSERT_EQ(IniDocument::Parse(before).Read("Deployment", "importINI"), "0");
  EXPECT_TRUE(Run(Request()).ok());
  EXPECT_EQ(Read(kLiveIni), before);
}

TEST_F(Deployment, OnlyTheCurrentLayoutGoesIntoTheFolderOfItsKind) {
  struct Case {
    std::string layout;
    std::string expected;
    std::string other;
  };
  // Each case gives the layout in use, where its copy must land, and the other layout that must
  // stay out. The second case's mixed-case source path still lands in lowercase "layouts/slf".
  for (const Case& c : {Case{std::string(kAppData) + "layouts/html/bluegeneric.html", "layouts/html/bluegeneric.html",
                             "layouts/slf/simple.ini"},
                        Case{std::string(kAppData) + "Layouts/SLF/simple.ini", "layouts/slf/simple.ini",
                             "layouts/html/bluegeneric.html"}}) {
    // A fresh file system per case keeps the first case's copies out of the second.
    MemoryFileSystem fresh;
    fresh.Put(std::string(kAppData) + "layouts/html/bluegeneric.html", "<html>");
    fresh.Put(std::string(kAppData) + "Layouts/SLF/simple.ini", "[Form]\r\n");
    DeployRequest request = Request();
    request.layoutFile = c.layout;
    request.onlyCurrentLayout = true;
    debug.clear();
    EXPECT_TRUE(MakeDeployFolder(fresh, request, [](const std::string&) {},
                                 [this](const std::string& l) { debug.push_back(l); })
                    .ok());
    EXPECT_TRUE(fresh.IsFile(std::string(kDeploy) + c.expected)) << c.layout;
    EXPECT_FALSE(fresh.IsFile(std::string(kDeploy) + c.other)) << c.layout;
    // Both kind folders are created even when one stays empty.
    EXPECT_TRUE(fresh.IsFolder(std::string(kDeploy) + "layouts/slf"));
    EXPECT_TRUE(fresh.IsFolder(std::string(kDeploy) + "layouts/html"));
  }
  // debug is cleared at the start of each case, so this checks only the last case, the SLF layout.
  EXPECT_EQ(debug, std::vector<std::string>{"current layout is norm, copy to drive"});
}

TEST_F(Deployment, ARepeatedRunOverwritesEveryFileAndRewritesTheScriptWithTheCurrentMaster) {
  ASSERT_TRUE(Run(Request()).ok());
  files.Put(std::string(kAppPath) + "readme.txt", "read me again");
  // The script's mode is lowered so the next run has to restore it to 0755.
  files.SetMode(std::string(kDeploy) + "update.sh", 0644);
  settings.Security.masterIP = "master.lan";
  ASSERT_TRUE(Run(Request()).ok());
  EXPECT_EQ(Read(std::string(kDeploy) + "readme.txt"), "read me again");
  // The second run rewrites the script for the new master.
  EXPECT_EQ(Read(std::string(kDeploy) + "update.sh"), UpdateScriptText("master.lan", kAppPath).script);
  EXPECT_EQ(files.Mode(std::string(kDeploy) + "update.sh"), 0755u);
}

TEST_F(Deployment, TheFolderComesFromTheSettingAndTheRequestFromTheCurrentSettings) {
  // An empty setting means home plus BrivakDeploy/. "~" expands to home, absolute paths stay, and
  // a trailing separator is always added.
  EXPECT_EQ(DeployFolderPath("", "/home/u"), "/home/u/BrivakDeploy/");
  EXPECT_EQ(DeployFolderPath("", "/home/u/"), "/home/u/BrivakDeploy/");
  EXPECT_EQ(DeployFolderPath("~/share/deploy", "/home/u"), "/home/u/share/deploy/");
  EXPECT_EQ(DeployFolderPath("/srv/deploy/", "/home/u"), "/srv/deploy/");
  EXPECT_EQ(DeployFolderPath("~", "/home/u"), "/home/u/");

  settings.General.DeployFolder = "~/out";
  settings.General.DeployPort = 18730;
  settings.General.LayoutFile = std::string(kAppData) + "layouts/slf/simple.ini";
  const DeployRequest request =
      DeployRequestFor(settings, {"Lunch=Gone To Lunch"}, kAppPath, kAppData, "/home/u", true);
  EXPECT_EQ(request.folder, "/home/u/out/");
  EXPECT_EQ(request.masterIP, "127.0.0.1");
  EXPECT_EQ(request.masterPort, 18730);
  EXPECT_TRUE(request.onlyCurrentLayout);
  EXPECT_EQ(request.layoutFile, std::string(kAppData) + "layouts/slf/simple.ini");
  EXPECT_EQ(request.preparedSettings, PreparedSettingsText(settings, {"Lunch=Gone To Lunch"}));
  ASSERT_TRUE(Run(request).ok());
  EXPECT_EQ(Read("/home/u/out/update.sh"), UpdateScriptText("127.0.0.1", kAppPath, 18730).script);
}

TEST_F(Deployment, AnInvalidMasterWritesNoScriptAndTheRunIsNoSuccess) {
  // A master containing a shell separator is refused: no script is written and there is exactly
  // one failure.
  settings.Security.masterIP = "1.2.3.4; reboot";
  const DeployResult result = Run(Request());
  ASSERT_EQ(result.failures.size(), 1u);
  EXPECT_NE(result.failures[0].find("no update script was written"), std::string::npos);
  EXPECT_FALSE(files.IsFile(std::string(kDeploy) + "update.sh"));
  // The failure is also the last progress line, prefixed "Failed: ".
  EXPECT_EQ(progress.back(), "Failed: " + result.failures[0]);
  const std::string message = DeployFinalMessage(kDeploy, result);
  EXPECT_EQ(message.find("has been prepared"), std::string::npos);
  EXPECT_NE(message.find("could not be fully prepared"), std::string::npos);
  EXPECT_NE(message.find(result.failures[0]), std::string::npos);
}

TEST_F(Deployment, FaultsOfTheDiskAreReportedAndNeverSuccess) {
  struct Fault {
    const char* name;
    std::function<void(MemoryFileSystem&)> inject;
  };
  // Each fault is injected into the shared file system before one run.
  for (const Fault& fault : {Fault{"full disk", [](MemoryFileSystem& f) { f.SetSpaceLeft(0); }},
                             Fault{"read-only folder", [](MemoryFileSystem& f) { f.SetReadOnly("/home/u/BrivakDeploy"); }},
                             Fault{"failed rename", [](MemoryFileSystem& f) { f.FailRenames(1); }},
                             Fault{"short write", [](MemoryFileSystem& f) { f.ShortWrites(3, 1); }}}) {
    // The folder is created first so the read-only fault has a target.
    files.CreateFolders(kDeploy);
    fault.inject(files);
    const DeployResult result = Run(Request());
    // The space limit and read-only flag are undone so the next fault starts from a usable disk.
    files.SetSpaceLeft(std::nullopt);
    files.SetReadOnly("/home/u/BrivakDeploy", false);
    progress.clear();
    // FaultsStruck is added to the message to show which injected faults actually fired.
    EXPECT_FALSE(result.ok()) << fault.name << " struck " << files.FaultsStruck();
    EXPECT_EQ(DeployFinalMessage(kDeploy, result).find("has been prepared"), std::string::npos) << fault.name;
    EXPECT_FALSE(files.IsFile(kLiveIni)) << fault.name;
  }
}

// ---- Drive export ------------------------------------------------------------------------------

TEST(DriveExportSections, TheUsbSectionInItsOrderWithThePasswordKeyOnlyWhenStored) {
  IniDocument doc;
  // The default choices give lock and unlock on insert set to 1, an empty username and no password
  // key.
  WriteUsbSection(doc, ExportChoices{});
  EXPECT_EQ(doc.Serialize(), "[USB]\r\nlockOnInsert=1\r\nunlockOnInsert=1\r\nusername=\r\n");
  IniDocument withPassword;
  // With noPassword false, an empty password key is added after username.
  WriteUsbSection(withPassword, ExportChoices{.autoLock = false, .autoUnlock = false, .noPassword = false});
  EXPECT_EQ(withPassword.Serialize(), "[USB]\r\nlockOnInsert=0\r\nunlockOnInsert=0\r\nusername=\r\npassword=\r\n");
}

TEST(DriveExportSections, AutorunFilesOfBothVariants) {
  EXPECT_EQ(UsbAutorunText(),
            "[autorun]\r\naction=Lock down with Brivak\r\nopen=Brivak2Go\\brivak3.exe\r\nicon=Brivak2Go\\brivak.ico\r\n");
  EXPECT_EQ(CdAutorunText(), "[autorun]\r\nopen=brivak3.exe\r\nicon=brivak.ico\r\n");
}

// Reuses the Deployment fixture's files, settings and recorded progress.
class DriveExport : public Deployment {
 protected:
  DriveExportRequest UsbRequest(ExportChoices choices = {}) {
    // The target is the drive root; files land under Brivak2Go/. The choices are both baked into
    // the settings text and passed separately.
    return DriveExportRequest{"/media/u/STICK", kAppPath, kAppData,
                              std::string(kAppData) + "layouts/html/bluegeneric.html",
                              DriveSettingsText(settings, {}, choices), choices};
  }
  ExportResult Export(const DriveExportRequest& request) {
    return ExportToDrive(
        files, request, [this](const std::string& line) { progress.push_back(line); },
        [this](const std::string& line) { debug.push_back(line); });
  }
};

TEST_F(DriveExport, TheManagersKeysGoOntoTheDrive) {
  files.Put(std::string(kAppData) + "managerkeys.pem", "-----BEGIN PUBLIC KEY-----\n", 0600);
  ASSERT_TRUE(Export(UsbRequest()).ok());
  EXPECT_EQ(Read("/media/u/STICK/Brivak2Go/managerkeys.pem"), "-----BEGIN PUBLIC KEY-----\n");
}

TEST_F(DriveExport, TheDriveGetsTheSetTheSettingsWithTheUsbSectionPrivateAndTheAutorunFile) {
  settings.SaveINI({}, false);  // INI mode: the live file must survive
  const std::string live = Read(kLiveIni);
  const ExportResult result = Export(UsbRequest());
  ASSERT_TRUE(result.ok()) << result.failures.front();
  const std::string t = "/media/u/STICK/Brivak2Go/";
  EXPECT_EQ(result.target, t);
  // On the drive, the USB section comes last with its keys in order, importINI stays 0 and
  // settings.ini is 0600.
  const IniDocument exported = IniDocument::Parse(Read(t + "settings.ini"));
  EXPECT_EQ(exported.SectionNames().back(), "USB");
  EXPECT_EQ(exported.KeyNames("USB"), (std::vector<std::string>{"lockOnInsert", "unlockOnInsert", "username"}));
  EXPECT_EQ(exported.Read("Deployment", "importINI"), "0");
  EXPECT_EQ(exported.Read("Security", "passwordHash"), "a9644165c0f2e32161601551569ca460782fb56c");
  EXPECT_EQ(files.Mode(t + "settings.ini"), 0600u);
  EXPECT_EQ(Read(t + "userlist.dat"), "[ann]\r\n");
  EXPECT_EQ(Read(t + "brivak3"), "ELF program");
  EXPECT_EQ(Read(t + "layouts/slf/simple.ini"), "[Form]\r\n");
  EXPECT_EQ(Read(t + "layouts/html/bluegeneric.html"), "<html>");
  EXPECT_TRUE(files.IsFolder(t + "Plugins"));
  // AUTORUN.INF goes at the drive root, not in the target folder.
  EXPECT_EQ(Read("/media/u/STICK/AUTORUN.INF"), UsbAutorunText());
  EXPECT_EQ(Read(kLiveIni), live);
  EXPECT_FALSE(files.IsFile(t + "managerkeys.pem"));  // none in the data folder
  EXPECT_EQ(progress.back(), "Success!");
  // The message separates its lines with bare CRs.
  EXPECT_EQ(DriveExportMessage(result), "Brivak2Go Export successful.\r\rFiles have been written to " + t + "\r");
}

TEST_F(DriveExport, WithoutTheProgramNoProgramOrLayoutIsCopiedAndTheAutorunStillNamesIt) {
  // Without the program, no executable or layout is copied, but settings.ini is still written.
  const ExportResult result = Export(UsbRequest(ExportChoices{.copyBrivak = false}));
  ASSERT_TRUE(result.ok());
  const std::string t = "/media/u/STICK/Brivak2Go/";
  EXPECT_FALSE(files.IsFile(t + "brivak3"));
  EXPECT_FALSE(files.IsFile(t + "layouts/slf/simple.ini"));
  EXPECT_TRUE(files.IsFile(t + "settings.ini"));
  EXPECT_NE(Read("/media/u/STICK/AUTORUN.INF").find("open=Brivak2Go\\brivak3.exe"), std::string::npos);
}

TEST_F(DriveExport, ARepeatedExportOverwritesTheEarlierFilesAndAFaultIsNoSuccess) {
  ASSERT_TRUE(Export(UsbRequest()).ok());
  ASSERT_TRUE(Export(UsbRequest(ExportChoices{.noPassword = false})).ok());
  // Read returns an optional, so this checks that the second export added the password key.
  EXPECT_TRUE(IniDocument::Parse(Read("/media/u/STICK/Brivak2Go/settings.ini")).Read("USB", "password"));

  // A read-only drive root makes the export fail: progress ends with "Export failed." and the
  // message lacks "successful".
  files.SetReadOnly("/media/u/STICK");
  progress.clear();
  const ExportResult failed = Export(UsbRequest());
  EXPECT_FALSE(failed.ok());
  EXPECT_EQ(progress.back(), "Export failed.");
  EXPECT_EQ(DriveExportMessage(failed).find("successful"), std::string::npos);
}

TEST_F(DriveExport, TheCdFolderGetsItsFourFilesOnlyWhenTheProgramFolderHasThem) {
  // The CD folder gets a trailing separator. In registry mode there is no settings.ini to copy.
  ExportResult result = ExportToFolder(files, FolderExportRequest{"/home/u/Brivak2GoCD", kAppPath},
                                       [](const std::string&) {});
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.target, "/home/u/Brivak2GoCD/");
  EXPECT_FALSE(files.IsFile("/home/u/Brivak2GoCD/settings.ini"));  // registry mode: there is none
  EXPECT_EQ(Read("/home/u/Brivak2GoCD/brivak3"), "ELF program");
  EXPECT_EQ(Read("/home/u/Brivak2GoCD/AUTORUN.INF"), CdAutorunText());
  EXPECT_EQ(FolderExportMessage(result).rfind("Brivak2Go Export successful.\r\rTo make a Brivak auto-lock CD", 0), 0u);
}

}  // namespace
}  // namespace brivak::core
