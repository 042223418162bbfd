/*
 * Builds the visitor note form and the message reader. The note form creates a labelled row only
 * for each panel the settings enable, and NoteHeight sizes the window from those same flags.
 * LeaveNote gathers the texts, asks core::CheckNote, and either shows the problem and focuses the
 * field concerned, or stores the entry and finishes. The reader lists one caption per message,
 * lets the buttons and the list move a core::MessageReader, and has Show copy the reader's current
 * index into the list selection and the text box.
 */
#include "proj/win32ui/dialogs/Win32NoteForms.h"

#include "platform/win32/WinText.h"
#include "proj/core/logs/LogFormat.h"

namespace brivak::win32ui {

namespace {
// Control ids: the note form starts at 301 and the reader at 401; the note's Cancel button uses
// IDCANCEL instead, so it reaches OnEscape.
enum : int {
  kFromId = 301,
  kSubjectId,
  kEmailId,
  kMessageId,
  kLeaveId,
  kListId = 401,
  kTextId,
  kFirstId,
  kPreviousId,
  kNextId,
  kLastId,
  kCloseId,
};
constexpr int kNoteWidth = 420, kRow = 28;
constexpr int kReaderWidth = 640, kReaderHeight = 360;

// The form's height: the panels the settings show, the message box, the footer and the buttons.
int NoteHeight(const core::MessageSettings& settings) {
  // With name and subject asked but no email: 12 + 28 * 2 + 0 + 150 + 70 = 288; with all three: 12
  // + 56 + 56 + 220 = 344.
  return 12 + kRow * ((settings.askName ? 1 : 0) + (settings.askSubject ? 1 : 0)) +
         (settings.askEmail ? 2 * kRow : 0) + 150 + 70;
}
}  // namespace

// --- The note form ---

Win32NoteForm::Win32NoteForm(HWND owner, const core::MessageSettings& settings)
    : Win32Form(owner, L"Leave a Secure Note", kNoteWidth, NoteHeight(settings)), settings_(settings) {
  int y = 12;
  const auto row = [&](const wchar_t* caption, int id) {
    Add(L"STATIC", caption, SS_LEFT, 12, y + 4, 60, 20);
    HWND edit = AddEdit(L"", ES_AUTOHSCROLL, 76, y, kNoteWidth - 88, 22, id);
    y += kRow;
    return edit;
  };
  // A hidden panel has no control at all: its field stays empty.
  if (settings_.askName) from_ = row(L"From:", kFromId);
  if (settings_.askSubject) subject_ = row(L"Subject:", kSubjectId);
  if (settings_.askEmail) {
    email_ = row(L"Email:", kEmailId);
    // Created disabled and with id 0, so it sends no command; its state is never read.
    HWND copy = Add(L"BUTTON", L"Email me a copy of this note", BS_AUTOCHECKBOX, 76, y, 240, 20);
    ::EnableWindow(copy, FALSE);
    y += kRow;
  }
  message_ = AddEdit(L"", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, 12, y, kNoteWidth - 24,
                     150, kMessageId);
  y += 158;
  Add(L"STATIC", L"This message will be visible only to the user of this computer.", SS_LEFT, 12, y,
      kNoteWidth - 24, 20);
  y += 28;
  AddButton(L"&Leave Note", kNoteWidth - 184, y, 84, 26, kLeaveId);
  AddButton(L"&Cancel", kNoteWidth - 92, y, 80, 26, IDCANCEL);
  // Focus goes to the first field that exists.
  firstFocus_ = from_ != nullptr ? from_ : (subject_ != nullptr ? subject_ : message_);
}

bool Win32NoteForm::OnInput(const MSG& msg) {
  if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN) return false;
  // Enter moves on from the name and the subject; it never sends the note.
  if (msg.hwnd == from_ && from_ != nullptr) {
    // Enter moves to the subject only when the name is filled in and a subject row exists;
    // returning true keeps IsDialogMessageW from treating Enter as a button press.
    if (subject_ != nullptr && !TextOf(from_).empty()) ::SetFocus(subject_);
    return true;
  }
  if (msg.hwnd == subject_ && subject_ != nullptr) {
    ::SetFocus(message_);
    return true;
  }
  // Enter in any other field, including the multiline message, is left to the control.
  return false;
}

void Win32NoteForm::OnCommand(int id, int code) {
  if (id == kLeaveId && code == BN_CLICKED) LeaveNote();
}

void Win32NoteForm::LeaveNote() {
  // A panel that was never created reads as an empty string.
  const auto text = [](HWND edit) { return edit != nullptr ? TextOf(edit) : std::string(); };
  core::NoteEntry entry{text(from_), text(subject_), text(email_), text(message_)};
  if (const auto problem = core::CheckNote(settings_, entry)) {
    Box(problem->text, "Leave a message", MB_OK | MB_ICONSTOP);
    HWND focus = nullptr;
    // Only these three fields take the focus; for any other field named, the focus stays where it
    // is.
    if (problem->focus == core::NoteField::From) focus = from_;
    if (problem->focus == core::NoteField::Subject) focus = subject_;
    if (problem->focus == core::NoteField::Email) focus = email_;
    if (focus != nullptr) ::SetFocus(focus);
    return;
  }
  // entry_ is set only here, so a cancelled form leaves it nullopt.
  entry_ = std::move(entry);
  Finish(true);
}

// --- The message reader ---

Win32MessageReader::Win32MessageReader(HWND owner, const core::TMessageList& messages)
    : Win32Form(owner, L"Messages", kReaderWidth, kReaderHeight),
      messages_(messages),
      reader_(messages.Count()) {
  list_ = Add(L"LISTBOX", L"", LBS_NOTIFY | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 12, 12, 150,
              kReaderHeight - 24, kListId);
  // Row i of the list is message i, which lets a list index be passed straight to the reader.
  for (std::size_t i = 0; i < messages_.Count(); ++i) {
    ::SendMessageW(list_, LB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(platform::win32::Widen(core::MessageEntryCaption(i)).c_str()));
  }
  int x = 172;
  const auto tool = [&](const wchar_t* caption, int id) {
    AddButton(caption, x, 12, 72, 26, id);
    x += 78;
  };
  tool(L"&First", kFirstId);
  tool(L"&Previous", kPreviousId);
  tool(L"&Next", kNextId);
  tool(L"&Last", kLastId);
  AddButton(L"&Close", kReaderWidth - 84, 12, 72, 26, kCloseId);
  text_ = AddEdit(L"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, 172, 46, kReaderWidth - 184,
                  kReaderHeight - 58, kTextId);
  firstFocus_ = list_;
  // Shows whatever the reader starts on; with no messages, nothing is selected or shown.
  Show();
}

void Win32MessageReader::OnCommand(int id, int code) {
  switch (id) {
    case kListId:
      if (code == LBN_SELCHANGE) {
        const LRESULT row = ::SendMessageW(list_, LB_GETCURSEL, 0, 0);
        // A failed lookup still calls Show, which puts the list selection back on the reader's
        // current message.
        if (row != LB_ERR) reader_.Select(static_cast<std::size_t>(row));
        Show();
      }
      return;
    case kFirstId:
      reader_.First();
      break;
    case kPreviousId:
      reader_.Previous();
      break;
    case kNextId:
      reader_.Next();
      break;
    case kLastId:
      reader_.Last();
      break;
    // Close finishes as accepted, while Escape and the close box use the default OnEscape and
    // cancel.
    case kCloseId:
      Finish(true);
      return;
    default:
      return;
  }
  Show();
}

void Win32MessageReader::Show() {
  const auto current = reader_.Current();
  // An empty list has no current message, so the text box stays empty.
  if (!current) return;
  ::SendMessageW(list_, LB_SETCURSEL, static_cast<WPARAM>(*current), 0);
  const core::TMessageData& shown = messages_.At(*current).Data();
  const std::string when =
      core::FormatShortDate(shown.TimeStamp) + " " + core::FormatLongTime(shown.TimeStamp);
  SetText(text_, core::MessageReaderText(shown, when));
}

}  // namespace brivak::win32ui
