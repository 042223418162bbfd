// The user-list and log part of the manager's controller: a locker's user list ("getuserlist"),
// the manager's own list (userlist.dat), a locker's month summary and day logs ("listlogs",
// "getlog") and its layout list ("listlayouts"). It keeps no state: every request goes through the
// command part, every answer reaches its caller through the runtime's outbox.
//
// Threads: any thread but the io thread. `done` runs on the observer's thread, never after Stop.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/IniFile.h"
#include "common/UserList.h"
#include "manager/app/service/ManagerServiceTypes.h"
#include "manager/app/service/ServiceCommands.h"
#include "manager/app/service/ServiceRuntime.h"
#include "manager/app/service/ServiceSettings.h"
#include "manager/core/commands/FetchResult.h"
#include "manager/core/commands/RemoteLogs.h"
#include "manager/core/commands/RemoteUserList.h"

namespace brivak::manager::app {

class ServiceUserListsAndLogs {
 public:
  ServiceUserListsAndLogs(ServiceRuntime& runtime, ServiceSettings& settings, ServiceCommands& commands,
                          const ManagerServiceOptions& options, const UserList& users)
      : runtime_(runtime), settings_(settings), commands_(commands), options_(options), users_(users) {}

  void GetUserList(const std::string& address, std::function<void(FetchResult<IniDocument>)> done);
  // Refused when `list` has no Admin, so the manager never loses its last way in.
  EditOutcome PutUserList(const IniDocument& list);
  void GetLogList(const std::string& address, const CalendarDate& date,
                  std::function<void(FetchResult<std::vector<int>>)> done);
  void GetLog(const std::string& address, const CalendarDate& date,
              std::function<void(FetchResult<std::string>)> done);
  void GetLayoutList(const std::string& address,
                     std::function<void(FetchResult<std::vector<std::string>>)> done);

 private:
  ServiceRuntime& runtime_;
  ServiceSettings& settings_;
  ServiceCommands& commands_;
  const ManagerServiceOptions& options_;
  const UserList& users_;
};

}  // namespace brivak::manager::app
