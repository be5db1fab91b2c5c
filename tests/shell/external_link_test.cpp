/*
 * Checks opens_in_browser against a table: http and https in either letter case pass when a host
 * follows, while other schemes and a missing host are refused.
 */
#include <gtest/gtest.h>

#include "external_link.hpp"

namespace tellaro {
namespace {

TEST(ExternalLink, OnlyWebPagesWithAHostGoToTheBrowser) {
  struct Case {
    const char* uri;
    bool expected;
  } cases[] = {
      {"https://dash.cloudflare.com/", true},
      {"http://example.org/a?b=c#d", true},
      {"HTTPS://Example.org", true},
      {"tellaro://tellaro.localhost/index.html", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.org", false},
      {"https:", false},
      {"https:///path-only", false},
      {"", false},
      {"about:blank", false},
  };
  // The URI is printed because all rows share this one line.
  for (const auto& c : cases) EXPECT_EQ(opens_in_browser(c.uri), c.expected) << c.uri;
}

}  // namespace
}  // namespace tellaro
