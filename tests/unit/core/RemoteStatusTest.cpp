/*
 * Checks the text of the status reply a remote query gets, built by ReturnQuery from a
 * StatusRecord, and the status word chosen by GetBrivakStatus. The reply is sixteen tagged
 * elements joined by a lone CR with no trailing separator. Times are given in milliseconds in the
 * record and appear as whole seconds.
 */
#include <gtest/gtest.h>

#include "proj/core/remote/RemoteStatus.h"

namespace brivak::core {
namespace {

// A record whose times give easy seconds: 61999 ms of idle truncates to 61, and 3 600 500 ms of
// uptime to 3600. Locked at 3 000 000 ms, the lock time is (3 600 500 − 3 000 000) / 1000 = 600.
StatusRecord SampleRecord() {
  StatusRecord r;
  r.computername = "WS-12";
  r.internalip = "127.0.1.20";
  r.mac = "00112233AABB";
  r.group = "(n/a)";
  r.status = "Locked";
  r.idleMs = 61999;
  r.uptimeMs = 3'600'500;
  r.currentuser = "alice";
  r.brivakversion = "3.1.0.0";
  r.masterip = "127.0.1.2";
  r.layoutFile = "/home/alice/.local/share/Brivak 3.0/layouts/html/bluegeneric.html";
  r.remoteSession = false;
  r.cpuPercent = 17;
  r.lockedWhen = 3'000'000;
  return r;
}

// Expects a fixed "comment" and a ram of 0 whatever the record holds, and only the file name of
// the layout path.
TEST(RemoteStatusTest, SixteenElementsJoinedByCR) {
  EXPECT_EQ(ReturnQuery(SampleRecord()),
            "<computername>WS-12</computername>\r<internalip>127.0.1.20</internalip>\r"
            "<mac>00112233AABB</mac>\r<group>(n/a)</group>\r<status>Locked</status>\r"
            "<idletime>61</idletime>\r<uptime>3600</uptime>\r<currentuser>alice</currentuser>\r"
            "<brivakversion>3.1.0.0</brivakversion>\r<comments>comment</comments>\r"
            "<masterip>127.0.1.2</masterip>\r<layout>bluegeneric.html</layout>\r<rdp>0</rdp>\r"
            "<cpu>17</cpu>\r<ram>0</ram>\r<locktime>600</locktime>");
}

// Values are not escaped and an empty field gives an empty element. A remote session shows as -1
// in rdp, and the layout name is cut after the last backslash as well as after a slash.
TEST(RemoteStatusTest, ValuesAreInsertedAsTheyAreAndTicksDoNotWrap) {
  StatusRecord r = SampleRecord();
  r.computername = "";
  r.currentuser = "a<b>&c";
  r.remoteSession = true;
  r.layoutFile = "C:\\layouts\\slf\\simple.slf";
  // 64-bit tick values: 5 000 000 000 − 4 999 000 000 = 1 000 000 ms, so the expected lock time is
  // 1000 seconds.
  r.uptimeMs = 5'000'000'000ULL;  // past 49.7 days of 32-bit ticks
  r.lockedWhen = 4'999'000'000ULL;
  const std::string q = ReturnQuery(r);
  EXPECT_NE(q.find("<computername></computername>\r"), std::string::npos);
  EXPECT_NE(q.find("<currentuser>a<b>&c</currentuser>"), std::string::npos);
  EXPECT_NE(q.find("<rdp>-1</rdp>"), std::string::npos);
  EXPECT_NE(q.find("<layout>simple.slf</layout>"), std::string::npos);
  EXPECT_NE(q.find("<uptime>5000000</uptime>"), std::string::npos);
  EXPECT_NE(q.find("<locktime>1000</locktime>"), std::string::npos);
  EXPECT_EQ(q.find('\n'), std::string::npos);
  r.lockedWhen = r.uptimeMs + 1;  // a launch "after now" cannot give a huge lock time
  EXPECT_NE(ReturnQuery(r).find("<locktime>0</locktime>"), std::string::npos);
}

// The second argument, when true, gives "Unlocking" whatever the first holds. Otherwise the first
// chooses between "Locked" and "Unlocked".
TEST(RemoteStatusTest, Status) {
  EXPECT_EQ(GetBrivakStatus(true, false), "Locked");
  EXPECT_EQ(GetBrivakStatus(false, false), "Unlocked");
  EXPECT_EQ(GetBrivakStatus(true, true), "Unlocking");
  EXPECT_EQ(GetBrivakStatus(false, true), "Unlocking");
}

}  // namespace
}  // namespace brivak::core
