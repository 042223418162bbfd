// Text from outside (lockers' replies and names, datagrams, log files) made safe for the headless
// output and the status file, whose readers take each line (and each tab-separated field) as one
// record: no text can end a line, start a forged one or split a field.
//
// Pure functions; safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace brivak::manager {

// `text` with every control character (bytes 0x00 to 0x1F and 0x7F: line breaks, tabs, escape
// sequences) written as "\xHH" (two lower-case hexadecimal digits), and every backslash as "\\",
// so the escapes cannot be confused with text that looked like one. Other bytes stay as they are.
std::string OneLine(std::string_view text);

}  // namespace brivak::manager
