// The options dialog's "Server Status": the last 100 remote commands served, with time, address,
// command and outcome, and never a password (neither from the query nor from a POST body).
#include "proj/core/remote/CommandHistory.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/fake/FakeClock.h"

namespace brivak::core {
namespace {

// Replies by target prefix: "/unlock" and "/lock" get 200 with a reason, and anything else gets
// 404 with an empty reason. The calls counter shows how many requests reached it.
class FixedReplies : public RequestHandler {
 public:
  HttpReply Handle(const HttpRequest& request) override {
    ++calls;
    if (request.target.rfind("/unlock", 0) == 0) return HttpReply{200, "unlocking"};
    if (request.target.rfind("/lock", 0) == 0) return HttpReply{200, "locked"};
    return HttpReply{404, ""};
  }
  int calls = 0;
};

TEST(CommandHistoryTest, EachLineHasTheTimeTheAddressTheCommandAndTheOutcomeButNoPassword) {
  platform::FakeClock clock;  // 2026-12-09 10:00:00
  CommandHistory history(clock);
  FixedReplies inner;
  // RecordingHandler passes each request on to inner and records the request together with the
  // reply in history.
  RecordingHandler handler(inner, history);
  EXPECT_EQ(
      handler.Handle({"GET", "/unlock?s_username=&s_password=Geheim%20123", "", "", "127.0.0.1"}).reason,
      "unlocking");
  // Advancing 1500 ms shows as 10:00:01 in the next two lines, so times are cut to whole seconds.
  clock.Advance(1500);
  handler.Handle({"POST", "/lock", "s_username=admin&s_password=Geheim 123",
                  "application/x-www-form-urlencoded", "127.0.0.2"});
  handler.Handle({"GET", "/nothing", "", "", "0:0:0:0:0:0:0:1"});
  EXPECT_EQ(inner.calls, 3);
  const std::vector<std::string> lines = history.Lines();
  ASSERT_EQ(lines.size(), 3u);
  // Only the method and the path are kept, with the query cut off. Fields are separated by two
  // blanks, and the outcome is the reply's reason, or its status code when the reason is empty, as
  // in the 404 line.
  EXPECT_EQ(lines[0], "12/9/2026 10:00:00 AM  127.0.0.1  GET /unlock  unlocking");
  EXPECT_EQ(lines[1], "12/9/2026 10:00:01 AM  127.0.0.2  POST /lock  locked");
  EXPECT_EQ(lines[2], "12/9/2026 10:00:01 AM  0:0:0:0:0:0:0:1  GET /nothing  404");
  for (const std::string& line : lines) {
    EXPECT_EQ(line.find("Geheim"), std::string::npos) << line;
    EXPECT_EQ(line.find("s_password"), std::string::npos) << line;
  }
}

TEST(CommandHistoryTest, KeepsTheLastHundredOldestFirst) {
  platform::FakeClock clock;
  CommandHistory history(clock);
  // From 250 records the 150 oldest are dropped, so query150 comes first and query249 last.
  for (int i = 0; i < 250; ++i)
    history.Record({"GET", "/query" + std::to_string(i), "", "", "127.0.0.1"}, {200, "ok"});
  const std::vector<std::string> lines = history.Lines();
  ASSERT_EQ(lines.size(), CommandHistory::kCapacity);
  EXPECT_NE(lines.front().find("GET /query150  ok"), std::string::npos) << lines.front();
  EXPECT_NE(lines.back().find("GET /query249  ok"), std::string::npos) << lines.back();
}

TEST(CommandHistoryTest, ALineBreakInTheTargetCannotForgeALine) {
  platform::FakeClock clock;
  CommandHistory history(clock);
  // The CR LF inside the target must not split the record, so it stays one line with neither
  // character in it.
  history.Record(
      {"GET", "/query\r\n12/9/2026 9:00:00 AM  127.0.0.9  GET /unlock  unlocking", "", "", "127.0.0.1"},
      {200, "ok"});
  const std::vector<std::string> lines = history.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].find('\n'), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find('\r'), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace brivak::core
