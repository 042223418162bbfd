/*
 * Decides what a navigation out of the HTML layout means and builds the scripts that run in the
 * page. SplitUrl parses an address into scheme, host, port, path and query. DecideNavigation uses
 * those parts to pick, in order, an in-process unlock, a refused password, a fresh substitution of
 * the layout, or a page command. FileUrl and FilePathOfUrl convert between paths and file URLs,
 * and the script builders return self-calling JavaScript expressions that evaluate to true or
 * false. No function holds state.
 */
#include "proj/core/layout/LayoutNavigation.h"

#include <array>
#include <utility>

#include "proj/core/remote/RemoteParams.h"

namespace brivak::core {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// Every '~' is dropped, so the "~" copy and the layout it came from compare equal.
std::string WithoutTilde(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '~') out.push_back(c);
  }
  return out;
}

// The page-command paths, their words and console lines, in the order they are tested.
struct PageCommand {
  std::string_view path, word, line;
};
// The first path found anywhere in the URL wins; the match is not anchored to the URL's path.
constexpr std::array<PageCommand, 5> kPageCommands = {{
    {"/leavemessage", "leavemessage", "Request to leave message from HTML page"},
    {"/options", "options", "Request to enter options from HTML page"},
    {"/readmessages", "readmessages", "Request to leave a message from HTML page"},
    {"/changeawaymessage", "changeawaymessage", "Request to change away message from HTML page"},
    {"/logs", "logs", "Request to read logs from HTML page"},
}};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Only these exact names count. SplitUrl has already lower-cased the host, so "LocalHost" also
// matches.
bool IsLoopbackHost(std::string_view host) {
  return host == "127.0.0.1" || host == "localhost";
}

}  // namespace

UrlParts SplitUrl(std::string_view url) {
  UrlParts parts;
  const std::size_t colon = url.find(':');
  // With no colon, the whole text is a path with no scheme or host.
  if (colon == std::string_view::npos) {
    parts.path = std::string(url);
    return parts;
  }
  parts.scheme = Lower(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 1);
  // The fragment is dropped before the query is looked for.
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t end = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    // User information up to the last '@' is dropped, so only the host is compared.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
      authority.remove_prefix(at + 1);
    const std::size_t portColon = authority.rfind(':');
    // A colon followed by ']' belongs to a bracketed IPv6 address and is not a port, so "[::1]"
    // keeps no port.
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
      const std::string_view digits = authority.substr(portColon + 1);
      unsigned value = 0;
      bool ok = !digits.empty() && digits.size() <= 5;
      for (char c : digits) {
        ok = ok && c >= '0' && c <= '9';
        if (ok) value = value * 10 + static_cast<unsigned>(c - '0');
      }
      // Port text that is empty, longer than 5 digits, non-numeric or above 65535 leaves the port
      // unset, but it is still cut from the host.
      if (ok && value <= 65535) parts.port = static_cast<std::uint16_t>(value);
      authority = authority.substr(0, portColon);
    }
    parts.host = Lower(authority);
  }
  const std::size_t question = rest.find('?');
  parts.path = std::string(rest.substr(0, question));
  if (question != std::string_view::npos) parts.query = std::string(rest.substr(question + 1));
  return parts;
}

std::string FileUrl(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "file://";
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       std::string_view("/-._~!$&'()*+,;=:@").find(ch) != std::string_view::npos;
    if (plain) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

std::string FilePathOfUrl(std::string_view url) {
  const UrlParts parts = SplitUrl(url);
  // Any other scheme, or a host other than localhost, gives an empty path.
  if (parts.scheme != "file" || (!parts.host.empty() && parts.host != "localhost")) return {};
  // Only percent escapes are decoded: a "+" stays a plus in a path.
  std::string path;
  const std::string& in = parts.path;
  for (std::size_t i = 0; i < in.size(); ++i) {
    const int high = i + 2 < in.size() ? HexValue(in[i + 1]) : -1;
    const int low = i + 2 < in.size() ? HexValue(in[i + 2]) : -1;
    // An escape needs two hex digits after the '%'; "%zz", or a '%' with fewer than two characters
    // after it, stays literal.
    if (in[i] == '%' && high >= 0 && low >= 0) {
      path.push_back(static_cast<char>(high * 16 + low));
      i += 2;
    } else {
      path.push_back(in[i]);
    }
  }
  return path;
}

bool CarriesPassword(std::string_view query) {
  RequestParams params;
  params.AddFields(query);
  // The check goes by field name through RequestParams rather than by searching the text.
  return params.Has("s_password");
}

std::string AddressForLog(std::string_view url) {
  const UrlParts parts = SplitUrl(url);
  // Only scheme, host, port and path are kept, so user information, the query (where a password
  // travels) and the fragment never reach the log.
  std::string out = parts.scheme + "://" + parts.host;
  if (parts.port) out += ":" + std::to_string(*parts.port);
  return out + parts.path;
}

NavigationDecision DecideNavigation(std::string_view url, std::string_view layoutFile,
                                    std::uint16_t unlockPort) {
  NavigationDecision decision;
  const UrlParts parts = SplitUrl(url);
  const bool ownServer = (parts.scheme == "http") && IsLoopbackHost(parts.host) && parts.port == unlockPort;
  // "/unlock" may appear anywhere in the path. This test comes first so that the unlock form's
  // password reaches the in-process handler instead of being refused below.
  if (ownServer && parts.path.find("/unlock") != std::string::npos) {
    decision.action = NavigationAction::UnlockInProcess;
    decision.query = parts.query;
    return decision;
  }
  // Any other address carrying an s_password field is refused and counts as leaving the layout.
  if (CarriesPassword(parts.query)) {
    decision.action = NavigationAction::RefusePassword;
    decision.leavesLayout = true;
    return decision;
  }
  // A file URL of the layout or of its copy is substituted afresh and does not leave the layout.
  // An empty layout name never matches.
  if (!layoutFile.empty() && parts.scheme == "file" &&
      WithoutTilde(FilePathOfUrl(url)) == WithoutTilde(layoutFile)) {
    decision.action = NavigationAction::Resubstitute;
    return decision;
  }
  // From here on every decision leaves the layout. A URL that matches no page command keeps the
  // decision's default action.
  decision.leavesLayout = true;
  for (const PageCommand& command : kPageCommands) {
    if (url.find(command.path) == std::string_view::npos) continue;
    decision.action = NavigationAction::PageCommand;
    decision.word = std::string(command.word);
    decision.consoleLine = std::string(command.line);
    return decision;
  }
  return decision;
}

bool SwallowPageKey(bool ctrlHeld, unsigned heldFunctionKeys) {
  const auto held = [heldFunctionKeys](int n) { return (heldFunctionKeys & (1u << n)) != 0; };
  // A set bit 2, 5, 9 or 11 in the mask always lets the key through. Otherwise the key is
  // swallowed only when Ctrl is held and bit 3 is clear.
  if (held(2) || held(5) || held(9) || held(11)) return false;
  return ctrlHeld && !held(3);
}

std::string BodyStyleScript(bool noScrollBars, bool noBorder, bool noSelect, std::string_view url) {
  // Pages whose URL contains "htmlhelp" keep vertical scrolling even when scroll bars are turned
  // off. Horizontal scrolling is hidden in every case.
  const bool help = url.find("htmlhelp") != std::string_view::npos;
  // The script evaluates to false while the document has no body yet.
  std::string script = "(function(){var b=document.body;if(!b)return false;";
  if (noScrollBars && !help) {
    script += "b.style.overflowX='hidden';b.style.overflowY='hidden';";
  } else {
    script += "b.style.overflowX='hidden';b.style.overflowY='auto';";
  }
  if (noBorder) script += "b.style.borderStyle='none';";
  if (noSelect) script += "b.style.userSelect='none';";
  return script + "return true;})()";
}

std::string FocusFieldScript(bool multiUser) {
  // The form named "f" is tried first, then the first element with the field's name anywhere. The
  // result tells whether that element really holds the focus.
  const std::string field = multiUser ? "s_username" : "s_password";
  return "(function(){var f=document.forms['f'];var e=(f&&f.elements['" + field +
         "'])||document.getElementsByName('" + field +
         "')[0];if(!e)return false;window.focus();e.focus();return document.activeElement===e;})()";
}

std::string JsStringLiteral(std::string_view text) {
  std::string out = "\"";
  const auto hex4 = [&out](unsigned code) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
      // '<' and '>' are escaped along with quotes, backslash and control characters, so the
      // literal can neither end the string early nor close a script tag.
      if (byte == '"' || byte == '\\' || byte == '<' || byte == '>' || byte < 0x20 || byte == 0x7F) {
        hex4(byte);
      } else {
        out += static_cast<char>(byte);
      }
      continue;
    }
    // A UTF-8 sequence as its code point (surrogate pairs beyond the first plane); a byte that starts
    // no sequence stands for itself.
    unsigned code = byte;
    // A lead byte is decoded only when all its continuation bytes lie inside the text. `0x3F >>
    // extra` keeps its 5, 4 or 3 value bits.
    const std::size_t extra = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : byte >= 0xC0 ? 1 : 0;
    if (extra > 0 && i + extra < text.size()) {
      code = byte & (0x3F >> extra);
      bool whole = true;
      for (std::size_t k = 1; k <= extra; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
          whole = false;
          break;
        }
        code = (code << 6) | (next & 0x3F);
      }
      if (whole) {
        i += extra;
      } else {
        code = byte;
      }
    }
    if (code >= 0x10000) {
      code -= 0x10000;
      hex4(0xD800 + (code >> 10));
      hex4(0xDC00 + (code & 0x3FF));
    } else {
      hex4(code);
    }
  }
  return out + "\"";
}

std::string UnlockMessageScript(std::string_view text, bool clearPassword) {
  // The text goes in as an escaped literal and is set as textContent, so it shows as text and is
  // never parsed as markup.
  std::string script = "(function(){var t=" + JsStringLiteral(text) + ";";
  // A missing message place is created only for a non-empty text, after the password field's form
  // or else at the start of the body. With no body, the script evaluates to false.
  script += R"JS(var m=document.getElementById('brivakUnlockMessage');
  var p=document.getElementsByName('s_password')[0];
  if(!m&&t){m=document.createElement('div');m.id='brivakUnlockMessage';m.setAttribute('role','alert');
    m.className='brivak-unlock-message';
    var f=p&&p.form;if(f&&f.parentNode){f.parentNode.insertBefore(m,f.nextSibling);}
    else if(document.body){document.body.insertBefore(m,document.body.firstChild);}else{return false;}}
  if(m){m.textContent=t;m.style.display=t?'':'none';}
)JS";
  // The password is emptied and refocused only when the page has an s_password field.
  if (clearPassword) script += "if(p){p.value='';window.focus();p.focus();}";
  return script + "return true;})()";
}

std::string UserNameFieldScript(bool multiUser) {
  // In multi-user mode the user name field stays visible.
  if (multiUser) return "(function(){return true;})()";
  // Otherwise each s_username element, and each label pointing at its id, is hidden. The result
  // tells whether any such element was found.
  return R"JS((function(){var hidden=false;
  var e=document.getElementsByName('s_username');
  for(var i=0;i<e.length;i++){e[i].style.display='none';hidden=true;
    if(e[i].id){var l=document.querySelectorAll('label[for="'+e[i].id+'"]');
      for(var k=0;k<l.length;k++)l[k].style.display='none';}}
  return hidden;})())JS";
}

// A form carrying s_password (its name compared without letter case) is sent as a GET to its
// action, with the action's query and fragment cut off. This happens both on a submit event caught
// in the capture phase and on a script call to submit(), so the fields arrive as the URL query
// that DecideNavigation reads.
std::string SubmitHookScript() {
  // The fields as a GET query to the form's action; a form without the password keeps its own way.
  return R"JS((function(){
  function carries(f){ for (var i=0;i<f.elements.length;i++){ if ((f.elements[i].name||'').toLowerCase()==='s_password') return true; } return false; }
  function send(f){ var q=new URLSearchParams(new FormData(f)).toString(); var a=f.action||location.href; a=a.split('#')[0].split('?')[0]; location.href=a+'?'+q; }
  document.addEventListener('submit', function(e){ var f=e.target; if (f && f.tagName==='FORM' && carries(f)) { e.preventDefault(); send(f); } }, true);
  var own=HTMLFormElement.prototype.submit;
  HTMLFormElement.prototype.submit=function(){ if (carries(this)) { send(this); } else { own.call(this); } };
})();)JS";
}

}  // namespace brivak::core
