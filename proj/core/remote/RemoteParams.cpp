/*
 * Turns the query of a request target, and for a POST of a form also its body, into an ordered
 * list of decoded name/value pairs. FromRequest takes the query first and the body second, both
 * through AddFields, which splits on "&" and then percent-decodes each name and value. Get and Has
 * scan that list in order, ignoring ASCII case, so the earliest field with a name wins.
 * MaskPasswordInTarget works on the raw target text and changes nothing but "s_password" values,
 * so that a target can be logged.
 */
#include "proj/core/remote/RemoteParams.h"

#include <algorithm>
#include <cctype>

#include "common/Stools.h"

namespace brivak::core {

namespace {

// The cast to unsigned char comes first because std::tolower needs a value an unsigned char can
// hold, and a negative char would be undefined.
char LowerAscii(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // The size test comes first, so std::equal never reads past the end of `b`.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::string_view Trim(std::string_view text) {
  // Only blanks and tabs are trimmed, which is enough for the spaces around a media type before
  // its ";".
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Calls `piece(text)` for every non-empty "&"-separated piece of `encoded`.
template <typename F>
void ForEachPiece(std::string_view encoded, F piece) {
  // The loop runs while start <= size so that the text after the last "&" is reached. For "a&&b"
  // the pieces are "a", an empty one that is skipped, and "b". An empty text gives no piece, since
  // end equals start.
  std::size_t start = 0;
  while (start <= encoded.size()) {
    // find gives npos when there is no further "&", and min turns that into the text's end.
    const std::size_t end = std::min(encoded.find('&', start), encoded.size());
    if (end > start) piece(encoded.substr(start, end - start));
    start = end + 1;
  }
}

}  // namespace

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // One pass, left to right. For example "a+b%20c" gives "a b c", while "%zz" and a trailing "%4"
  // are copied as they stand.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 &&
               HexDigitValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2])));
      // This skips the two digits. The loop's own ++i then moves past the whole escape.
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string_view RequestPath(std::string_view target) {
  // With no "?" the whole target is the path; with a "?" the path ends just before it.
  return target.substr(0, std::min(target.find('?'), target.size()));
}

std::string_view RequestQuery(std::string_view target) {
  const std::size_t mark = target.find('?');
  return mark == std::string_view::npos ? std::string_view{} : target.substr(mark + 1);
}

bool IsFormContentType(std::string_view contentType) {
  // Everything from the first ";" on is dropped before trimming and comparing. So
  // "Application/X-WWW-Form-Urlencoded ; charset=utf-8" matches, but an empty value does not.
  const std::string_view media =
      Trim(contentType.substr(0, std::min(contentType.find(';'), contentType.size())));
  return EqualsIgnoreCase(media, "application/x-www-form-urlencoded");
}

std::string MaskPasswordInTarget(std::string_view target) {
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return std::string(target);
  // The path and its "?" are copied unchanged, and only the query is rebuilt piece by piece.
  std::string out(target.substr(0, mark + 1));
  const std::string_view query = target.substr(mark + 1);
  std::size_t start = 0;
  // Unlike ForEachPiece, this keeps empty pieces and every "&", so a target with no password comes
  // back byte for byte the same.
  while (true) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string_view piece = query.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    // The name is decoded and compared without case, so an upper-case or percent-encoded name also
    // matches. A piece with no "=" has no value and is never masked.
    if (equals != std::string_view::npos &&
        EqualsIgnoreCase(PercentDecode(piece.substr(0, equals)), "s_password")) {
      // The name keeps its raw spelling and only the value is replaced, so "s_password=b" becomes
      // "s_password=*******".
      out.append(piece.substr(0, equals + 1));
      out.append("*******");
    } else {
      out.append(piece);
    }
    // The last piece ends at the query's end. The "&" is added only between pieces, never after
    // the last.
    if (end >= query.size()) break;
    out.push_back('&');
    start = end + 1;
  }
  return out;
}

RequestParams RequestParams::FromRequest(const HttpRequest& request) {
  RequestParams params;
  // The query goes in first. Because Get returns the first match, a query field wins over a body
  // field of the same name.
  params.AddFields(RequestQuery(request.target));
  // The method compares case-sensitively with "POST", and a POST whose Content-Type is not a form
  // leaves its body out.
  if (request.method == "POST" && IsFormContentType(request.contentType)) {
    params.AddFields(request.body);
  }
  return params;
}

void RequestParams::AddFields(std::string_view encoded) {
  ForEachPiece(encoded, [this](std::string_view piece) {
    // Only the first "=" splits. So "a=b=c" gives ("a", "b=c"), "a" gives ("a", ""), and "=x"
    // gives ("", "x").
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      fields_.emplace_back(PercentDecode(piece), std::string());
    } else {
      fields_.emplace_back(PercentDecode(piece.substr(0, equals)), PercentDecode(piece.substr(equals + 1)));
    }
  });
}

std::string RequestParams::Get(std::string_view name) const {
  // This is a linear scan. Duplicates stay in the list, and only the first one is ever returned.
  for (const auto& [key, value] : fields_) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  // A missing field and a field with an empty value both read as "". Has tells the two apart.
  return {};
}

bool RequestParams::Has(std::string_view name) const {
  return std::any_of(fields_.begin(), fields_.end(),
                     [name](const auto& field) { return EqualsIgnoreCase(field.first, name); });
}

}  // namespace brivak::core
