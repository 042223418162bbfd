// Small pieces of HTTP the console needs: cookies, form bodies, the Host check against DNS
// rebinding and JSON text. Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brivak::manager {

// The value of cookie `name` in a "Cookie" header value ("a=1; b=2"); nullopt when absent.
std::optional<std::string> CookieValue(std::string_view cookieHeader, std::string_view name);

// The value of field `name` in an "application/x-www-form-urlencoded" text ("+" is a blank,
// "%xx" a byte); nullopt when absent. FormValues gives every value of that name, in order.
std::optional<std::string> FormValue(std::string_view form, std::string_view name);
std::vector<std::string> FormValues(std::string_view form, std::string_view name);

// The host part of a Host header value, lower-case, without the port ("[::1]:888" -> "[::1]").
std::string HostName(std::string_view hostHeader);

// True when the Host header names one of `allowed` (compared as HostName does; an empty entry
// never matches). A rebinding page reaches this server under a name of its own and is refused.
bool HostAllowed(std::string_view hostHeader, const std::vector<std::string>& allowed);

// `text` as a JSON string, quotes included (control characters as \u00XX).
std::string JsonString(std::string_view text);

}  // namespace brivak::manager
