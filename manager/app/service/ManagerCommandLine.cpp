/*
 * Turns the program's argument list into a ManagerCommandLine record and supplies the usage text.
 * ParseManagerCommandLine walks the arguments from left to right and strips one or two leading
 * dashes. Each argument then either sets a flag or takes the next argument as its option's value.
 * The first problem fills `error` and ends the walk, so no later argument is read. An option given
 * twice keeps its last value, except -set, which collects every pair in order. ManagerHelpText is
 * fixed text that the parser does not read.
 */
#include "manager/app/service/ManagerCommandLine.h"

#include <charconv>

namespace brivak::manager::app {

namespace {

// "--name" and "-name" both read as "name"; anything else as "".
std::string FlagName(const std::string& arg) {
  // The two-dash test comes first because "--x" also starts with "-"; the other way round,
  // "--headless" would read as "-headless" and be reported as an unknown argument.
  if (arg.rfind("--", 0) == 0) return arg.substr(2);
  if (arg.rfind("-", 0) == 0) return arg.substr(1);
  // An argument without a dash, and a lone "-" or "--", gives "", which matches no option and so
  // ends the parse with "Unknown argument".
  return {};
}

}  // namespace

ManagerCommandLine ParseManagerCommandLine(const std::vector<std::string>& args) {
  ManagerCommandLine line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string name = FlagName(args[i]);
    // Takes the next argument as the value and moves `i` past it, so the loop's own ++i does not
    // read the value again as a flag. The value is taken even if it starts with a dash: "-login
    // -headless" reads "-headless" as the file. At the end of the list it names the flag as typed
    // ("--login needs a value.") and leaves the field unset.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        line.error = args[i] + " needs a value.";
        return std::nullopt;
      }
      return args[++i];
    };
    if (name == "help" || name == "h" || name == "?") {
      line.help = true;
    } else if (name == "headless") {
      line.headless = true;
    } else if (name == "nodiscover") {
      line.noInitialDiscovery = true;
    } else if (name == "login") {
      if (auto v = value()) line.loginFile = *v;
    } else if (name == "userlist") {
      if (auto v = value()) line.userList = *v;
    } else if (name == "statusfile") {
      if (auto v = value()) line.statusFile = *v;
    } else if (name == "logfile") {
      if (auto v = value()) line.logFile = *v;
    } else if (name == "exportkeys") {
      if (auto v = value()) line.exportKeys = *v;
    } else if (name == "signdeploy") {
      if (auto v = value()) line.signDeploy = *v;
    } else if (name == "localip") {
      if (auto v = value()) line.localIP = *v;
    } else if (name == "eventport") {
      if (auto v = value()) {
        unsigned port = 0;
        // from_chars refuses an empty string, a sign and leading spaces, and the end check refuses
        // trailing text ("80x"). Numbers that fit `unsigned` but exceed 65535 are refused
        // separately. "8778" gives 8778, "70000" is an error, and "0" is accepted.
        const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
        if (ec != std::errc() || end != v->data() + v->size() || port > 65535) {
          line.error = "-eventport needs a port number from 0 to 65535.";
        } else {
          line.eventPort = static_cast<std::uint16_t>(port);
        }
      }
    } else if (name == "set") {
      if (auto v = value()) {
        const std::size_t eq = v->find('=');
        // The split is at the first '=': "a=b=c" gives key "a" and value "b=c", and "key=" gives
        // an empty value. Only a missing '=' or an empty key ("=x") is refused.
        if (eq == std::string::npos || eq == 0) {
          line.error = "-set needs key=value.";
        } else {
          line.settings.emplace_back(v->substr(0, eq), v->substr(eq + 1));
        }
      }
    } else {
      line.error = "Unknown argument: " + args[i];
    }
    // The walk stops at the first error, so the returned record holds only what was read before
    // it.
    if (!line.error.empty()) break;
  }
  return line;
}

std::string ManagerHelpText() {
  return "Usage: brivakmanager [options]\n"
         "  -headless            run without a window: log lines on stdout, commands on stdin\n"
         "  -login <file>        read \"user\\npassword\" from a file only its owner may read\n"
         "                       (without it the window shows its login dialog, and -headless\n"
         "                       asks on the terminal)\n"
         "  -set key=value       override a setting for this run (startip, endip, scantimeout,\n"
         "                       udptimeout, httptimeout, refreshtime, webserverport, autorefresh,\n"
         "                       hideupdate, enablewebserver, broadcastip, wolip, wolport)\n"
         "  -userlist <file>     the manager's user list (default: userlist.dat beside the program)\n"
         "  -statusfile <file>   headless: rewrite this file with the computer list on every change\n"
         "                       (one line per computer: name, address, status, user; tab-separated;\n"
         "                       the window adds the state its list shows)\n"
         "  -logfile <file>      window: append every line of the log panel to this file as well\n"
         "                       (the panel empties itself when full; the file keeps everything)\n"
         "  -eventport <n>       port of the event listener (default 8778; 0: any free port)\n"
         "  -localip <address>   this computer's address as sent in discoveries\n"
         "  -nodiscover          no discovery at start (the refresh timer still runs)\n"
         "  -exportkeys <file>   write the manager's public key and its pins to <file> (name it\n"
         "                       managerkeys.pem in the locker's data folder, or in a deployment\n"
         "                       folder), then end; the key pair is made at the first need\n"
         "  -signdeploy <folder> list every file of a deployment folder with its SHA-256 in\n"
         "                       manifest.sha256 and sign it with the manager's key, then end\n"
         "  -help                this text\n"
         "The program ends on SIGTERM, SIGINT or \"quit\"; the window also when it is closed.\n";
}

}  // namespace brivak::manager::app
