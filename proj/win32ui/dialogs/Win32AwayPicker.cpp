#include "proj/win32ui/dialogs/Win32AwayPicker.h"

#include "platform/win32/WinText.h"

namespace brivak::win32ui {

namespace {
enum : int { kPresetsId = 501, kTextId, kOkId, kUseDefaultId };
constexpr UINT_PTR kCountdownTimer = 1;
constexpr int kWidth = 420, kHeight = 260;
}  // namespace

Win32AwayPicker::Win32AwayPicker(HWND owner, const core::AwayPickerRequest& request)
    : Win32Form(owner, L"Away Message", kWidth, kHeight),
      request_(request),
      countdown_(request.seconds, request.countdown),
      chosen_(request.defaultMessage) {
  Add(L"STATIC", L"Choose default, preset, or enter your own away message", SS_LEFT, 12, 12, kWidth - 24, 20);
  presets_ =
      Add(L"COMBOBOX", L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 12, 36, kWidth - 24, 200, kPresetsId);
  for (const core::AwayPreset& preset : request_.presets) {
    ::SendMessageW(presets_, CB_ADDSTRING, 0,
                   reinterpret_cast<LPARAM>(platform::win32::Widen(preset.name).c_str()));
  }
  text_ = AddEdit(L"", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, 12, 66, kWidth - 24, 120,
                  kTextId);
  SetText(text_, request_.current);  // before the countdown: this change is no interaction
  useDefault_ = AddButton(L"Use My Default &Message", 12, 196, 170, 26, kUseDefaultId);
  AddButton(L"&OK", kWidth - 92, 196, 80, 26, kOkId, true);
  status_ = Add(L"STATIC", L"", SS_LEFT | SS_SUNKEN, 0, kHeight - 22, kWidth, 22);
  firstFocus_ = text_;

  const core::AwayCountdown::Step first = countdown_.Start();
  SetText(status_, first.status);
  expiredAtStart_ = first.expired;  // a count of 0: closes with the default as soon as it runs
  if (!expiredAtStart_ && countdown_.Running()) StartTimer(kCountdownTimer, 1000);
  started_ = true;
}

void Win32AwayPicker::OnShown() {
  if (expiredAtStart_) {
    UseDefault();
    return;
  }
  // The caret after the text's last character.
  ::SendMessageW(text_, EM_SETSEL, static_cast<WPARAM>(-1), -1);
  ::SendMessageW(text_, EM_SETSEL, static_cast<WPARAM>(::GetWindowTextLengthW(text_)),
                 ::GetWindowTextLengthW(text_));
  // The pointer goes onto "Use My Default Message", so a click there is the quick way out.
  RECT button;
  ::GetWindowRect(useDefault_, &button);
  ::SetCursorPos(button.left + 10, button.top + 14);
}

void Win32AwayPicker::OnTimer(UINT_PTR id) {
  if (id == kCountdownTimer) Step(countdown_.Tick());
}

void Win32AwayPicker::Step(const core::AwayCountdown::Step& step) {
  SetText(status_, step.status);
  if (step.expired) UseDefault();
}

void Win32AwayPicker::StopCountdown() {
  StopTimer(kCountdownTimer);
  countdown_.Stop();
  SetText(status_, countdown_.Status());
}

bool Win32AwayPicker::OnInput(const MSG& msg) {
  // A click into the preset box or the text box stops the countdown for good; the click goes on.
  const bool click = msg.message == WM_LBUTTONDOWN || msg.message == WM_LBUTTONDBLCLK;
  if (click && (msg.hwnd == text_ || msg.hwnd == presets_ || ::IsChild(presets_, msg.hwnd))) StopCountdown();
  return false;
}

void Win32AwayPicker::OnCommand(int id, int code) {
  switch (id) {
    case kPresetsId:
      if (code == CBN_DROPDOWN) StopCountdown();
      if (code == CBN_SELCHANGE) {
        StopCountdown();
        const LRESULT index = ::SendMessageW(presets_, CB_GETCURSEL, 0, 0);
        if (index != CB_ERR) {
          SetText(text_, core::PresetText(request_.presets,
                                          request_.presets.at(static_cast<std::size_t>(index)).name));
        }
      }
      return;
    case kTextId:
      if (code == EN_CHANGE && started_) StopCountdown();
      return;
    case kOkId:
    case IDOK:
      StopTimer(kCountdownTimer);
      chosen_ = TextOf(text_);  // may be empty: no default is put in its place
      Finish(true);
      return;
    case kUseDefaultId:
      UseDefault();
      return;
    default:
      return;
  }
}

void Win32AwayPicker::UseDefault() {
  StopTimer(kCountdownTimer);
  chosen_ = request_.defaultMessage;
  Finish(true);
}

}  // namespace brivak::win32ui
