/*
 * Builds an SlfLayout from an INI document. Each section name is matched by substring to zero or
 * more targets, and each target reads its keys through a KeyReader. A KeyReader returns defaults
 * for missing keys and records every value it cannot parse. An item is kept only when its reads
 * had no errors; the errors become layout problems. A bad unlock-box control is replaced by
 * default-valued placeholders. After all sections, caption tags are substituted into created
 * labels, and the design size is read from the "Layout" section. Separate helpers shift the
 * layout, give the centring offset and produce live clock and uptime text.
 */
#include "proj/core/layout/SlfLayout.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <tuple>
#include <utility>

#include "common/Stools.h"
#include "proj/core/layout/HtmlTags.h"
#include "proj/core/layout/SlfClockFormat.h"

namespace brivak::core {
namespace {

// The font text used when the font key is missing or cannot be parsed.
constexpr std::string_view kDefaultFont = ",MS Sans Serif,10,,clLime,1,";
constexpr std::string_view kDefaultCaption = "defaultCaption";
constexpr std::string_view kClockCaption = "Hey, I'm not here right now.  Catch me later.";

// Converts only ASCII letters.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

// Reads the keys of one section with their defaults and collects every value it cannot read. With
// `defaultsOnly` it ignores the file: every key reads as its default (the fallback of the unlock box).
class KeyReader {
 public:
  // Callers test Errors().empty() after their reads to decide whether to keep the item; the errors
  // accumulate over all reads of one reader.
  KeyReader(const IniDocument& doc, std::string section, bool defaultsOnly)
      : doc_(doc), section_(std::move(section)), defaultsOnly_(defaultsOnly) {}

  const std::vector<std::string>& Errors() const { return errors_; }

  std::optional<std::string> Raw(std::string_view key) const {
    if (defaultsOnly_) return std::nullopt;
    return doc_.Read(section_, key);
  }

  // An empty value is returned as empty text, whereas the numeric readers treat an empty value as
  // missing.
  std::string Text(std::string_view key, std::string_view def) const {
    const std::optional<std::string> v = Raw(key);
    return v ? *v : std::string(def);
  }

  // A missing or empty value gives the default silently; an unparseable one records an error and
  // also gives the default.
  int Int(std::string_view key, int def) {
    const std::optional<std::string> v = Raw(key);
    if (!v || v->empty()) return def;
    const std::optional<int> parsed = ParseSlfInteger(*v);
    if (!parsed) {
      Fail(key, "number", *v);
      return def;
    }
    return *parsed;
  }

  // A width or height: an integer that is not negative.
  int Size(std::string_view key, int def) {
    const int value = Int(key, def);
    if (value < 0) {
      Fail(key, "size", std::to_string(value));
      return def;
    }
    return value;
  }
  // A missing or empty key keeps `def`, which may be nullopt. Otherwise the value is read again as
  // a plain size, and an unreadable one records an error and gives 0.
  std::optional<int> Size(std::string_view key, std::optional<int> def) {
    const std::optional<std::string> v = Raw(key);
    if (!v || v->empty()) return def;
    return Size(key, 0);
  }

  bool Bool(std::string_view key, bool def) {
    const std::optional<std::string> v = Raw(key);
    if (!v || v->empty()) return def;
    const std::optional<bool> parsed = ParseSlfBool(*v);
    if (!parsed) {
      Fail(key, "number", *v);
      return def;
    }
    return *parsed;
  }

  SlfColor Color(std::string_view key, SlfColor def) {
    const std::optional<std::string> v = Raw(key);
    if (!v || v->empty()) return def;
    const std::optional<SlfColor> parsed = ParseSlfColor(*v);
    if (!parsed) {
      Fail(key, "colour", *v);
      return def;
    }
    return *parsed;
  }

  SlfFont Font() {
    const std::optional<std::string> v = Raw("font");
    if (v && !v->empty()) {
      if (std::optional<SlfFont> parsed = ParseSlfFont(*v)) return *parsed;
      Fail("font", "font", *v);
    }
    return *ParseSlfFont(kDefaultFont);
  }

  // The first character of `mask` masks typed text; an empty value keeps the edit's own masking.
  std::optional<char> Mask() const {
    const std::optional<std::string> v = Raw("mask");
    if (!v) return '*';
    if (v->empty()) return std::nullopt;
    return v->front();
  }

  SlfAlignment Alignment() {
    const std::optional<std::string> v = Raw("alignment");
    if (!v || v->empty()) return SlfAlignment::Left;
    const std::optional<SlfAlignment> parsed = ParseSlfAlignment(*v);
    if (!parsed) {
      Fail("alignment", "alignment", *v);
      return SlfAlignment::Left;
    }
    return *parsed;
  }

  // Example: Fail("left", "number", "abc") records: bad number "abc" in key left.
  void Fail(std::string_view key, std::string_view what, std::string_view value) {
    errors_.push_back("bad " + std::string(what) + " \"" + std::string(value) + "\" in key " +
                      std::string(key));
  }

 private:
  const IniDocument& doc_;
  std::string section_;
  bool defaultsOnly_;
  std::vector<std::string> errors_;
};

// Gives nullopt for targets that have no fixed control, such as the background and the created
// kinds.
std::optional<SlfControl> ControlOf(SlfTarget target) {
  switch (target) {
    case SlfTarget::UserNameBox:
      return SlfControl::UserNameBox;
    case SlfTarget::PasswordBox:
      return SlfControl::PasswordBox;
    case SlfTarget::OkButtonFlat:
      return SlfControl::OkButtonFlat;
    case SlfTarget::OkButton:
      return SlfControl::OkButton;
    case SlfTarget::ChangePasswordButtonFlat:
      return SlfControl::ChangePasswordButtonFlat;
    case SlfTarget::ChangePasswordButton:
      return SlfControl::ChangePasswordButton;
    case SlfTarget::LeaveMessageButtonFlat:
      return SlfControl::LeaveMessageButtonFlat;
    case SlfTarget::LeaveMessageButton:
      return SlfControl::LeaveMessageButton;
    case SlfTarget::MessageCountLabel:
      return SlfControl::MessageCountLabel;
    case SlfTarget::AwayMessageLabel:
      return SlfControl::AwayMessageLabel;
    case SlfTarget::AnalogClock:
      return SlfControl::AnalogClock;
    case SlfTarget::ClockLabel1:
      return SlfControl::ClockLabel1;
    case SlfTarget::ClockLabel2:
      return SlfControl::ClockLabel2;
    case SlfTarget::BrivakUptimeLabel:
      return SlfControl::BrivakUptimeLabel;
    case SlfTarget::SystemUptimeLabel:
      return SlfControl::SystemUptimeLabel;
    default:
      return std::nullopt;
  }
}

bool IsUnlockBox(SlfControl c) {
  return c == SlfControl::UserNameBox || c == SlfControl::PasswordBox || c == SlfControl::OkButtonFlat ||
         c == SlfControl::OkButton;
}

// Where a fallback unlock-box control goes: the name above the password, OK to its right.
std::pair<int, int> FallbackPlace(SlfControl c) {
  switch (c) {
    case SlfControl::UserNameBox:
      return {10, 10};
    case SlfControl::PasswordBox:
      return {10, 44};
    default:
      return {220, 44};
  }
}

// The keys of a fixed control's row, read through `r`.
SlfControlSpec ReadFixed(SlfControl c, KeyReader& r, const SlfLoadOptions& options) {
  SlfControlSpec s;
  s.left = r.Int("left", 0);
  s.top = r.Int("top", 0);
  s.font = r.Font();
  s.backColor = r.Color("backcolor", kSlfBlack);
  switch (c) {
    case SlfControl::UserNameBox:
    case SlfControl::PasswordBox:
      s.width = r.Size("width", c == SlfControl::UserNameBox ? 195 : 200);
      s.height = r.Size("height", 26);
      s.mask = r.Mask();
      break;
    case SlfControl::OkButtonFlat:
    case SlfControl::OkButton:
    case SlfControl::ChangePasswordButtonFlat:
    case SlfControl::ChangePasswordButton:
    case SlfControl::LeaveMessageButtonFlat:
    case SlfControl::LeaveMessageButton: {
      const bool ok = c == SlfControl::OkButtonFlat || c == SlfControl::OkButton;
      const bool leave = c == SlfControl::LeaveMessageButtonFlat || c == SlfControl::LeaveMessageButton;
      const bool flatStyle = c == SlfControl::OkButtonFlat || c == SlfControl::ChangePasswordButtonFlat ||
                             c == SlfControl::LeaveMessageButtonFlat;
      // The OK buttons get no default width or height; their size stays unset unless the keys give
      // one.
      const std::optional<int> defWidth = ok ? std::nullopt : std::optional<int>(leave ? 135 : 200);
      const std::optional<int> defHeight = ok ? std::nullopt : std::optional<int>(26);
      s.width = r.Size("width", defWidth);
      s.height = r.Size("height", defHeight);
      s.caption = r.Text("caption", leave ? "Leave a Message" : kDefaultCaption);
      if (flatStyle) {
        s.transparent = r.Bool("transparent", false);
        s.flat = r.Bool("flat", true);
      }
      break;
    }
    case SlfControl::MessageCountLabel:
      s.width = r.Size("width", 200);
      s.height = r.Size("height", 26);
      s.caption = r.Text("caption", "0 Messages");
      s.transparent = r.Bool("transparent", true);
      s.autoSize = r.Bool("autosize", true);
      s.alignment = r.Alignment();
      break;
    case SlfControl::AwayMessageLabel:
      s.width = r.Size("width", 100);
      s.height = r.Size("height", 50);
      s.caption = r.Text("caption", options.awayMessage);
      s.transparent = r.Bool("transparent", true);
      s.autoSize = r.Bool("autosize", true);
      s.alignment = r.Alignment();
      break;
    case SlfControl::AnalogClock:
      s.width = r.Size("width", 100);
      s.height = r.Size("height", 50);
      s.backColor = r.Color("color", kSlfBlack);  // read after backcolor, so it wins
      s.dotsColor = r.Color("dotscolor", *ParseSlfColor("clTeal"));
      s.showSeconds = r.Bool("showseconds", true);
      break;
    case SlfControl::ClockLabel1:
    case SlfControl::ClockLabel2:
    case SlfControl::BrivakUptimeLabel:
    case SlfControl::SystemUptimeLabel:
      s.width = r.Size("width", 100);
      s.height = r.Size("height", 50);
      s.caption = r.Text("caption", kClockCaption);
      s.transparent = r.Bool("transparent", true);
      s.autoSize = r.Bool("autosize", true);
      s.format = r.Text("format", "h:nn:ss am/pm");
      s.alignment = r.Alignment();
      break;
  }
  // Read for every fixed control, after the kind-specific keys.
  s.visible = r.Bool("visible", true);
  return s;
}

// A created label reads the same common keys as a fixed control, with label defaults.
SlfLabelSpec ReadLabel(KeyReader& r) {
  SlfLabelSpec s;
  s.left = r.Int("left", 0);
  s.top = r.Int("top", 0);
  s.font = r.Font();
  s.backColor = r.Color("backcolor", kSlfBlack);
  s.transparent = r.Bool("transparent", true);
  s.width = r.Size("width", 200);
  s.height = r.Size("height", 26);
  s.wordWrap = r.Bool("wordwrap", false);
  s.caption = r.Text("caption", kDefaultCaption);
  s.autoSize = r.Bool("autosize", false);
  s.alignment = r.Alignment();
  s.visible = true;  // labels have no visible key
  return s;
}

bool RealFileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The image file: as written, else in the data folder, else in its "layouts/slf/" folder.
std::optional<std::string> ResolveImage(const std::string& fileName, const SlfLoadOptions& options) {
  if (fileName.empty()) return std::nullopt;
  std::string name = fileName;
  for (char& c : name) {
    if (c == '\\') c = '/';  // layouts written on Windows
  }
  std::string folder = options.dataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  // options.fileExists replaces the real file check when set.
  const auto exists = options.fileExists ? options.fileExists : RealFileExists;
  for (const std::string& candidate : {name, folder + name, folder + "layouts/slf/" + name}) {
    if (exists(candidate)) return candidate;
  }
  return std::nullopt;
}

void Report(SlfLayout& layout, const std::string& section, const std::vector<std::string>& errors) {
  for (const std::string& e : errors) layout.problems.push_back({section, e});
}

// The defaults-only reader never reads `doc`, so every key takes its default. The result
// overwrites any entry this control already had.
void ApplyFallback(SlfLayout& layout, SlfControl c, const SlfLoadOptions& options, const IniDocument& doc) {
  KeyReader defaults(doc, "", true);
  SlfControlSpec item = ReadFixed(c, defaults, options);
  std::tie(item.left, item.top) = FallbackPlace(c);
  layout.fixed[static_cast<std::size_t>(c)] = std::move(item);
}

// Background and fixed controls return early; created kinds fall through to the shared error
// report at the end.
void ApplyTarget(SlfLayout& layout, const IniDocument& doc, const std::string& section, SlfTarget target,
                 const SlfLoadOptions& options) {
  KeyReader r(doc, section, false);
  if (target == SlfTarget::Background) {
    const SlfColor color = r.Color("color", kSlfBlack);
    // On an unreadable colour, panelColor keeps its earlier value.
    if (r.Errors().empty()) layout.panelColor = color;
    return Report(layout, section, r.Errors());
  }
  if (const std::optional<SlfControl> control = ControlOf(target)) {
    SlfControlSpec item = ReadFixed(*control, r, options);
    if (r.Errors().empty()) {
      layout.fixed[static_cast<std::size_t>(*control)] = std::move(item);
    } else {
      Report(layout, section, r.Errors());
      // Only the four unlock-box controls get a placeholder. Other fixed controls with errors keep
      // whatever entry they had, possibly none.
      if (IsUnlockBox(*control)) ApplyFallback(layout, *control, options, doc);
    }
    return;
  }
  switch (target) {
    case SlfTarget::Label: {
      SlfLabelSpec item = ReadLabel(r);
      if (r.Errors().empty()) layout.created.emplace_back(std::move(item));
      break;
    }
    case SlfTarget::Image: {
      SlfImageSpec item;
      item.left = r.Int("left", 0);
      item.top = r.Int("top", 0);
      item.width = r.Size("width", 200);
      item.height = r.Size("height", 26);
      item.transparent = r.Bool("transparent", true);
      item.autoSize = r.Bool("autosize", true);
      item.fileName = r.Text("filename", "none");
      if (r.Errors().empty()) {
        // Only error-free items are resolved. The "none" default is looked up like any file name,
        // and a missing file becomes a problem instead of an item.
        if (std::optional<std::string> path = ResolveImage(item.fileName, options)) {
          item.path = std::move(*path);
          layout.created.emplace_back(std::move(item));
        } else {
          layout.problems.push_back({section, "image file not found: \"" + item.fileName + "\""});
        }
      }
      break;
    }
    case SlfTarget::Bevel: {
      SlfBevelSpec item;
      item.left = r.Int("left", 0);
      item.top = r.Int("top", 0);
      item.width = r.Size("width", 200);
      item.height = r.Size("height", 26);
      item.lowered = r.Bool("raised", false);  // inverted, and existing layouts rely on it
      if (r.Errors().empty()) layout.created.emplace_back(item);
      break;
    }
    case SlfTarget::GroupBox: {
      SlfGroupBoxSpec item;
      item.left = r.Int("left", 40);
      item.top = r.Int("top", 60);
      item.width = r.Size("width", 40);
      item.height = r.Size("height", 60);
      item.caption = r.Text("caption", "GroupBox%");
      item.backColor = r.Color("backcolor", kSlfBlack);
      if (r.Errors().empty()) layout.created.emplace_back(std::move(item));
      break;
    }
    case SlfTarget::PlugIn: {
      SlfPluginSpec item;
      item.left = r.Int("left", 40);
      item.top = r.Int("top", 60);
      item.width = r.Size("width", 40);
      item.height = r.Size("height", 60);
      item.fileName = r.Text("filename", "");
      if (r.Errors().empty()) layout.created.emplace_back(std::move(item));
      break;
    }
    default:
      break;
  }
  // For created kinds, the errors are reported here and the item is not added.
  Report(layout, section, r.Errors());
}

}  // namespace

// Matches are by substring, so one name can yield several targets, in the order checked.
// "ExitOkButton2" gives OkButtonFlat then OkButton, and "ClockLabel2" gives ClockLabel1 then
// ClockLabel2, each read from the same keys. "BackGround" is matched only in that exact letter
// case, and Label only at the start of the name.
std::vector<SlfTarget> MatchSlfSection(std::string_view sectionName) {
  const std::string upper = Upper(sectionName);
  std::vector<SlfTarget> targets;
  if (Contains(sectionName, "BackGround")) targets.push_back(SlfTarget::Background);
  if (Contains(upper, "EXITUSERNAMEBOX")) targets.push_back(SlfTarget::UserNameBox);
  if (Contains(upper, "EXITPASSWORDBOX")) targets.push_back(SlfTarget::PasswordBox);
  if (upper.starts_with("LABEL")) targets.push_back(SlfTarget::Label);
  if (Contains(upper, "EXITOKBUTTON")) targets.push_back(SlfTarget::OkButtonFlat);
  if (Contains(upper, "EXITOKBUTTON2")) targets.push_back(SlfTarget::OkButton);
  if (Contains(upper, "CHANGEPASSWORDBUTTON")) targets.push_back(SlfTarget::ChangePasswordButtonFlat);
  if (Contains(upper, "CHANGEPASSWORDBUTTON2")) targets.push_back(SlfTarget::ChangePasswordButton);
  if (Contains(upper, "LEAVEMESSAGEBUTTON")) targets.push_back(SlfTarget::LeaveMessageButtonFlat);
  if (Contains(upper, "LEAVEMESSAGEBUTTON2")) targets.push_back(SlfTarget::LeaveMessageButton);
  if (Contains(upper, "MESSAGECOUNTLABEL")) targets.push_back(SlfTarget::MessageCountLabel);
  if (Contains(upper, "AWAYMESSAGELABEL")) targets.push_back(SlfTarget::AwayMessageLabel);
  if (Contains(upper, "ANALOGCLOCK")) targets.push_back(SlfTarget::AnalogClock);
  if (Contains(upper, "CLOCKLABEL")) targets.push_back(SlfTarget::ClockLabel1);
  if (Contains(upper, "CLOCKLABEL2")) targets.push_back(SlfTarget::ClockLabel2);
  if (Contains(upper, "BRIVAKUPTIMELABEL")) targets.push_back(SlfTarget::BrivakUptimeLabel);
  if (Contains(upper, "SYSTEMUPTIMELABEL")) targets.push_back(SlfTarget::SystemUptimeLabel);
  if (Contains(upper, "IMAGE")) targets.push_back(SlfTarget::Image);
  if (Contains(upper, "BEVEL")) targets.push_back(SlfTarget::Bevel);
  if (Contains(upper, "GROUPBOX")) targets.push_back(SlfTarget::GroupBox);
  if (Contains(upper, "PLUGIN")) targets.push_back(SlfTarget::PlugIn);
  return targets;
}

// True only when a password box entry exists and its visible key was true.
bool SlfLayout::HasUnlockBox() const {
  const std::optional<SlfControlSpec>& password = Fixed(SlfControl::PasswordBox);
  return password && password->visible;
}

// Sections are applied in document order, so a later section for the same fixed control replaces
// an earlier one.
SlfLayout LoadSlfLayout(const IniDocument& doc, const SlfLoadOptions& options) {
  SlfLayout layout;
  for (const std::string& section : doc.SectionNames()) {
    for (const SlfTarget target : MatchSlfSection(section)) {
      ApplyTarget(layout, doc, section, target, options);
    }
  }
  // Tags are substituted only into created labels, after every section is read, one tag after
  // another; fixed controls keep their captions.
  if (!options.captionTags.empty()) {
    for (SlfCreated& object : layout.created) {
      auto* label = std::get_if<SlfLabelSpec>(&object);
      if (label == nullptr) continue;
      for (const auto& [tag, value] : options.captionTags)
        label->caption = ReplaceAllNoCase(label->caption, tag, value);
    }
  }
  KeyReader design(doc, "Layout", false);
  const int width = design.Int("DesignWidth", 0);
  const int height = design.Int("DesignHeight", 0);
  // Both sizes must be positive; otherwise designSize stays unset and no centring happens.
  if (width > 0 && height > 0) layout.designSize = SlfDesignSize{width, height};
  Report(layout, "Layout", design.Errors());
  return layout;
}

// Example: a 1920x1080 screen with an 800x600 design gives (560, 240). A screen smaller than the
// design gives 0 on that axis.
std::pair<int, int> SlfCentringOffset(const SlfLayout& layout, int screenWidth, int screenHeight) {
  if (!layout.designSize) return {0, 0};
  return {std::max(0, (screenWidth - layout.designSize->width) / 2),
          std::max(0, (screenHeight - layout.designSize->height) / 2)};
}

// Every created kind must have left and top members for the generic lambda to compile.
void MoveSlfLayout(SlfLayout& layout, int dx, int dy) {
  for (std::optional<SlfControlSpec>& item : layout.fixed) {
    if (!item) continue;
    item->left += dx;
    item->top += dy;
  }
  for (SlfCreated& object : layout.created) {
    std::visit(
        [dx, dy](auto& item) {
          item.left += dx;
          item.top += dy;
        },
        object);
  }
}

SlfLayout LoadSlfLayoutFile(const std::string& path, const SlfLoadOptions& options) {
  std::ifstream in;
  // A path that is not a regular file is treated like one that cannot be opened.
  if (RealFileExists(path)) in.open(path, std::ios::binary);
  if (!in.is_open()) {
    SlfLayout layout;
    layout.problems.push_back({path, "layout file cannot be read"});
    const IniDocument empty;
    // The layout still gets a password box at 10,44 and an OK button at 220,44, both with default
    // keys.
    for (const SlfControl c : {SlfControl::PasswordBox, SlfControl::OkButton}) {
      ApplyFallback(layout, c, options, empty);
    }
    return layout;
  }
  std::ostringstream text;
  text << in.rdbuf();  // an empty file reads as no sections
  // The file is read as bytes and parsed as a whole.
  return LoadSlfLayout(IniDocument::Parse(text.str()), options);
}

// Only the clock labels and the two uptime labels have live text; other controls give nullopt.
std::optional<std::string> SlfLiveLabelText(SlfControl control, const SlfControlSpec& item,
                                            const platform::LocalTime& now, long long lockSeconds,
                                            long long systemSeconds) {
  switch (control) {
    case SlfControl::ClockLabel1:
    case SlfControl::ClockLabel2:
      return FormatSlfClock(item.format, now);
    case SlfControl::BrivakUptimeLabel:
      return SecondsToTimeStr(lockSeconds);
    case SlfControl::SystemUptimeLabel:
      return SecondsToTimeStr(systemSeconds);
    default:
      return std::nullopt;
  }
}

// Falls back to "Untitled" when the Layout section has no Title key.
std::string SlfLayoutTitle(const IniDocument& doc) {
  return doc.ReadString("Layout", "Title", "Untitled");
}

}  // namespace brivak::core
