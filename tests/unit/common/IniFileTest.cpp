/*
 * Tests IniDocument, an in-memory model that parses INI text and serializes it back, and IniFile,
 * which applies the same operations to a file on disk. A parameterized table fixes the parsing
 * rules: case-insensitive names, first duplicate wins, trimming, CR/LF line ends and ';' comments.
 * Further tests cover integer and bool reading, writing that keeps spelling and emits CRLF, and
 * erasing. The file tests check reloading on every call, permission modes on creation, the lock
 * file, the all-or-nothing behaviour of Modify, failed writes and concurrent writers. The last
 * part round-trips EscapeMultiline and UnescapeMultiline.
 */
#include "common/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/FileModes.h"
#include "support/Files.h"
#include "support/TempDir.h"
#include "support/Disk.h"
#include "support/ParamNames.h"

namespace brivak {
namespace {

using test::TempDir;
using test::ReadAll;
using test::WriteAll;

// The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits. When stat fails, the expectation reports it and the zero-initialized st yields 0.
unsigned ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// The names are sorted so comparisons do not depend on the order of directory iteration.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Parsing and reading -------------------------------------------------------------------------

struct ReadCase {
  // Becomes the gtest name of the case, so it must hold only letters, digits and underscores.
  const char* name;
  const char* text;
  const char* section;
  const char* key;
  const char* expected;  // nullptr: missing
};

class IniFileReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniFileReadTest, ReadsValue) {
  const ReadCase& c = GetParam();
  const IniDocument doc = IniDocument::Parse(c.text);
  const std::optional<std::string> v = doc.Read(c.section, c.key);
  if (c.expected == nullptr) {
    // gtest evaluates the streamed *v only when the expectation fails, that is when v has a value,
    // so the dereference never touches an empty optional.
    EXPECT_FALSE(v.has_value()) << *v;
  } else {
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(*v, c.expected);
  }
}

// Keys before the first header belong to no section, not even "". A later header with the same
// name as an earlier one is never searched, so b in the second [S] is unreachable. The header
// "[a]b]" names the section "a]b", with the name running to the last ']'. "[broken" has neither a
// closing bracket nor '=', so it is skipped and k stays in [s].
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileReadTest,
    ::testing::Values(
        ReadCase{"Plain", "[Main]\nKey=Value\n", "Main", "Key", "Value"},
        ReadCase{"SectionCase", "[Main]\nKey=v\n", "mAIN", "Key", "v"},
        ReadCase{"KeyCase", "[Main]\nPassword=v\n", "Main", "PASSWORD", "v"},
        ReadCase{"FirstDuplicateKeyWins", "[s]\nk=first\nK=second\n", "s", "k", "first"},
        ReadCase{"FirstDuplicateSectionWins", "[s]\na=1\n[S]\na=2\nb=3\n", "s", "a", "1"},
        ReadCase{"LaterDuplicateSectionNotSearched", "[s]\na=1\n[S]\nb=3\n", "s", "b", nullptr},
        ReadCase{"TrimsNamesAndValues", "[ s \t]\n \tk \t=  v w \t\n", "s", "k", "v w"},
        ReadCase{"TrimsHeaderLine", "  [s]  \nk=v\n", "s", "k", "v"},
        ReadCase{"CrLf", "[s]\r\nk=v\r\nx=y\r\n", "s", "k", "v"},
        ReadCase{"CrLfNoTrailingCr", "[s]\r\nk=v\r\n", "s", "k", "v"},
        ReadCase{"LastLineWithoutEnd", "[s]\nk=v", "s", "k", "v"},
        ReadCase{"LastLineWithoutEndCrLf", "[s]\r\na=1\r\nk=v", "s", "k", "v"},
        ReadCase{"EmptyValue", "[s]\nk=\n", "s", "k", ""},
        ReadCase{"ValueWithEquals", "[s]\nk=a=b\n", "s", "k", "a=b"},
        ReadCase{"CommentIgnored", "[s]\n;k=v\n", "s", ";k", nullptr},
        ReadCase{"IndentedComment", "[s]\n  ; k=v\nk=w\n", "s", "k", "w"},
        ReadCase{"LineWithoutEqualsIgnored", "[s]\ngarbage\nk=v\n", "s", "garbage", nullptr},
        ReadCase{"GarbageDoesNotHideKey", "[s]\ngarbage\nk=v\n", "s", "k", "v"},
        ReadCase{"BeforeFirstSectionIgnored", "k=v\n[s]\n", "s", "k", nullptr},
        ReadCase{"BeforeFirstSectionNotInSection", "k=v\n[s]\nx=1\n", "", "k", nullptr},
        ReadCase{"UnclosedHeaderIgnored", "[s]\n[broken\nk=v\n", "s", "k", "v"},
        ReadCase{"BracketInSectionName", "[a]b]\nk=v\n", "a]b", "k", "v"},
        ReadCase{"MissingSection", "[s]\nk=v\n", "t", "k", nullptr},
        ReadCase{"MissingKey", "[s]\nk=v\n", "s", "q", nullptr},
        ReadCase{"EmptyText", "", "s", "k", nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(IniDocumentTest, SectionNamesInFileOrderOncePerName) {
  // "[a]" is the same section as the earlier "[A]", so it is not listed again; the first spelling
  // is kept.
  const IniDocument doc = IniDocument::Parse("[b]\n[A]\n[c]\n[a]\nk=v\n");
  EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"b", "A", "c"}));
  // SectionExists ignores case just as Read does.
  EXPECT_TRUE(doc.SectionExists("C"));
  EXPECT_FALSE(doc.SectionExists("d"));
}

TEST(IniDocumentTest, KeyNamesInFileOrderFirstOfDuplicates) {
  const IniDocument doc = IniDocument::Parse("[s]\nb=1\nA=2\nB=3\nc=4\n");
  // B repeats b, so only the first spelling appears, in file order. An unknown section gives an
  // empty list.
  EXPECT_EQ(doc.KeyNames("S"), (std::vector<std::string>{"b", "A", "c"}));
  EXPECT_TRUE(doc.KeyNames("missing").empty());
}

TEST(IniDocumentTest, ReadStringDefaultOnlyWhenMissing) {
  const IniDocument doc = IniDocument::Parse("[s]\nempty=\n");
  // A key with an empty value is present, so the default is not used.
  EXPECT_EQ(doc.ReadString("s", "empty", "def"), "");
  EXPECT_EQ(doc.ReadString("s", "none", "def"), "def");
}

struct IntCase {
  const char* value;
  int expected;  // with default 77
};

class IniFileIntegerTest : public ::testing::TestWithParam<IntCase> {};

// The value is trimmed on parse and then must be a whole decimal with at most one sign that fits a
// 32-bit int. Anything else returns the default 77.
TEST_P(IniFileIntegerTest, ReadsWholeDecimalInRange) {
  const IniDocument doc = IniDocument::Parse(std::string("[s]\nk=") + GetParam().value + "\n");
  EXPECT_EQ(doc.ReadInteger("s", "k", 77), GetParam().expected) << '"' << GetParam().value << '"';
}

// "2147483648" is INT_MAX+1 and gets the default. "4294967297" is 2^32+1, which would become 1 if
// truncated to 32 bits, so overflow must be detected and not wrapped. INT_MIN is spelled
// -2147483647 - 1 so that the expression stays an int.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileIntegerTest,
    ::testing::Values(IntCase{"0", 0}, IntCase{"42", 42}, IntCase{"-5", -5}, IntCase{"+7", 7},
                      IntCase{"  13  ", 13}, IntCase{"007", 7}, IntCase{"2147483647", 2147483647},
                      IntCase{"-2147483648", -2147483647 - 1}, IntCase{"2147483648", 77},
                      IntCase{"-2147483649", 77}, IntCase{"4294967297", 77},
                      IntCase{"99999999999999999999", 77}, IntCase{"12abc", 77}, IntCase{"abc", 77},
                      IntCase{"", 77}, IntCase{"-", 77}, IntCase{"+", 77}, IntCase{"+-5", 77},
                      IntCase{"--5", 77}, IntCase{"1 2", 77}, IntCase{"0x10", 77}, IntCase{"1.5", 77}),
    brivak::test::NamedBy<IntCase>([](const IntCase& c) { return std::string(c.value); }));

TEST(IniDocumentTest, ReadIntegerDefaultWhenMissing) {
  const IniDocument doc = IniDocument::Parse("[s]\n");
  EXPECT_EQ(doc.ReadInteger("s", "k", -3), -3);
}

TEST(IniDocumentTest, ReadBoolIsNonZeroInteger) {
  // ReadBool is a non-zero ReadInteger. "yes" is not an integer, so the default comes back either
  // way: true stays true and false stays false.
  const IniDocument doc = IniDocument::Parse("[s]\nzero=0\none=1\ntwo=-2\nword=yes\n");
  EXPECT_FALSE(doc.ReadBool("s", "zero", true));
  EXPECT_TRUE(doc.ReadBool("s", "one", false));
  EXPECT_TRUE(doc.ReadBool("s", "two", false));
  EXPECT_TRUE(doc.ReadBool("s", "word", true));
  EXPECT_FALSE(doc.ReadBool("s", "word", false));
  EXPECT_TRUE(doc.ReadBool("s", "missing", true));
}

// ---- Writing -------------------------------------------------------------------------------------

TEST(IniDocumentTest, WriteKeepsExistingSpellingAndReplacesTheReadDuplicate) {
  // Section and key are matched ignoring case. Only the first "PassWord", the one Read returns, is
  // replaced, and its spelling stays; the later duplicate is left untouched.
  IniDocument doc = IniDocument::Parse("[Main]\nPassWord=old\npassword=shadow\n");
  doc.Write("MAIN", "PASSWORD", "new");
  // Serialize ends every line with CRLF, whatever line ends the parsed text used.
  EXPECT_EQ(doc.Serialize(), "[Main]\r\nPassWord=new\r\npassword=shadow\r\n");
  EXPECT_EQ(doc.ReadString("main", "password", ""), "new");
}

TEST(IniDocumentTest, WriteAppendsKeyAndSection) {
  IniDocument doc = IniDocument::Parse("[a]\nx=1\n");
  // A new key is appended at the end of its section.
  doc.Write("a", "y", "2");
  // A new section is appended at the end, with a blank line before its header.
  doc.Write("B", "z", "3");
  // WriteInteger takes 64-bit values; -9000000000 lies outside the int range that ReadInteger
  // accepts.
  doc.WriteInteger("B", "n", -9000000000LL);
  doc.WriteBool("B", "t", true);
  // WriteBool writes 1 for true and 0 for false.
  doc.WriteBool("B", "f", false);
  EXPECT_EQ(doc.Serialize(),
            "[a]\r\nx=1\r\ny=2\r\n\r\n[B]\r\nz=3\r\nn=-9000000000\r\nt=1\r\nf=0\r\n");
}

TEST(IniDocumentTest, WriteCannotInjectLines) {
  IniDocument doc;
  // Each CR and each LF in the value becomes a space: the "\r\n" turns into two spaces and the
  // lone "\n" into one, so no [evil] section appears.
  doc.Write("s", "k", "v\r\n[evil]\nPassword=x");
  const IniDocument back = IniDocument::Parse(doc.Serialize());
  EXPECT_EQ(back.SectionNames(), (std::vector<std::string>{"s"}));
  EXPECT_EQ(back.ReadString("s", "k", ""), "v  [evil] Password=x");
}

TEST(IniDocumentTest, EraseSectionRemovesEverySectionOfThatName) {
  IniDocument doc = IniDocument::Parse("[a]\nk=1\n[B]\nk=2\n[b]\nk=3\n[c]\nk=4\n");
  // The match ignores case, so both [B] and [b] go and [a] and [c] stay.
  doc.EraseSection("b");
  EXPECT_EQ(doc.SectionNames(), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(doc.Read("b", "k").has_value());
  // The sections after the erased ones are still found, a new one goes at the end, and a copy
  // finds the same sections as the original.
  EXPECT_EQ(doc.Read("C", "k"), "4");
  // Once erased, "b" is new again and is appended at the end as a fresh section.
  doc.Write("b", "k", "5");
  doc.Write("A", "k", "6");
  // The copy must find its sections just as the original does, including the one appended after
  // the erase.
  const IniDocument copy = doc;
  EXPECT_EQ(copy.SectionNames(), (std::vector<std::string>{"a", "c", "b"}));
  EXPECT_EQ(copy.Read("B", "k"), "5");
  EXPECT_EQ(copy.Read("a", "k"), "6");
  EXPECT_EQ(copy.Serialize(), "[a]\r\nk=6\r\n\r\n[c]\r\nk=4\r\n\r\n[b]\r\nk=5\r\n");
}

TEST(IniDocumentTest, EraseKeyRemovesDuplicatesToo) {
  IniDocument doc = IniDocument::Parse("[s]\nk=1\nK=2\nx=3\n");
  // Every case variant of the key is removed, not only the first match.
  doc.EraseKey("S", "k");
  EXPECT_FALSE(doc.Read("s", "k").has_value());
  EXPECT_EQ(doc.KeyNames("s"), (std::vector<std::string>{"x"}));
}

TEST(IniDocumentTest, RoundTripKeepsSectionsAndKeys) {
  // The text includes a comment line, a key with spaces around '=' and a value with trailing
  // spaces, and an empty value.
  const std::string text = "; header\r\n[One]\r\na=1\r\nB = two words \r\n\r\n[Two]\r\nc=\r\n";
  const IniDocument doc = IniDocument::Parse(text);
  const IniDocument back = IniDocument::Parse(doc.Serialize());
  ASSERT_EQ(back.Sections().size(), 2u);
  EXPECT_EQ(back.SectionNames(), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(back.ReadString("one", "b", "?"), "two words");
  EXPECT_EQ(back.ReadString("two", "c", "?"), "");
  // Serializing the reparsed text gives the same result, so a single pass through Serialize is
  // stable.
  EXPECT_EQ(back.Serialize(), doc.Serialize());
}

// ---- Files ---------------------------------------------------------------------------------------

TEST(IniFileTest, MissingFileReadsEmptyAndWriteCreatesIt) {
  TempDir dir;
  // The file does not exist yet. Reads treat it as an empty document and return defaults.
  IniFile file(brivak::test::Disk(), dir.File("a.ini"));
  EXPECT_FALSE(file.Exists());
  EXPECT_TRUE(file.SectionNames().empty());
  EXPECT_EQ(file.ReadString("s", "k", "def"), "def");
  file.WriteString("s", "k", "v");
  EXPECT_TRUE(file.Exists());
  EXPECT_EQ(ReadAll(file.Path()), "[s]\r\nk=v\r\n");
  // On POSIX, a file created without privateFile gets mode 0644.
  if (test::kPosixFileModes) EXPECT_EQ(ModeOf(file.Path()), 0644u);
}

TEST(IniFileTest, EachOperationSeesChangesMadeByOthers) {
  TempDir dir;
  IniFile file(brivak::test::Disk(), dir.File("a.ini"));
  // The file is rewritten behind the IniFile's back; every later call must reload it.
  WriteAll(file.Path(), "[s]\nn=1\n");
  EXPECT_EQ(file.ReadInteger("s", "n", 0), 1);
  WriteAll(file.Path(), "[s]\nn=2\nflag=1\n[t]\n");
  EXPECT_EQ(file.ReadInteger("s", "n", 0), 2);
  EXPECT_TRUE(file.ReadBool("s", "flag", false));
  EXPECT_TRUE(file.SectionExists("T"));
  // The section is matched ignoring case and the erase is saved to the file on disk.
  file.EraseSection("S");
  EXPECT_EQ(file.SectionNames(), (std::vector<std::string>{"t"}));
}

TEST(IniFileTest, PrivateFileIsCreatedOwnerOnly) {
  BRIVAK_SKIP_WITHOUT_FILE_MODES();
  TempDir dir;
  // privateFile makes a newly created file owner-only (0600).
  IniFile file(brivak::test::Disk(), dir.File("users.dat"),
               IniFile::Options{.privateFile = true, .processLock = false});
  file.WriteString("u", "Password", "h");
  EXPECT_EQ(ModeOf(file.Path()), 0600u);
}

TEST(IniFileTest, ExistingFileKeepsItsMode) {
  BRIVAK_SKIP_WITHOUT_FILE_MODES();
  TempDir dir;
  const std::string path = dir.File("a.ini");
  WriteAll(path, "[s]\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  // For an existing file, privateFile does not change its mode: 0640 survives a write.
  IniFile file(brivak::test::Disk(), path, IniFile::Options{.privateFile = true, .processLock = false});
  file.WriteString("s", "k", "v");
  EXPECT_EQ(ModeOf(path), 0640u);
}

TEST(IniFileTest, ProcessLockUsesLockFileBeside) {
  TempDir dir;
  // With processLock, a lock file named "<path>.lock" is made beside the file and is still there
  // after the calls.
  IniFile file(brivak::test::Disk(), dir.File("a.ini"),
               IniFile::Options{.privateFile = false, .processLock = true});
  file.WriteString("s", "k", "v");
  EXPECT_EQ(file.ReadString("s", "k", ""), "v");
  EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"a.ini", "a.ini.lock"}));
}

TEST(IniFileTest, ModifyThatThrowsLeavesFileUnchanged) {
  TempDir dir;
  IniFile file(brivak::test::Disk(), dir.File("a.ini"));
  file.WriteString("s", "k", "v");
  // Modify runs the lambda on a loaded document. When the lambda throws, nothing is saved and the
  // exception reaches the caller unchanged.
  EXPECT_THROW(file.Modify([](IniDocument& doc) {
    doc.Write("s", "k", "changed");
    throw std::logic_error("stop");
  }),
               std::logic_error);
  EXPECT_EQ(file.ReadString("s", "k", ""), "v");
}

TEST(IniFileTest, FailedWriteThrowsWithPathAndLeavesNoTemporaryFile) {
  TempDir dir;
  // The parent folder "missing" does not exist, so the save must fail.
  const std::string path = dir.File("missing/a.ini");
  IniFile file(brivak::test::Disk(), path);
  try {
    file.WriteString("s", "k", "v");
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    // The message names the path.
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    // The reason is the system's own wording of a missing folder.
    if (test::kPosixFileModes) {
      EXPECT_NE(std::string(e.what()).find(std::strerror(ENOENT)), std::string::npos) << e.what();
    } else {
      // Where errno wording is unavailable, the message must still hold more than the path plus
      // two characters of reason.
      EXPECT_GT(std::string(e.what()).size(), path.size() + 2) << e.what();
    }
  }
  // Neither a temporary file nor the "missing" folder is left in the directory.
  EXPECT_TRUE(FilesIn(dir.Path()).empty());
}

class IniFileConcurrencyTest : public ::testing::TestWithParam<bool> {};

// Every WriteString reads, changes and rewrites the whole file. If two threads were not
// serialized, one could overwrite another's new key. The parameter runs the test both with and
// without the process lock.
TEST_P(IniFileConcurrencyTest, ConcurrentModifyLosesNoKey) {
  TempDir dir;
  IniFile file(brivak::test::Disk(), dir.File("a.ini"),
               IniFile::Options{.privateFile = false, .processLock = GetParam()});
  constexpr int kThreads = 4;
  constexpr int kWrites = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&file, t] {
      for (int i = 0; i < kWrites; ++i) {
        // Each thread writes only to its own section, with keys k0 to k24, so each section must
        // end with exactly 25 keys.
        file.WriteString("s" + std::to_string(t), "k" + std::to_string(i), std::to_string(i));
        (void)file.ReadInteger("s0", "k0", 0);
      }
    });
  }
  for (std::thread& th : threads) th.join();
  const IniDocument doc = file.Load();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(doc.KeyNames("s" + std::to_string(t)).size(), static_cast<size_t>(kWrites));
  }
}

INSTANTIATE_TEST_SUITE_P(Lock, IniFileConcurrencyTest, ::testing::Bool());

// ---- Multi-line escapes --------------------------------------------------------------------------

struct EscapeCase {
  const char* raw;
  const char* escaped;
};

class IniFileEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(IniFileEscapeTest, EscapesAndReadsBack) {
  EXPECT_EQ(EscapeMultiline(GetParam().raw), GetParam().escaped);
  EXPECT_EQ(UnescapeMultiline(GetParam().escaped), GetParam().raw);
}

// CRLF becomes \n, a lone CR becomes \r, a lone LF becomes \l, and a backslash is doubled. For
// example, "\n\r\r\n\\" turns into \l, then \r for the first CR, whose next character is another
// CR, then \n for the CR LF pair, then \\.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniFileEscapeTest,
    ::testing::Values(EscapeCase{"", ""}, EscapeCase{"plain", "plain"}, EscapeCase{"a\r\nb", "a\\nb"},
                      EscapeCase{"a\rb", "a\\rb"}, EscapeCase{"a\nb", "a\\lb"},
                      EscapeCase{"c:\\dir", "c:\\\\dir"},
                      EscapeCase{"literal \\n text", "literal \\\\n text"},
                      EscapeCase{"\n\r\r\n\\", "\\l\\r\\n\\\\"}, EscapeCase{"\r\n\r\n", "\\n\\n"}),
    brivak::test::NamedBy<EscapeCase>([](const EscapeCase& c) { return std::string(c.raw); }));

TEST(IniFileEscapeTest, UnknownEscapesAndTrailingBackslashStayVerbatim) {
  // Unknown escapes such as \t and a trailing lone backslash are kept as written. That is why the
  // undoubled path "c:\temp\x" reads back unchanged.
  EXPECT_EQ(UnescapeMultiline("a\\tb"), "a\\tb");
  EXPECT_EQ(UnescapeMultiline("end\\"), "end\\");
  EXPECT_EQ(UnescapeMultiline("c:\\temp\\x"), "c:\\temp\\x");
}

TEST(IniFileEscapeTest, EscapedValueSurvivesFile) {
  TempDir dir;
  IniFile file(brivak::test::Disk(), dir.File("a.ini"));
  // The text mixes CRLF, a lone LF, a lone CR and a literal backslash-n.
  const std::string text = "line one\r\nline \\n two\nthree\r";
  // After escaping, the value has no CR or LF, so the file's replacement of line breaks with
  // spaces never touches it.
  file.WriteString("s", "k", EscapeMultiline(text));
  EXPECT_EQ(UnescapeMultiline(file.ReadString("s", "k", "")), text);
}

}  // namespace
}  // namespace brivak
