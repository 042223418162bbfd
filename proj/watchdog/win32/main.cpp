// brivak3-watchdog.exe: keeps a lock closed when brivak3.exe dies while locked (WatchdogState.h has
// the protocol and the rules). brivak3.exe starts it when none answers on the session's pipe
// (platform/win32/Win32LockWatchdog.h) and connects; every later start of brivak3.exe (after a crash
// or a hand-over) connects to the same pipe. Only brivak3.exe is served: the pipe's client process
// must run the program named after "--". Win32 only, no toolkit: it must stay up when brivak3.exe
// is not. One thread: the pipes' overlapped reads and the window messages (the hooks run there) are
// waited for together.
//
//   brivak3-watchdog.exe -- BRIVAK3.EXE [ARGUMENTS...]
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/Win32LockWatchdog.h"
#include "platform/win32/Win32Processes.h"
#include "platform/win32/WinText.h"
#include "proj/core/hardening/WatchdogState.h"
#include "proj/watchdog/win32/WatchdogScreens.h"

namespace {

using brivak::core::WatchdogAction;
using brivak::core::WatchdogState;
using brivak::platform::win32::Narrow;
using brivak::platform::win32::UniqueHandle;
using brivak::platform::win32::Widen;
using brivak::watchdog::WatchdogScreens;

constexpr std::size_t kMaxLine = 256;
constexpr DWORD kBufferSize = 512;
// A watchdog that no brivak3.exe connects to within this time has nothing to keep.
constexpr std::int64_t kFirstClientWaitMs = 30000;

std::int64_t NowMs() {
  return static_cast<std::int64_t>(::GetTickCount64());
}

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

// One instance of the pipe: waiting for a client, then that client's connection.
struct Pipe {
  UniqueHandle handle;
  UniqueHandle event{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
  OVERLAPPED overlapped{};
  char chunk[kBufferSize] = {};
  bool pending = false;
  std::string buffer;
};

std::unique_ptr<Pipe> NewInstance(const std::wstring& name, bool first) {
  auto pipe = std::make_unique<Pipe>();
  const DWORD mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  pipe->handle = UniqueHandle(
      ::CreateNamedPipeW(name.c_str(), mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_REJECT_REMOTE_CLIENTS,
                         PIPE_UNLIMITED_INSTANCES, kBufferSize, kBufferSize, 0, nullptr));
  if (!pipe->handle.Valid()) return nullptr;
  return pipe;
}

// Starts waiting for a client; true when one is connected already.
bool Listen(Pipe& pipe) {
  pipe.overlapped = {};
  pipe.overlapped.hEvent = pipe.event.Get();
  ::ResetEvent(pipe.event.Get());
  if (::ConnectNamedPipe(pipe.handle.Get(), &pipe.overlapped)) return true;
  const DWORD error = ::GetLastError();
  if (error == ERROR_PIPE_CONNECTED) return true;
  pipe.pending = error == ERROR_IO_PENDING;
  return false;
}

// Starts the next read; false when the connection has ended.
bool Read(Pipe& pipe) {
  pipe.overlapped = {};
  pipe.overlapped.hEvent = pipe.event.Get();
  ::ResetEvent(pipe.event.Get());
  if (::ReadFile(pipe.handle.Get(), pipe.chunk, kBufferSize, nullptr, &pipe.overlapped) ||
      ::GetLastError() == ERROR_IO_PENDING) {
    pipe.pending = true;  // a read done at once signals the event too
    return true;
  }
  return false;
}

void Write(Pipe& pipe, const std::string& line) {
  OVERLAPPED overlapped{};
  UniqueHandle done(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  overlapped.hEvent = done.Get();
  DWORD written = 0;
  if (::WriteFile(pipe.handle.Get(), line.data(), static_cast<DWORD>(line.size()), nullptr, &overlapped) ||
      ::GetLastError() == ERROR_IO_PENDING) {
    // The answer fits the pipe's buffer; a client that reads nothing does not hold us for long.
    if (::WaitForSingleObject(done.Get(), 1000) != WAIT_OBJECT_0)
      ::CancelIoEx(pipe.handle.Get(), &overlapped);
    ::GetOverlappedResult(pipe.handle.Get(), &overlapped, &written, TRUE);
  }
}

// The full path of a program, for comparison (upper case: Windows file names ignore case).
std::wstring Canonical(const std::wstring& path) {
  wchar_t full[MAX_PATH * 2];
  const DWORD n = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  std::wstring result = n > 0 && n < MAX_PATH * 2 ? std::wstring(full, n) : path;
  ::CharUpperBuffW(result.data(), static_cast<DWORD>(result.size()));
  return result;
}

// True when the pipe's client process runs `program`.
bool PeerIsLocker(const Pipe& pipe, const std::wstring& program) {
  ULONG pid = 0;
  if (program.empty() || !::GetNamedPipeClientProcessId(pipe.handle.Get(), &pid) || pid == 0) return false;
  UniqueHandle process(::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.Valid()) return false;
  wchar_t image[MAX_PATH * 2];
  DWORD size = MAX_PATH * 2;
  if (!::QueryFullProcessImageNameW(process.Get(), 0, image, &size)) return false;
  return Canonical(std::wstring(image, size)) == Canonical(program);
}

// brivak3.exe again, sharing nothing of ours but the standard output and error.
bool StartLocker(const std::vector<std::string>& argv) {
  UniqueHandle process(brivak::platform::StartSharingOutput(argv));
  return process.Valid();
}

std::vector<std::string> LockerArguments() {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> locker;
  bool after = false;
  for (int i = 1; i < count; ++i) {
    if (after) {
      locker.push_back(Narrow(wide[i]));
    } else if (std::wstring(wide[i]) == L"--") {
      after = true;
    }
  }
  ::LocalFree(wide);
  return locker;
}

}  // namespace

int main() {
  const std::vector<std::string> locker = LockerArguments();
  const std::wstring lockerProgram = locker.empty() ? std::wstring() : Widen(locker.front());
  const std::wstring name = brivak::platform::WatchdogPipeName();
  // The first instance of the pipe is ours, or another watchdog serves this session already.
  std::unique_ptr<Pipe> listener = NewInstance(name, true);
  if (!listener) {
    Say("brivak3-watchdog: another watchdog serves this session");
    return 0;
  }
  WatchdogScreens screens;
  if (!screens.HooksReady()) Say("brivak3-watchdog: the input hooks could not be installed");

  WatchdogState state;
  std::map<int, std::unique_ptr<Pipe>> clients;
  int nextId = 1;
  bool everConnected = false;
  const std::int64_t started = NowMs();
  Say("brivak3-watchdog: running");

  auto perform = [&](const std::vector<WatchdogAction>& actions) {
    for (const WatchdogAction& action : actions) {
      switch (action.kind) {
        case WatchdogAction::Kind::MapCovers:
          screens.Map();
          break;
        case WatchdogAction::Kind::RaiseCovers:
          screens.Raise();
          break;
        case WatchdogAction::Kind::UnmapCovers:
          screens.Unmap();
          break;
        case WatchdogAction::Kind::TakeGrabs:
          screens.HoldInput();
          break;
        case WatchdogAction::Kind::ReleaseGrabs:
          screens.ReleaseInput();
          break;
        case WatchdogAction::Kind::Reply:
          if (auto it = clients.find(action.client); it != clients.end())
            Write(*it->second, action.text + "\n");
          break;
        case WatchdogAction::Kind::StartLocker:
          if (!StartLocker(locker)) Say("brivak3-watchdog: cannot start brivak3");
          break;
        case WatchdogAction::Kind::Log:
          Say(action.text);
          break;
        case WatchdogAction::Kind::Exit:
          std::exit(0);
      }
    }
  };

  bool listenerConnected = Listen(*listener);
  for (;;) {
    if (listenerConnected) {
      // A client: served when it is brivak3.exe, and a new instance waits for the next one.
      std::unique_ptr<Pipe> next = NewInstance(name, false);
      if (PeerIsLocker(*listener, lockerProgram)) {
        Write(*listener, "welcome\n");
        const int id = nextId++;
        everConnected = true;
        state.OnConnected(id);
        if (Read(*listener)) {
          clients[id] = std::move(listener);
        } else {
          perform(state.OnGone(id, NowMs()));
        }
      } else {
        Say(brivak::core::watchdog_text::kNotLocker);
      }
      listener = std::move(next);
      if (!listener) {
        Say("brivak3-watchdog: cannot open the pipe again");
        listener = NewInstance(name, false);
      }
      listenerConnected = listener && Listen(*listener);
      continue;
    }

    std::vector<HANDLE> events;
    std::vector<int> owners;  // 0: the listener
    if (listener && listener->pending) {
      events.push_back(listener->event.Get());
      owners.push_back(0);
    }
    for (const auto& [id, pipe] : clients) {
      events.push_back(pipe->event.Get());
      owners.push_back(id);
    }
    DWORD timeout = INFINITE;
    if (const auto deadline = state.NextDeadline()) {
      timeout = static_cast<DWORD>(std::max<std::int64_t>(0, *deadline - NowMs()));
    }
    if (!everConnected) {
      const std::int64_t left = std::max<std::int64_t>(0, started + kFirstClientWaitMs - NowMs());
      if (left == 0) {
        Say(brivak::core::watchdog_text::kEnding);
        return 0;
      }
      timeout = std::min<DWORD>(timeout, static_cast<DWORD>(left));
    }
    const DWORD woke = ::MsgWaitForMultipleObjectsEx(static_cast<DWORD>(events.size()), events.data(),
                                                     timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
    if (screens.TakeWindowAbove()) perform(state.OnWindowAbove());
    perform(state.OnTick(NowMs()));
    if (woke >= WAIT_OBJECT_0 + events.size()) continue;

    const int owner = owners[woke - WAIT_OBJECT_0];
    if (owner == 0) {
      DWORD ignored = 0;
      listener->pending = false;
      listenerConnected =
          ::GetOverlappedResult(listener->handle.Get(), &listener->overlapped, &ignored, FALSE);
      if (!listenerConnected) {
        ::DisconnectNamedPipe(listener->handle.Get());
        listenerConnected = Listen(*listener);
      }
      continue;
    }
    Pipe& pipe = *clients[owner];
    DWORD got = 0;
    pipe.pending = false;
    const bool ok = ::GetOverlappedResult(pipe.handle.Get(), &pipe.overlapped, &got, FALSE) && got > 0;
    if (ok) {
      pipe.buffer.append(pipe.chunk, got);
      for (std::size_t end; (end = pipe.buffer.find('\n')) != std::string::npos;) {
        const std::string line = pipe.buffer.substr(0, end);
        pipe.buffer.erase(0, end + 1);
        perform(state.OnLine(owner, line, NowMs()));
      }
      if (pipe.buffer.size() > kMaxLine) pipe.buffer.clear();  // no line is that long
    }
    if (!ok || !Read(pipe)) {
      // The connection ended: the locker is gone (normally, or killed).
      clients.erase(owner);
      perform(state.OnGone(owner, NowMs()));
    }
  }
}
