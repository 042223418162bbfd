#include "platform/win32/Win32Terminal.h"

#include <memory>
#include <mutex>

#include "platform/win32/WinText.h"

namespace brivak::platform {

namespace {

constexpr std::size_t kMaxLineBytes = 65536;
constexpr std::size_t kMaxAnswerBytes = 4096;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

std::string StripCarriageReturn(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Shows the line break of a hidden answer on the console (what ECHONL does on a Linux terminal).
void EchoLineBreak() {
  for (const DWORD which : {STD_ERROR_HANDLE, STD_OUTPUT_HANDLE}) {
    const HANDLE out = ::GetStdHandle(which);
    DWORD written = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && IsConsole(out) &&
        ::WriteConsoleW(out, L"\r\n", 2, &written, nullptr)) {
      return;
    }
  }
}

// Up to a line's worth of console input as UTF-8: in line mode ReadConsoleW returns when Enter is
// pressed. nullopt at the end of input (a failed read, nothing read, or Ctrl+Z).
std::optional<std::string> ReadConsoleChunk(HANDLE input) {
  wchar_t buffer[1024];
  DWORD read = 0;
  if (!::ReadConsoleW(input, buffer, static_cast<DWORD>(std::size(buffer)), &read, nullptr) || read == 0) {
    return std::nullopt;
  }
  if (buffer[0] == L'\x1a') return std::nullopt;
  return win32::Narrow(std::wstring_view(buffer, read));
}

// What the watch's thread, its destructor and the control handler share. The callbacks are called
// with `mutex` held and only while `open`.
struct WatchState {
  HANDLE input = nullptr;
  bool console = false;
  std::mutex mutex;
  bool open = true;
  std::function<void(std::string)> onLine;
  std::function<void()> onStop;
  win32::UniqueHandle released{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // set when destroyed

  void Line(std::string line) {
    std::lock_guard lock(mutex);
    if (open) onLine(StripCarriageReturn(std::move(line)));
  }
  void Stop() {
    std::lock_guard lock(mutex);
    if (open) onStop();
  }
  bool Open() {
    std::lock_guard lock(mutex);
    return open;
  }
};

// The running watch, for the control handler (which the system calls on a thread of its own).
std::mutex gActiveMutex;
std::shared_ptr<WatchState> gActive;

DWORD WINAPI ReadInput(void* parameter) {
  // The thread's own reference: the state outlives a watch that gave up waiting for it.
  const std::unique_ptr<std::shared_ptr<WatchState>> owned(
      static_cast<std::shared_ptr<WatchState>*>(parameter));
  WatchState& state = **owned;
  std::string pending;
  for (;;) {
    std::string chunk;
    if (state.console) {
      std::optional<std::string> read = ReadConsoleChunk(state.input);
      if (!read) return 0;
      chunk = std::move(*read);
    } else {
      char buffer[4096];
      DWORD read = 0;
      if (!::ReadFile(state.input, buffer, sizeof buffer, &read, nullptr) || read == 0) return 0;
      chunk.assign(buffer, read);
    }
    if (!state.Open()) return 0;
    pending += chunk;
    for (std::size_t eol; (eol = pending.find('\n')) != std::string::npos;) {
      std::string line = pending.substr(0, eol);
      pending.erase(0, eol + 1);
      state.Line(std::move(line));
    }
    if (pending.size() > kMaxLineBytes) pending.clear();
  }
}

class Win32TerminalWatch : public TerminalWatch {
 public:
  Win32TerminalWatch(HANDLE input, std::function<void(std::string)> onLine, std::function<void()> onStop)
      : state_(std::make_shared<WatchState>()) {
    state_->input = input;
    state_->console = IsConsole(input);
    state_->onLine = std::move(onLine);
    state_->onStop = std::move(onStop);
    {
      std::lock_guard lock(gActiveMutex);
      gActive = state_;
    }
    ::SetConsoleCtrlHandler(Win32Terminal::OnConsoleControl, TRUE);
    if (input != nullptr && input != INVALID_HANDLE_VALUE) {
      auto* reference = new std::shared_ptr<WatchState>(state_);
      thread_.Reset(::CreateThread(nullptr, 0, ReadInput, reference, 0, nullptr));
      if (!thread_.Valid()) delete reference;
    }
  }

  ~Win32TerminalWatch() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->open = false;
    }
    ::SetConsoleCtrlHandler(Win32Terminal::OnConsoleControl, FALSE);
    {
      std::lock_guard lock(gActiveMutex);
      if (gActive == state_) gActive.reset();
    }
    if (thread_.Valid()) StopReader();
    ::SetEvent(state_->released.Get());
  }

 private:
  // Wakes the reading thread and waits for its end (bounded).
  void StopReader() {
    if (::WaitForSingleObject(thread_.Get(), 0) == WAIT_OBJECT_0) return;
    if (state_->console) {
      INPUT_RECORD enter[2] = {};
      for (int i = 0; i < 2; ++i) {
        enter[i].EventType = KEY_EVENT;
        enter[i].Event.KeyEvent.bKeyDown = i == 0;
        enter[i].Event.KeyEvent.wRepeatCount = 1;
        enter[i].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        enter[i].Event.KeyEvent.uChar.UnicodeChar = L'\r';
      }
      DWORD written = 0;
      ::WriteConsoleInputW(state_->input, enter, 2, &written);
    }
    // The read may not have begun when the cancel comes: it is repeated until the thread ends.
    for (int attempt = 0; attempt < 30; ++attempt) {
      if (!state_->console) ::CancelSynchronousIo(thread_.Get());
      if (::WaitForSingleObject(thread_.Get(), 100) == WAIT_OBJECT_0) return;
    }
  }

  std::shared_ptr<WatchState> state_;
  win32::UniqueHandle thread_;
};

}  // namespace

Win32Terminal::Win32Terminal(HANDLE input)
    : input_(input != nullptr ? input : ::GetStdHandle(STD_INPUT_HANDLE)) {}

BOOL WINAPI Win32Terminal::OnConsoleControl(DWORD type) {
  std::shared_ptr<WatchState> state;
  {
    std::lock_guard lock(gActiveMutex);
    state = gActive;
  }
  if (!state) return FALSE;
  state->Stop();
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    // Windows ends the process when this returns (or after 5 s): give the program the time to stop.
    ::WaitForSingleObject(state->released.Get(), 4000);
  }
  return TRUE;
}

std::optional<std::string> Win32Terminal::ReadLine(bool hidden) {
  if (IsConsole(input_)) {
    DWORD saved = 0;
    ::GetConsoleMode(input_, &saved);
    const bool quiet =
        hidden && ::SetConsoleMode(input_, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0;
    std::optional<std::string> line;
    for (;;) {
      std::optional<std::string> chunk = ReadConsoleChunk(input_);
      if (!chunk) break;
      if (!line) line.emplace();
      const std::size_t eol = chunk->find('\n');
      line->append(*chunk, 0, eol);
      if (eol != std::string::npos) break;
    }
    if (quiet) {
      ::SetConsoleMode(input_, saved);
      EchoLineBreak();
    }
    if (line && line->size() > kMaxAnswerBytes) line->resize(kMaxAnswerBytes);
    return line ? std::optional<std::string>(StripCarriageReturn(std::move(*line))) : std::nullopt;
  }
  // A pipe or a file: byte by byte, so that nothing after the line is consumed.
  std::string line;
  bool any = false;
  for (;;) {
    char c = 0;
    DWORD read = 0;
    if (!::ReadFile(input_, &c, 1, &read, nullptr) || read == 0) {
      return any ? std::optional<std::string>(StripCarriageReturn(std::move(line))) : std::nullopt;
    }
    any = true;
    if (c == '\n') return StripCarriageReturn(std::move(line));
    if (line.size() < kMaxAnswerBytes) line.push_back(c);
  }
}

std::unique_ptr<TerminalWatch> Win32Terminal::Watch(std::function<void(std::string)> onLine,
                                                    std::function<void()> onStop) {
  return std::make_unique<Win32TerminalWatch>(input_, std::move(onLine), std::move(onStop));
}

}  // namespace brivak::platform
