// The exact text of the settings document and its strict decoding.

#include "config/json.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "testing/matchers.h"

namespace larkspire::config {
namespace {

using ::larkspire::testing::IsOkAndHolds;

using Strings = std::vector<std::string>;

// The closing line break inside the raw string is the trailing newline that ToJSON appends, so it
// is compared too. Keys such as language and exportPath are missing because their rows are
// Write::UnlessEmpty and their defaults are empty; queueWidth and signingFormat have the same
// setting but appear, since their defaults are not.
constexpr const char* kDefaultDocument = R"({
  "version": 1,
  "theme": "system",
  "accent": "system",
  "density": "comfortable",
  "motion": "system",
  "logging": {
    "level": "info",
    "maxSizeMB": 10,
    "maxFiles": 5
  },
  "updates": {
    "autoCheck": true,
    "autoDownload": false
  },
  "general": {
    "openAtLogin": false,
    "globalShortcutEnabled": false,
    "globalShortcut": "CmdOrCtrl+Shift+O",
    "closeToTray": false
  },
  "git": {
    "binary": "",
    "pullMode": "merge",
    "diffContext": 3,
    "diffSplit": false,
    "diffWrap": false,
    "diffIgnoreWhitespace": false,
    "stageAllByDefault": false,
    "autoFetchMinutes": 0,
    "changesSortMode": 0,
    "changesTreeMode": false,
    "filesSearchMode": 0,
    "historyAll": false,
    "showUntracked": true,
    "queueWidth": 300,
    "repoTabsHeight": 112,
    "signingFormat": "openpgp",
    "pushLargeFileMB": 10
  },
  "ai": {
    "enabled": false,
    "command": "",
    "args": null,
    "model": "",
    "commitStyle": "conventional"
  },
  "mcp": {
    "enabled": false,
    "port": 47123
  },
  "onboardingDone": false
}
)";

// Profile q shows both treatments of an empty value: its command is written as "" because that row
// is Write::Always, while its model and envKeys vanish under Write::UnlessEmpty. The two forms of
// args, [] for the agent settings and null for profile p, must stay distinct through the round
// trip.
constexpr const char* kFullDocument = R"({
  "version": 1,
  "language": "zh-Hans",
  "theme": "dark",
  "accent": "rose",
  "density": "compact",
  "motion": "off",
  "logging": {
    "level": "debug",
    "maxSizeMB": 20,
    "maxFiles": 7,
    "exportPath": "/tmp/logs"
  },
  "updates": {
    "autoCheck": false,
    "autoDownload": true
  },
  "general": {
    "openAtLogin": true,
    "globalShortcutEnabled": false,
    "globalShortcut": "Alt+Space",
    "closeToTray": true,
    "paletteRecent": [
      "git.commit",
      "git.push"
    ]
  },
  "git": {
    "binary": "/usr/bin/git",
    "pullMode": "rebase",
    "diffContext": 5,
    "diffSplit": true,
    "diffWrap": true,
    "diffIgnoreWhitespace": true,
    "stageAllByDefault": true,
    "autoFetchMinutes": 15,
    "changesSortMode": 2,
    "changesTreeMode": true,
    "filesSearchMode": 1,
    "historyAll": true,
    "showUntracked": false,
    "queueWidth": 220.1,
    "externalEditor": "vscode",
    "repoRailCollapsed": true,
    "repoTabsCollapsed": true,
    "repoTabsHeight": 40.5,
    "commitSign": true,
    "signingKey": "ABCD",
    "signingFormat": "ssh",
    "openRepos": [
      "/r/one",
      "/r/two"
    ],
    "pushLargeFileMB": 100,
    "forgeProviders": {
      "a.example": "gitea",
      "z.example": "github"
    }
  },
  "ai": {
    "enabled": true,
    "command": "agent",
    "args": [],
    "model": "m1",
    "profiles": [
      {
        "id": "p",
        "name": "P",
        "command": "run",
        "args": null,
        "model": "m2",
        "envKeys": [
          "API_KEY"
        ]
      },
      {
        "id": "q",
        "name": "Q",
        "command": "",
        "args": [
          "--x"
        ]
      }
    ],
    "activeProfile": "p",
    "commitStyle": "plain"
  },
  "mcp": {
    "enabled": true,
    "port": 5000
  },
  "onboardingDone": true
}
)";

// Every key set to something other than its default.
Settings full() {
  Settings s;
  s.Language = "zh-Hans";
  s.Theme = "dark";
  s.Accent = "rose";
  s.Density = "compact";
  s.Motion = "off";
  // These braces fill members by position, so the declaration order in config/settings.h matters
  // here: exchanging MaxSizeMB and MaxFiles there would still compile and would swap 20 and 7.
  s.Logging = {"debug", 20, 7, "/tmp/logs"};
  s.Updates = {false, true};
  s.General = {true, false, "Alt+Space", true, {"git.commit", "git.push"}};
  GitSettings& g = s.Git;
  g.Binary = "/usr/bin/git";
  g.PullMode = "rebase";
  g.DiffContext = 5;
  g.DiffSplit = g.DiffWrap = g.DiffIgnoreWhitespace = g.StageAllByDefault = true;
  g.AutoFetchMinutes = 15;
  g.ChangesSortMode = 2;
  g.ChangesTreeMode = true;
  g.FilesSearchMode = 1;
  g.HistoryAll = true;
  g.ShowUntracked = false;
  // 220.1 has no exact float; the nearest is about 220.100006. The document must still say 220.1,
  // which fails if the value is widened to double and printed with a double's digits.
  g.QueueWidth = 220.1f;
  g.ExternalEditor = "vscode";
  g.RepoRailCollapsed = g.RepoTabsCollapsed = true;
  g.RepoTabsHeight = 40.5f;
  g.CommitSign = true;
  g.SigningKey = "ABCD";
  g.SigningFormat = "ssh";
  g.OpenRepos = {"/r/one", "/r/two"};
  g.PushLargeFileMB = 100;
  // std::map sorts by key, so a.example comes first in the document although z.example is listed
  // first here.
  g.ForgeProviders = {{"z.example", "github"}, {"a.example", "gitea"}};
  s.AI.Enabled = true;
  s.AI.Command = "agent";
  s.AI.Args = Strings{};
  s.AI.Model = "m1";
  s.AI.Profiles = {AgentProfile{"p", "P", "run", std::nullopt, "m2", {"API_KEY"}},
                   AgentProfile{"q", "Q", "", Strings{"--x"}, "", {}}};
  s.AI.ActiveProfile = "p";
  s.AI.CommitStyle = "plain";
  s.MCP = {true, 5000};
  s.OnboardingDone = true;
  return s;
}

TEST(ConfigJsonTest, DefaultDocument) {
  EXPECT_THAT(ToJSON(Default()), IsOkAndHolds(kDefaultDocument));
}

TEST(ConfigJsonTest, FullDocumentRoundTrips) {
  EXPECT_THAT(ToJSON(full()), IsOkAndHolds(kFullDocument));

  // FromJSON reads over its target, so a changed key that the writer dropped would keep its
  // default here and differ from full().
  Settings back = Default();
  ASSERT_FALSE(FromJSON(kFullDocument, back));
  EXPECT_TRUE(back == full());
}

// ToJSON writes the record as it stands, without Validate, so zeros below the rows' ranges reach
// the writer. These keys have non-empty defaults, so their absence shows that the current value
// decides the omission. Negative zero must count as empty too; it compares equal to 0.
TEST(ConfigJsonTest, ZeroValuesOfOmittedKeysAreLeftOut) {
  Settings s = Default();
  s.Git.QueueWidth = 0;
  s.Git.RepoTabsHeight = -0.0f;
  s.Git.SigningFormat = "";
  s.Git.PushLargeFileMB = 0;
  auto text = ToJSON(s);
  ASSERT_TRUE(text);
  for (const char* key : {"queueWidth", "repoTabsHeight", "signingFormat", "pushLargeFileMB"}) {
    EXPECT_EQ(text->find(std::string("\"") + key + "\""), std::string::npos) << key;
  }
}

TEST(ConfigJsonTest, FloatsInTheirShortestForm) {
  struct Case {
    float value;
    const char* text;
  };
  // Whole numbers get no decimal point, 1/3 needs eight digits to come back as the same float, and
  // 16777216 (2 to the 24th) must not turn into an exponent form.
  for (const Case& c : std::vector<Case>{{300, "300"},
                                         {220.1f, "220.1"},
                                         {720.25f, "720.25"},
                                         {1.0f / 3, "0.33333334"},
                                         {-5, "-5"},
                                         {16777216, "16777216"}}) {
    SCOPED_TRACE(c.text);
    Settings s = Default();
    s.Git.QueueWidth = c.value;
    auto text = ToJSON(s);
    ASSERT_TRUE(text);
    // The comma and newline close the number, so 300 does not match 300.0 or 300.5. The comma is
    // there because more git keys follow queueWidth.
    EXPECT_NE(text->find(std::string("\"queueWidth\": ") + c.text + ",\n"), std::string::npos)
        << *text;
    Settings back = Default();
    ASSERT_FALSE(FromJSON(*text, back));
    // Compared exactly, since a short form is good enough only if it parses back to the very same
    // float.
    EXPECT_EQ(back.Git.QueueWidth, c.value);
  }
}

TEST(ConfigJsonTest, FloatsThatAreNotNumbersCannotBeWritten) {
  for (float v :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    Settings s = Default();
    // This row is Write::UnlessEmpty, yet a non-finite value is an error and not an omission:
    // writeFields tests std::isfinite before emptiness comes into play.
    s.Git.RepoTabsHeight = v;
    auto text = ToJSON(s);
    ASSERT_FALSE(text);
    EXPECT_NE(text.error().what().find("repoTabsHeight"), std::string::npos);
  }
}

// The byte 0xFF cannot occur in UTF-8. It comes out as EF BF BD, the encoding of U+FFFD, so one
// bad byte costs a character and not the whole document.
TEST(ConfigJsonTest, InvalidUtf8IsReplaced) {
  Settings s = Default();
  s.Language = "a\xff";
  auto text = ToJSON(s);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find("\"language\": \"a\xEF\xBF\xBD\""), std::string::npos);
}

TEST(ConfigJsonTest, Decoding) {
  struct Case {
    const char* name;
    const char* text;
    const char* err;                      // a part of the error text; null when decoding succeeds
    std::function<void(Settings&)> want;  // applied to the defaults
  };
  // The wanted result of rows that change nothing. Failing rows use it as well, so each also
  // checks that the error left the defaults in place.
  const auto same = [](Settings&) {};
  // 18446744073709551615 is 2 to the 64th minus 1, beyond int64_t, and 1e300 is beyond float's
  // maximum of about 3.4e38. An integer is accepted for a float, but 80.5 is refused for an
  // integer. List positions in the error paths count from 0, so the second profile's id is
  // ai.profiles[1].id.
  const std::vector<Case> cases = {
      {"missing keys keep the defaults", R"({"git": {"diffContext": 7}})", nullptr,
       [](Settings& s) { s.Git.DiffContext = 7; }},
      {"null keeps the defaults",
       R"({"version": null, "theme": null, "logging": null, "git": {"queueWidth": null}})", nullptr,
       same},
      {"a null document keeps the defaults", "null", nullptr, same},
      {"unknown keys are ignored", R"({"colour": 1, "git": {"other": [true]}})", nullptr, same},
      {"an integer for a float", R"({"git": {"queueWidth": 250}})", nullptr,
       [](Settings& s) { s.Git.QueueWidth = 250; }},
      {"null and empty lists differ", R"({"ai": {"args": [], "profiles": [{"args": null}]}})",
       nullptr,
       [](Settings& s) {
         s.AI.Args = Strings{};
         s.AI.Profiles = {AgentProfile{}};
       }},
      {"null entries are empty", R"({"git": {"openRepos": ["/r", null]}})", nullptr,
       [](Settings& s) {
         // Null inside a list becomes an empty string and still counts as an entry, whereas null
         // for a key keeps the old value.
         s.Git.OpenRepos = {"/r", ""};
       }},
      {"malformed", R"({"theme": )", "parse error", same},
      {"empty", "", "parse error", same},
      {"trailing bytes", R"({} x)", "parse error", same},
      {"not an object", "[]", "expected object, got array", same},
      {"string for an integer", R"({"git": {"diffContext": "3"}})",
       R"(key "git.diffContext": expected integer, got string)", same},
      {"fraction for an integer", R"({"mcp": {"port": 80.5}})", "mcp.port", same},
      {"integer too large", R"({"version": 18446744073709551615})", "version", same},
      {"number for a boolean", R"({"onboardingDone": 1})", "onboardingDone", same},
      {"float out of range", R"({"git": {"repoTabsHeight": 1e300}})", "git.repoTabsHeight", same},
      {"section not an object", R"({"logging": 5})",
       R"(key "logging": expected object, got number)", same},
      {"string for a list", R"({"ai": {"args": "x"}})", "ai.args", same},
      {"number in a list", R"({"general": {"paletteRecent": [1]}})", "general.paletteRecent", same},
      {"number in a map", R"({"git": {"forgeProviders": {"h": 1}}})", "git.forgeProviders", same},
      {"profile not an object", R"({"ai": {"profiles": ["p"]}})", "ai.profiles[0]", same},
      {"wrong type in a profile", R"({"ai": {"profiles": [{}, {"id": 5}]}})", "ai.profiles[1].id",
       same},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings got = Default();
    base::Err err = FromJSON(c.text, got);
    if (c.err) {
      ASSERT_TRUE(err);
      EXPECT_NE(err.what().find(c.err), std::string::npos) << err.what();
    } else {
      EXPECT_FALSE(err) << err.what();
    }
    Settings want = Default();
    c.want(want);
    EXPECT_TRUE(got == want);
  }
}

TEST(ConfigJsonTest, FailedDecodingLeavesTheRecordAlone) {
  Settings s = Default();
  // "light" is neither the default nor the document's value, so the last check tells an untouched
  // record from one reset or half overwritten. The theme row precedes git in the table, so "dark"
  // is read before diffContext fails.
  s.Theme = "light";
  ASSERT_TRUE(FromJSON(R"({"theme": "dark", "git": {"diffContext": "x"}})", s));
  EXPECT_EQ(s.Theme, "light");
}

}  // namespace
}  // namespace larkspire::config
