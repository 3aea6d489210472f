#include "git/redact.h"

#include <gtest/gtest.h>

namespace larkspire::git {
namespace {

TEST(RedactTest, URLRuleMasksOnlyUserInformation) {
  struct Case {
    std::string in, masked, stripped;
  } cases[] = {
      {"https://user:token@host/r.git", "https://***@host/r.git", "https://host/r.git"},
      {"https://user@host/r", "https://***@host/r", "https://host/r"},
      // An SSH login name is kept where the URL is stored; only a password goes.
      {"ssh://git@host:22/r", "ssh://***@host:22/r", "ssh://git@host:22/r"},
      {"SSH://git:pw@host/r", "SSH://***@host/r", "SSH://git@host/r"},
      {"git+ssh://:pw@host/r", "git+ssh://***@host/r", "git+ssh://host/r"},
      {"https://host/path@branch", "https://host/path@branch", "https://host/path@branch"},
      // The user information ends at the last "@" of the authority.
      {"https://user:p@ss@host/r", "https://***@host/r", "https://host/r"},
      {"https://:p@ss@[::1]:8080/r", "https://***@[::1]:8080/r", "https://[::1]:8080/r"},
      {"https://host?to=a@b", "https://host?to=a@b", "https://host?to=a@b"},
      // Tokens in the query are credentials too; the other parameters stay.
      {"https://host/r?access_token=t1", "https://host/r?access_token=***", "https://host/r"},
      {"https://host/r?a=1&private_token=t1&b=2#f", "https://host/r?a=1&private_token=***&b=2#f",
       "https://host/r?a=1&b=2#f"},
      {"https://u:p@host/r?b=2&API_KEY=k&pat=t", "https://***@host/r?b=2&API_KEY=***&pat=***",
       "https://host/r?b=2"},
      {"git@host:owner/r.git", "git@host:owner/r.git", "git@host:owner/r.git"},
      {"https://host/r", "https://host/r", "https://host/r"},
      {"--upload-pack=x", "--upload-pack=x", "--upload-pack=x"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RedactURL(c.in), c.masked);
    EXPECT_EQ(StripURLCredentials(c.in), c.stripped);
  }
  EXPECT_EQ(RedactArgs({"push", "https://u:p@h/r", "main"}),
            (std::vector<std::string>{"push", "https://***@h/r", "main"}));
}

TEST(RedactTest, TextRuleMasksEveryURLInsideMessages) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"fatal: unable to access 'https://user:tok@host/r/': 403",
       "fatal: unable to access 'https://***@host/r/': 403"},
      {"a https://u:p@one/x and http://v@two done", "a https://***@one/x and http://***@two done"},
      {"remote: see https://host/path@v1 for details",
       "remote: see https://host/path@v1 for details"},
      {"pushing to https://u:p@host", "pushing to https://***@host"},
      {"'https://u:p@ss@host/r/' and 'http://v:q@w@[::1]/x'",
       "'https://***@host/r/' and 'http://***@[::1]/x'"},
      {"fatal: unable to access 'https://host/r.git?access_token=t0k/': 403",
       "fatal: unable to access 'https://host/r.git?access_token=***': 403"},
      {"see https://host/x?private_token=t0k&page=2 now",
       "see https://host/x?private_token=***&page=2 now"},
      {"no urls here @ all", "no urls here @ all"},
      {"ends with ://", "ends with ://"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(RedactText(c.in), c.out);
  }
}

TEST(RedactTest, CapKeepsFiveHundredBytesAfterTrimming) {
  std::string exact(500, 'x');
  EXPECT_EQ(CapOutput("  \n" + exact + "\n\t"), exact);
  EXPECT_EQ(CapOutput(exact + "y"), exact + "\u2026");
  // The cut counts bytes and may split a character.
  std::string wide = std::string(499, 'a') + "\u00e9";
  EXPECT_EQ(CapOutput(wide + "z"), std::string(499, 'a') + "\xc3" + "\u2026");
  EXPECT_EQ(CapOutput(" \n "), "");
}

}  // namespace
}  // namespace larkspire::git
