#include "base/url_credentials.h"

#include <gtest/gtest.h>

namespace larkspire::base {
namespace {

TEST(URLCredentialsTest, MasksUpToTheLastAtOfTheAuthority) {
  struct Case {
    std::string in, value, text;
  } cases[] = {
      // Passwords holding "@", ":" and escapes are masked whole.
      {"https://user:p@ss@host/r", "https://***@host/r", "https://***@host/r"},
      {"https://user:a@b@c@host:8443/r", "https://***@host:8443/r", "https://***@host:8443/r"},
      {"https://user:p:w:x@host/r", "https://***@host/r", "https://***@host/r"},
      {"https://user%40corp:p%40ss@host/r", "https://***@host/r", "https://***@host/r"},
      {"https://:s3cret@host/r", "https://***@host/r", "https://***@host/r"},
      {"https://user:@host/r", "https://***@host/r", "https://***@host/r"},
      {"https://@host/r", "https://***@host/r", "https://***@host/r"},
      {"file://user:s3cretPW@host/x", "file://***@host/x", "file://***@host/x"},
      // IPv6 hosts keep their brackets and port.
      {"https://u:p@[::1]:8080/r", "https://***@[::1]:8080/r", "https://***@[::1]:8080/r"},
      {"ssh://git:p@w@[fe80::1%25eth0]/r", "ssh://***@[fe80::1%25eth0]/r",
       "ssh://***@[fe80::1%25eth0]/r"},
      {"https://[::1]/r@v1", "https://[::1]/r@v1", "https://[::1]/r@v1"},
      // An "@" after the authority belongs to the path, query or fragment.
      {"https://host/path@branch", "https://host/path@branch", "https://host/path@branch"},
      {"https://host?mail=a@b", "https://host?mail=a@b", "https://host?mail=a@b"},
      {"https://host#a@b", "https://host#a@b", "https://host#a@b"},
      {"https://u:p@host?next=https://v:q@other/", "https://***@host?next=https://***@other/",
       "https://***@host?next=https://***@other/"},
      // A "'" may stand in a password; it does not end the authority.
      {"https://u:it's@host/r", "https://***@host/r", "https://***@host/r"},
      // Only free text ends an authority at white space and quotes.
      {"https://host and mail a@b", "https://***@b", "https://host and mail a@b"},
      {"\"https://u:p@host\",\"x\":\"a@b\"", "\"https://***@b\"",
       "\"https://***@host\",\"x\":\"a@b\""},
      {"git@host:owner/r.git", "git@host:owner/r.git", "git@host:owner/r.git"},
      {"ends with ://", "ends with ://", "ends with ://"},
      {"://@", "://***@", "://***@"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MaskURLCredentials(c.in, URLScope::Value), c.value);
    EXPECT_EQ(MaskURLCredentials(c.in, URLScope::Text), c.text);
  }
}

TEST(URLCredentialsTest, MasksTheValuesOfSecretQueryParameters) {
  struct Case {
    std::string in, value, text;
  } cases[] = {
      {"https://h/r?access_token=t1", "https://h/r?access_token=***",
       "https://h/r?access_token=***"},
      {"https://h/r?a=1&Private_Token=t1&b=2#f", "https://h/r?a=1&Private_Token=***&b=2#f",
       "https://h/r?a=1&Private_Token=***&b=2#f"},
      {"https://u:p@h?apikey=k&client_secret=s&gitlab_pat=p&pass=x",
       "https://***@h?apikey=***&client_secret=***&gitlab_pat=***&pass=x",
       "https://***@h?apikey=***&client_secret=***&gitlab_pat=***&pass=x"},
      // A URL in another's query is masked as well.
      {"https://h/r?next=https://h2/?token=t&x=1", "https://h/r?next=https://h2/?token=***&x=1",
       "https://h/r?next=https://h2/?token=***&x=1"},
      // Only free text ends the query at white space and at a closing quote.
      {"'https://h/r?token=t/': 403", "'https://h/r?token=***", "'https://h/r?token=***': 403"},
      {"https://h/r?token=t k", "https://h/r?token=***", "https://h/r?token=*** k"},
      {"https://h/r?token=it's", "https://h/r?token=***", "https://h/r?token=***"},
      // No query, no name, no value, or no URL: nothing to mask.
      {"https://h/token=t?", "https://h/token=t?", "https://h/token=t?"},
      {"https://h/r?=t&token&token=", "https://h/r?=t&token&token=", "https://h/r?=t&token&token="},
      {"see ?token=t", "see ?token=t", "see ?token=t"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(MaskURLCredentials(c.in, URLScope::Value), c.value);
    EXPECT_EQ(MaskURLCredentials(c.in, URLScope::Text), c.text);
    EXPECT_EQ(MaskURLCredentials(c.text, URLScope::Text), c.text);  // masks to itself
  }
}

TEST(URLCredentialsTest, MasksEveryURLOfAText) {
  EXPECT_EQ(MaskURLCredentials("fetch https://a:p@1@one/x, then ssh://b:q@two:22/y and "
                               "'http://c@three' <ftp://d:r@four>\nhttps://plain/z@v"),
            "fetch https://***@one/x, then ssh://***@two:22/y and "
            "'http://***@three' <ftp://***@four>\nhttps://plain/z@v");
}

TEST(URLCredentialsTest, FindsTheSpanAndWhereToGoOn) {
  std::string_view text = "x https://u:p@h/r y";
  std::size_t next = 0;
  auto info = FindURLUserInfo(text, 0, URLScope::Text, &next);
  ASSERT_TRUE(info.has_value());
  EXPECT_EQ(text.substr(info->Begin, info->At - info->Begin), "u:p");
  EXPECT_EQ(text[info->End], '/');
  EXPECT_EQ(next, info->End);
  EXPECT_FALSE(FindURLUserInfo(text, next, URLScope::Text, &next).has_value());
  EXPECT_EQ(next, text.size());
}

}  // namespace
}  // namespace larkspire::base
