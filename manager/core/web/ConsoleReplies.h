// The console's replies, shared by the files that answer its requests: every reply carries the
// console's headers (no caching, no framing, the content security policy).
#pragma once

#include <string>
#include <string_view>

#include "manager/core/web/WebInterface.h"

namespace brivak::manager {

WebResponse ConsoleReply(int status, std::string_view contentType, std::string body);
// 303 to `location`.
WebResponse ConsoleRedirect(std::string_view location);

}  // namespace brivak::manager
