// `TfrmOptions` ("Options", heading "Brivak Options"): the navigation tree, the notebook of pages
// whose controls map onto the settings, the accounts page and the three list pages (layouts, screen
// savers, away-message presets).
//
// The dialog edits a copy of the settings: OK validates first (multi-user mode needs an Admin
// account) and only then hands the copy to the owner, which applies and saves it; Cancel leaves the
// settings exactly as they were, also what the list pages chose (current layout, presets, default
// saver). What acts on files acts at once, as the user sees it happen: the user buttons write the
// user list, Delete and Copy to New change layout files, Remove changes screensavers.dat.
// Made for one modal showing; GUI thread only.
#pragma once

#include <QDialog>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/LogSink.h"
#include "common/UserList.h"
#include "platform/FileSystem.h"
#include "proj/app/SaverSearch.h"
#include "proj/core/settings/BrivakSettings.h"
#include "proj/core/layout/OptionsLists.h"
#include "proj/core/options/OptionsPages.h"
#include "proj/ui/dialogs/PasswordDialogs.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFontComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace brivak::ui {

// What the dialog asks the person; tests answer instead of modal boxes.
struct OptionsQuestions {
  std::function<void(QWidget* over, const QString& title, const QString& text)> message;
  std::function<bool(QWidget* over, const QString& title, const QString& text)> confirm;  // OK/Cancel
  std::function<std::optional<QString>(QWidget* over, const QString& title, const QString& prompt,
                                       const QString& initial)>
      input;
  // The user dialog (TfrmEditUser) of "&Add User" and "&Edit User": the entry on OK, nothing on Cancel.
  std::function<std::optional<EditUserResult>(QWidget* over, const EditUserRequest& request)> editUser;
};
OptionsQuestions StandardOptionsQuestions();

// What "Make Deploy Folder" did: every step succeeded or not, and the final message.
struct DeployOutcome {
  bool ok = false;
  std::string caption;
  std::string message;
};

struct OptionsPorts {
  const core::TBrivakSettings& settings;  // copied when the dialog is made
  UserList& users;                        // written at once by the user buttons
  LogSink& log;
  std::string appPath;  // ending in "/"
  std::string appData;  // ending in "/"
  std::string theLocalIP;
  std::string theLocalHost;
  // Applies and saves the edited copy; returns an error text when it could not be saved.
  std::function<std::string(const core::TBrivakSettings& edited)> apply;
  // Opens a file with the desktop's default program (xdg-open); true when started.
  std::function<bool(const std::string& path)> open;
  // Starts a program (argument list) in a folder; true when started.
  std::function<bool(const std::vector<std::string>& argv, const std::string& folder)> start;
  // "Change Brivak Password": the change-password dialog over `over`.
  std::function<void(QWidget* over)> changePassword;
  // "View Server Status": the remote commands this run served, newest last.
  std::function<std::vector<std::string>()> recentCommands;
  // The preview of a layout on the lock screen (path, true for an HTML layout); empty when the
  // dialog is not over a lock screen.
  std::function<void(const std::string& path, bool html)> preview = {};
  // "Make Deploy Folder": writes the deployment folder for the edited settings and their presets,
  // each progress and failure line to `progress`. Empty: the button is disabled.
  using DeployFunction = std::function<DeployOutcome(
      const core::TBrivakSettings& edited, const std::vector<std::string>& presets, bool onlyCurrentLayout,
      const std::function<void(const std::string&)>& progress)>;
  DeployFunction makeDeployFolder = {};
  // "Start Brivak Export" and "Start Brivak Export Wizard": the export dialog over `over` for the
  // edited settings. Empty: both buttons are disabled.
  std::function<void(QWidget* over, const core::TBrivakSettings& edited,
                     const std::vector<std::string>& presets)>
      exportMedia = {};
  // The deployment folder the button writes, for its caption.
  std::string deployFolder = {};
  // Where "Re-Scan for ScreenSavers" searches; none: this build has no screen savers and the
  // button is disabled.
  std::optional<app::SaverSearchFolders> saverSearch = {};
  // Over the lock screen nothing but this program's windows may show: "&Edit Now" edits in the
  // program's own editor, and a saved layout is shown again on the lock (`layoutSaved`) once the
  // dialog closes. In the tray, `AlwaysUseCodeEditor` chooses between it and the desktop's.
  bool overLock = false;
  std::function<void()> layoutSaved = {};
  // "&Preview" of a screen saver above the lock; `ended` is called when input ended it. Empty: the
  // hack is started in a window of its own (in the tray).
  std::function<void(const std::string& path, std::function<void()> ended)> previewSaver = {};
  // Reads and writes a layout edited in the program's own editor; null: only the desktop's.
  platform::FileSystem* files = nullptr;
  // The command channel's certificate fingerprint, shown on the Network page; empty: this build
  // or this start speaks plain HTTP only.
  std::string tlsFingerprint = {};
};

class TfrmOptions : public QDialog {
  Q_OBJECT

 public:
  // `FormCreate`: builds every page, fills the lists and the address labels.
  explicit TfrmOptions(OptionsPorts ports, QWidget* parent = nullptr,
                       OptionsQuestions questions = StandardOptionsQuestions());
  ~TfrmOptions() override;

  void SettingsToControls();
  void ControlsToSettings();
  // The edited copy (what OK would apply).
  const core::TBrivakSettings& Draft() const { return draft_; }
  std::vector<std::string> Presets() const { return presets_; }

  // Buttons and commands, also for tests.
  void btnOKClick();
  // "Help": the options help page in the program's pop-up help window (926 x 700, stays on top,
  // does not block the dialog); a second click brings the open one to the front.
  void lblHelpClick();
  QDialog* HelpWindow() const { return helpWindow_; }
  void ShowPage(int page);
  int CurrentPage() const;
  QTreeWidget* Tree() const { return tv_; }
  QStackedWidget* Notebook() const { return nb_; }
  QWidget* Page(int page) const;
  // Every page number of the tree, in tree order, with its entry text.
  std::vector<std::pair<QString, int>> TreeEntries() const;

  // Layout page.
  void ListLayoutKind(bool html);
  const std::vector<core::LayoutRow>& LayoutRows() const { return layouts_; }
  void SelectLayoutRow(int row);
  void btnSetAsLayoutClick();
  // `Button1Click`: the selected layout previewed on the lock screen, when the dialog is over one.
  void Button1Click();
  void btnEditNowClick();
  void btnCopyClick();
  void btnDeleteClick();
  // Screen-saver page.
  void PopulateScreenSavers();
  void SelectDefaultSaver();
  void sslvClick();
  void btnSSconfigClick();
  void btnSSpreviewClick();
  void tbSSremoveClick();
  void btnSSrescanClick();
  // Away-message page.
  void PopulateAwayMessages();
  void cboPresetMsgsChange();
  void memPresetMsgChange();
  void btnAddPresetMsgClick();
  void btnDelPresetMsgClick();
  void btnUseAsDefaultMsgClick();
  // Accounts page. The user buttons write the user list at once; a write that fails is named on the
  // console ("EX: ...") and in a message box, and the table is read back from the file, so it never
  // shows an edit that was not saved.
  void LoadUserList();
  void btnAddUserClick();
  void btnEditUserClick();
  void btnDeleteUserClick();
  // Deployment page.
  void btnMakeDeployFolderClick();
  void btnUSBexportClick();
  // `dstat`: one line into the deployment memo.
  void dstat(const std::string& text);
  QPlainTextEdit* DeployMemo() const { return memDeploy_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  // A described control and the widget that shows it.
  struct Bound {
    const core::OptionItem* item;
    QWidget* control;
  };
  QWidget* BuildPage(const core::OptionsPage& page);
  // A control of a simple kind; `add` places a widget in the item's row (with its stretch).
  void BuildControl(const core::OptionItem& item, QWidget* parent,
                    const std::function<void(QWidget*, int)>& add);
  QWidget* BuildCustom(const core::OptionItem& item, QWidget* parent);
  QWidget* BuildUnlockMethod(const core::OptionItem& item, QWidget* parent);
  QWidget* BuildUserTable(QWidget* parent);
  QWidget* BuildLayouts(QWidget* parent);
  QWidget* BuildAwayMessage(QWidget* parent);
  QWidget* BuildScreenSavers(QWidget* parent);
  QWidget* BuildBarColor(const core::OptionItem& item, QWidget* parent);
  QWidget* BuildTlsFingerprint(const core::OptionItem& item, QWidget* parent);
  QWidget* BuildBarFont(const core::OptionItem& item, QWidget* parent);
  QWidget* BuildDeployFolder(const core::OptionItem& item, QWidget* parent);
  void ConnectRules();
  void TakeKeyboardBack(QWidget* focus);
  void ValueToControl(const core::OptionItem& item, QWidget* control);
  void ControlToValue(const core::OptionItem& item, QWidget* control);
  // A list index read from the settings: out of range gives `fallback` and a console line.
  int ReadIndex(QComboBox* box, int value, int fallback, const char* key);
  void UpdateHotKey();
  void MultiUserRule();
  bool RefusedWithoutAdmin();
  // Runs one write of the user list; a failure goes to the console and a message box. Then the
  // table is loaded again from the file.
  void SaveUsers(const std::function<void()>& write);
  void UnlockMethodChosen(int index);
  void ShowServerStatus();
  void FilterKeys(QWidget* editor, const QString& allowed);

  OptionsPorts ports_;
  OptionsQuestions questions_;
  core::TBrivakSettings draft_;
  std::vector<std::string> presets_;
  std::vector<Bound> bound_;
  std::vector<std::pair<QWidget*, QString>> keyFilters_;
  std::vector<core::LayoutRow> layouts_;
  std::vector<core::SaverRow> savers_;
  std::vector<UserRow> users_;

  QTreeWidget* tv_ = nullptr;
  QStackedWidget* nb_ = nullptr;
  std::vector<QWidget*> pages_;
  QLabel* lblMyIP_ = nullptr;
  QLabel* lblMyHostname_ = nullptr;
  QPushButton* btnOK_ = nullptr;
  QPushButton* btnCancel_ = nullptr;
  QLabel* lblHelp_ = nullptr;
  QPointer<QDialog> helpWindow_;
  // General
  QComboBox* cboKey_ = nullptr;
  QLabel* lblHotkey_ = nullptr;
  QComboBox* cboUpdates_ = nullptr;
  QComboBox* cboStartupMode_ = nullptr;
  // Security
  QComboBox* cboUnlockMechanism_ = nullptr;
  QStackedWidget* pgUnlockMech_ = nullptr;
  // Accounts
  QCheckBox* chkMultiUser_ = nullptr;
  QTreeWidget* usersLV_ = nullptr;
  QPushButton* btnAddUser_ = nullptr;
  QPushButton* btnEditUser_ = nullptr;
  QPushButton* btnDeleteUser_ = nullptr;
  QGroupBox* grpUserRights_ = nullptr;
  // Layouts
  QRadioButton* radLayoutNormal_ = nullptr;
  QRadioButton* radLayoutHTML_ = nullptr;
  QTreeWidget* lvLayouts_ = nullptr;
  // Network
  QCheckBox* chkAllowRemote_ = nullptr;
  QPlainTextEdit* memAllowedRemoteIPs_ = nullptr;
  // Away message
  QPlainTextEdit* memDefaultAwayMessage_ = nullptr;
  QComboBox* cboPresetMsgs_ = nullptr;
  QPlainTextEdit* memPresetMsg_ = nullptr;
  bool fillingPreset_ = false;
  // Screen savers
  QTreeWidget* sslv_ = nullptr;
  QLabel* lblDefaultSaver_ = nullptr;
  QPushButton* btnSSconfig_ = nullptr;
  QPushButton* btnSSpreview_ = nullptr;
  QPushButton* tbSSremove_ = nullptr;
  QPushButton* btnSSedit_ = nullptr;
  // BrivakBar
  QPushButton* tbBrivakBarColor_ = nullptr;
  QFontComboBox* cboBrivakBarFont_ = nullptr;
  QComboBox* cboBrivakBarFontSize_ = nullptr;
  QPushButton* tbBrivakBarFontColor_ = nullptr;
  QToolButton* tbBrivakBarFontBold_ = nullptr;
  QString barColorText_;   // [BrivakBar] color as stored, until a colour is chosen
  QString fontColorText_;  // the font's colour as stored, until a colour is chosen
  // Deployment
  QCheckBox* chkCurrentLayoutOnly_ = nullptr;
  QPlainTextEdit* memDeploy_ = nullptr;
};

}  // namespace brivak::ui
