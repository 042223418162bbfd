#include "manager/core/web/WebSecurity.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace brivak::manager {
namespace {

TEST(WebSecurityTest, Base64DecodesWithAndWithoutPadding) {
  EXPECT_EQ(Base64Decode("YWRtaW46c2VjcmV0"), "admin:secret");
  EXPECT_EQ(Base64Decode("YQ=="), "a");
  EXPECT_EQ(Base64Decode("YQ"), "a");
  EXPECT_EQ(Base64Decode("YWI="), "ab");
  EXPECT_EQ(Base64Decode(""), "");
  EXPECT_EQ(Base64Decode("w6k6w6k="), "\xC3\xA9:\xC3\xA9");
}

TEST(WebSecurityTest, Base64RejectsMalformedText) {
  for (const char* bad : {"Y", "YQ=", "Y===", "YW*i", "YQ==YQ==", "YW Jj", "=YQ"}) {
    EXPECT_EQ(Base64Decode(bad), std::nullopt) << bad;
  }
}

TEST(WebSecurityTest, BasicAuthorizationTable) {
  struct Case {
    const char* header;
    std::optional<BasicCredentials> expected;
  };
  const Case cases[] = {
      {"Basic YWRtaW46c2VjcmV0", BasicCredentials{"admin", "secret"}},
      {"basic YWRtaW46c2VjcmV0", BasicCredentials{"admin", "secret"}},
      {"BASIC   YWRtaW46c2VjcmV0 ", BasicCredentials{"admin", "secret"}},
      {"Basic YWRtaW46YTpi", BasicCredentials{"admin", "a:b"}},  // "admin:a:b"
      {"Basic OnB3", BasicCredentials{"", "pw"}},                // ":pw"
      {"Basic YWRtaW4=", std::nullopt},                          // "admin", no colon
      {"Bearer YWRtaW46c2VjcmV0", std::nullopt},
      {"Digest username=\"admin\"", std::nullopt},
      {"Basic", std::nullopt},
      {"Basic !!!", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseBasicAuthorization(c.header), c.expected) << c.header;
}

TEST(WebSecurityTest, SiteVerdictTable) {
  using V = SiteVerdict;
  struct Case {
    const char* what;
    RequestSite site;
    V expected;
  };
  const std::optional<std::string_view> none;
  const Case cases[] = {
      {"no browser headers", {"127.0.0.1:888", none, none, none}, V::kNoEvidence},
      {"typed address", {"127.0.0.1:888", none, none, "none"}, V::kSameOrigin},
      {"link on own page", {"127.0.0.1:888", none, "http://127.0.0.1:888/manager", "same-origin"},
       V::kSameOrigin},
      {"own referer only", {"127.0.0.1:888", none, "http://127.0.0.1:888/view/computer?PC1", none},
       V::kSameOrigin},
      {"own origin", {"127.0.0.1:888", "http://127.0.0.1:888", none, none}, V::kSameOrigin},
      {"host case and default port", {"Manager", "http://manager:80", "HTTP://MANAGER/x", none},
       V::kSameOrigin},
      {"https default port", {"manager", "https://manager:443", none, none}, V::kSameOrigin},
      {"fetch site cross-site", {"127.0.0.1:888", none, none, "cross-site"}, V::kCrossSite},
      {"fetch site same-site", {"127.0.0.1:888", none, none, "same-site"}, V::kCrossSite},
      {"fetch site unknown", {"127.0.0.1:888", none, none, "bogus"}, V::kCrossSite},
      {"foreign origin", {"127.0.0.1:888", "http://127.0.0.2:888", none, none}, V::kCrossSite},
      {"other port", {"127.0.0.1:888", "http://127.0.0.1:8080", none, none}, V::kCrossSite},
      {"null origin", {"127.0.0.1:888", "null", none, none}, V::kCrossSite},
      {"foreign referer", {"127.0.0.1:888", none, "http://127.0.0.2/page", none}, V::kCrossSite},
      {"host as prefix", {"127.0.0.1:888", none, "http://127.0.0.1:8889/", none}, V::kCrossSite},
      {"userinfo trick", {"127.0.0.1:888", none, "http://127.0.0.1:888@127.0.0.2/", none},
       V::kCrossSite},
      {"malformed referer", {"127.0.0.1:888", none, "127.0.0.1:888/manager", none}, V::kCrossSite},
      {"other scheme", {"127.0.0.1:888", "file://127.0.0.1:888", none, none}, V::kCrossSite},
      {"no host", {none, "http://127.0.0.1:888", none, none}, V::kCrossSite},
      {"good origin, foreign referer",
       {"127.0.0.1:888", "http://127.0.0.1:888", "http://127.0.0.2/", none}, V::kCrossSite},
      {"good referer, cross-site fetch",
       {"127.0.0.1:888", none, "http://127.0.0.1:888/manager", "cross-site"}, V::kCrossSite},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeRequestSite(c.site), c.expected) << c.what;
}

}  // namespace
}  // namespace brivak::manager
