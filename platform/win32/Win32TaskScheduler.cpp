/*
 * Registers and removes tasks in the Task Scheduler's root folder through ITaskService. Each call
 * goes through WithRootFolder, which sets up COM for the call, creates and connects the service,
 * opens the folder "\" and runs the given work on it. Results are strings: empty on success,
 * otherwise a text naming the failed step and its HRESULT. Com and Bstr release their interface or
 * string when they go out of scope.
 */
#include "platform/win32/Win32TaskScheduler.h"

#include <windows.h>
#include <oleauto.h>
#include <taskschd.h>
#define SECURITY_WIN32
#include <secext.h>

#include <functional>
#include <sstream>

#include "platform/win32/WinText.h"

namespace brivak::platform {

namespace {

// Gives "<what> failed: 0x<hr in hex> <system message>".
std::string HresultText(const char* what, HRESULT hr) {
  std::ostringstream text;
  text << what << " failed: 0x" << std::hex << static_cast<unsigned long>(hr) << " "
       << win32::ErrorText(static_cast<DWORD>(hr));
  return text.str();
}

// Releases a COM interface on destruction.
template <typename T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p != nullptr) p->Release();
  }
};

// A BSTR freed on destruction.
struct Bstr {
  explicit Bstr(const std::string& text) : value(::SysAllocString(win32::Widen(text).c_str())) {}
  ~Bstr() { ::SysFreeString(value); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR value;
};

// Runs `work` with the root folder of a connected task service. Returns its reason of failure.
std::string WithRootFolder(const std::function<std::string(ITaskFolder*)>& work) {
  const HRESULT init = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // CoUninitialize must balance only a successful CoInitializeEx (S_OK or S_FALSE). After
  // RPC_E_CHANGED_MODE, COM is left as the thread had it.
  const bool uninit = SUCCEEDED(init);  // RPC_E_CHANGED_MODE: the thread has COM already
  std::string result;
  {
    Com<ITaskService> service;
    Com<ITaskFolder> root;
    VARIANT empty;
    ::VariantInit(&empty);
    Bstr rootPath("\\");
    HRESULT hr = ::CoCreateInstance(CLSID_TaskScheduler, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskService,
                                    reinterpret_cast<void**>(&service.p));
    if (FAILED(hr)) {
      result = HresultText("creating the task service", hr);
    } else if (FAILED(hr = service.p->Connect(empty, empty, empty, empty))) {
      result = HresultText("connecting to the task service", hr);
    } else if (FAILED(hr = service.p->GetFolder(rootPath.value, &root.p))) {
      result = HresultText("opening the task folder", hr);
    } else {
      result = work(root.p);
    }
  }
  if (uninit) ::CoUninitialize();
  return result;
}

}  // namespace

std::string Win32TaskScheduler::Register(const std::string& name, const std::string& xml) {
  return WithRootFolder([&](ITaskFolder* root) -> std::string {
    Bstr taskName(name);
    Bstr definition(xml);
    VARIANT empty;
    ::VariantInit(&empty);
    VARIANT sddl;
    ::VariantInit(&sddl);
    Com<IRegisteredTask> task;
    // TASK_CREATE_OR_UPDATE replaces a task of the same name. With TASK_LOGON_INTERACTIVE_TOKEN,
    // no password is needed, and the task runs only while the user is logged on.
    const HRESULT hr = root->RegisterTask(taskName.value, definition.value, TASK_CREATE_OR_UPDATE, empty,
                                          empty, TASK_LOGON_INTERACTIVE_TOKEN, sddl, &task.p);
    return FAILED(hr) ? HresultText("registering the task", hr) : std::string();
  });
}

std::string Win32TaskScheduler::Remove(const std::string& name) {
  return WithRootFolder([&](ITaskFolder* root) -> std::string {
    Bstr taskName(name);
    const HRESULT hr = root->DeleteTask(taskName.value, 0);
    // A task that does not exist counts as removed, so Remove can be repeated.
    if (SUCCEEDED(hr) || hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) return {};
    return HresultText("removing the task", hr);
  });
}

std::string Win32TaskScheduler::CurrentAccount() {
  wchar_t buffer[512] = {};
  ULONG size = 512;
  if (::GetUserNameExW(NameSamCompatible, buffer, &size) && size > 0)
    return win32::Narrow(std::wstring_view(buffer, size));
  wchar_t computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD computerSize = MAX_COMPUTERNAME_LENGTH + 1;
  wchar_t user[257] = {};
  DWORD userSize = 257;
  ::GetComputerNameW(computer, &computerSize);
  ::GetUserNameW(user, &userSize);
  return win32::Narrow(computer) + "\\" + win32::Narrow(user);
}

}  // namespace brivak::platform
