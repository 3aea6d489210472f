// Defaults, repairs, version checks and the list helpers of the settings
// record.

#include "config/settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "config/json.h"
#include "testing/log_capture.h"

namespace larkspire::config {
namespace {

using Strings = std::vector<std::string>;

// The document text, for readable failure output.
std::string show(const Settings& s) {
  // A record may have no JSON form, as a NaN width does, and this runs while a failure is being
  // reported. The error text in angle brackets then stands in for the document, so the message
  // never dereferences an empty result.
  auto text = ToJSON(s);
  return text ? *text : "<" + text.error().what() + ">";
}

// Args is set to an empty list, not left unset. Validate gives a profile without arguments a
// present, empty list, so expected profiles need one too in order to compare equal.
AgentProfile profile(std::string id, std::string name = "n", std::string command = "agent") {
  AgentProfile p;
  p.ID = std::move(id);
  p.Name = std::move(name);
  p.Command = std::move(command);
  p.Args = Strings{};
  return p;
}

// The defaults have to be a fixed point of Validate. The table below builds its expected records
// from Default(), and the store uses the defaults without validating them when there is no file.
TEST(ConfigSettingsTest, DefaultsPassValidateUnchanged) {
  Settings s = Default();
  EXPECT_FALSE(s.Validate());
  EXPECT_TRUE(s == Default()) << show(s);
  // Comparing two Default() records says nothing about the values in them, so a few are pinned
  // here. 300 lies inside the width range 220 to 720, and 10 inside the large-file range 1 to
  // 2048.
  EXPECT_EQ(s.Git.QueueWidth, 300);
  EXPECT_EQ(s.Git.PushLargeFileMB, 10);
  // Unset differs from an empty list: the general arguments start without a value, while a
  // repaired profile holds a present list.
  EXPECT_FALSE(s.AI.Args.has_value());
}

// Each case changes the defaults (given), validates, and expects the defaults
// changed by want.
struct ValidateCase {
  const char* name;
  std::function<void(Settings&)> given;
  // An empty body means that the repair ends exactly at the default value.
  std::function<void(Settings&)> want;
};

// Two kinds of repair need telling apart here. A word outside its set falls back to the default,
// while a number outside its range moves to the nearer bound: log size 500 becomes 100. New cases
// should change as few fields as they can, since the whole record is compared.
std::vector<ValidateCase> validateCases() {
  return {
      {"version 0 becomes 1", [](Settings& s) { s.Version = 0; }, [](Settings&) {}},
      {"version -1 becomes 1", [](Settings& s) { s.Version = -1; }, [](Settings&) {}},
      {"a newer version is left alone", [](Settings& s) { s.Version = 5; },
       [](Settings& s) { s.Version = 5; }},
      {"theme is case-sensitive", [](Settings& s) { s.Theme = "Dark"; }, [](Settings&) {}},
      {"theme in its set", [](Settings& s) { s.Theme = "dark"; },
       [](Settings& s) { s.Theme = "dark"; }},
      {"accent outside", [](Settings& s) { s.Accent = "pink"; }, [](Settings&) {}},
      {"accent in its set", [](Settings& s) { s.Accent = "rose"; },
       [](Settings& s) { s.Accent = "rose"; }},
      {"density outside", [](Settings& s) { s.Density = "tight"; }, [](Settings&) {}},
      {"motion outside", [](Settings& s) { s.Motion = "reduced"; }, [](Settings&) {}},
      {"log level outside", [](Settings& s) { s.Logging.Level = "trace"; }, [](Settings&) {}},
      {"log size 0", [](Settings& s) { s.Logging.MaxSizeMB = 0; },
       [](Settings& s) { s.Logging.MaxSizeMB = 1; }},
      {"log size 500", [](Settings& s) { s.Logging.MaxSizeMB = 500; },
       [](Settings& s) { s.Logging.MaxSizeMB = 100; }},
      {"log size at both bounds",
       [](Settings& s) {
         // 100 is the upper bound of the size and 1 the lower bound of the file count. Both bounds
         // belong to their ranges, so neither value may move.
         s.Logging.MaxSizeMB = 100;
         s.Logging.MaxFiles = 1;
       },
       [](Settings& s) {
         s.Logging.MaxSizeMB = 100;
         s.Logging.MaxFiles = 1;
       }},
      {"log files -3", [](Settings& s) { s.Logging.MaxFiles = -3; },
       [](Settings& s) { s.Logging.MaxFiles = 1; }},
      {"log files 500", [](Settings& s) { s.Logging.MaxFiles = 500; },
       [](Settings& s) { s.Logging.MaxFiles = 50; }},
      {"shortcut trimmed", [](Settings& s) { s.General.GlobalShortcut = " \tCmd+K "; },
       [](Settings& s) { s.General.GlobalShortcut = "Cmd+K"; }},
      {"blank shortcut turns the shortcut off",
       [](Settings& s) { s.General.GlobalShortcut = "  "; },
       [](Settings& s) {
         // The flag has to fall together with the text. Two spaces trim to nothing, and a shortcut
         // left enabled would name no keys.
         s.General.GlobalShortcut = "";
         s.General.GlobalShortcutEnabled = false;
       }},
      {"palette list normalised",
       [](Settings& s) {
         // Trimming comes before the search for duplicates: " a" becomes "a", the empty entry
         // goes, the second "a" is then a repeat, and "b " becomes "b". The order of first
         // appearance is kept.
         s.General.PaletteRecent = {" a", "", "a", "b "};
       },
       [](Settings& s) {
         s.General.PaletteRecent = {"a", "b"};
       }},
      {"pull mode outside", [](Settings& s) { s.Git.PullMode = "squash"; }, [](Settings&) {}},
      {"pull mode in its set", [](Settings& s) { s.Git.PullMode = "ff-only"; },
       [](Settings& s) { s.Git.PullMode = "ff-only"; }},
      {"integer ranges below",
       [](Settings& s) {
         // Each value lies below its range and must rise to the lower bound, which is 0 for four
         // of the fields, 1 for the large-file size and 1024 for the port.
         s.Git.DiffContext = -1;
         s.Git.AutoFetchMinutes = -5;
         s.Git.PushLargeFileMB = 0;
         s.Git.ChangesSortMode = -1;
         s.Git.FilesSearchMode = -1;
         s.MCP.Port = 80;
       },
       [](Settings& s) {
         s.Git.DiffContext = 0;
         s.Git.AutoFetchMinutes = 0;
         s.Git.PushLargeFileMB = 1;
         s.Git.ChangesSortMode = 0;
         s.Git.FilesSearchMode = 0;
         s.MCP.Port = 1024;
       }},
      {"integer ranges above",
       [](Settings& s) {
         // The port field has to be wider than 16 bits for this to work: 70000 would wrap to 4464,
         // which lies inside the range and would pass unnoticed. As it is, the clamp sees 70000
         // and gives 65535.
         s.Git.DiffContext = 21;
         s.Git.AutoFetchMinutes = 241;
         s.Git.PushLargeFileMB = 4096;
         s.Git.ChangesSortMode = 3;
         s.Git.FilesSearchMode = 2;
         s.MCP.Port = 70000;
       },
       [](Settings& s) {
         s.Git.DiffContext = 20;
         s.Git.AutoFetchMinutes = 240;
         s.Git.PushLargeFileMB = 2048;
         s.Git.ChangesSortMode = 2;
         s.Git.FilesSearchMode = 1;
         s.MCP.Port = 65535;
       }},
      {"integer ranges at their bounds",
       [](Settings& s) {
         // The bounds are inclusive: the first two values sit on the upper end of their ranges,
         // the last two on the lower end.
         s.Git.DiffContext = 20;
         s.Git.AutoFetchMinutes = 240;
         s.Git.PushLargeFileMB = 1;
         s.MCP.Port = 1024;
       },
       [](Settings& s) {
         s.Git.DiffContext = 20;
         s.Git.AutoFetchMinutes = 240;
         s.Git.PushLargeFileMB = 1;
         s.MCP.Port = 1024;
       }},
      {"zero sizes become the lower bounds",
       [](Settings& s) {
         // Zero does not mean "use the default" for sizes. The width goes to its lower bound 220,
         // not back to 300.
         s.Git.QueueWidth = 0;
         s.Git.RepoTabsHeight = 0;
       },
       [](Settings& s) {
         s.Git.QueueWidth = 220;
         s.Git.RepoTabsHeight = 40;
       }},
      {"sizes above",
       [](Settings& s) {
         // Infinity orders like a very large number, so the comparison with the upper bound works
         // and gives 302. NaN behaves differently and has a test of its own.
         s.Git.QueueWidth = 1000.5f;
         s.Git.RepoTabsHeight = std::numeric_limits<float>::infinity();
       },
       [](Settings& s) {
         s.Git.QueueWidth = 720;
         s.Git.RepoTabsHeight = 302;
       }},
      {"sizes at their bounds",
       [](Settings& s) {
         // Both numbers are exact as floats, so comparing the records with == is sound here.
         s.Git.QueueWidth = 720;
         s.Git.RepoTabsHeight = 40;
       },
       [](Settings& s) {
         s.Git.QueueWidth = 720;
         s.Git.RepoTabsHeight = 40;
       }},
      {"git binary and signing key trimmed",
       [](Settings& s) {
         // Trimming covers the newline as well as spaces, as left over from pasted command output.
         s.Git.Binary = " /usr/bin/git\n";
         s.Git.SigningKey = " ABC ";
       },
       [](Settings& s) {
         s.Git.Binary = "/usr/bin/git";
         s.Git.SigningKey = "ABC";
       }},
      {"signing format lower-cased", [](Settings& s) { s.Git.SigningFormat = " SSH "; },
       [](Settings& s) { s.Git.SigningFormat = "ssh"; }},
      {"signing format outside", [](Settings& s) { s.Git.SigningFormat = "x509"; },
       [](Settings&) {}},
      {"empty signing format", [](Settings& s) { s.Git.SigningFormat = ""; }, [](Settings&) {}},
      {"provider overrides",
       [](Settings& s) {
         // Hosts are trimmed, lower-cased and lose the trailing dot, so " Git.Example.COM. "
         // becomes "git.example.com"; providers are trimmed and lower-cased. A host with a space,
         // slash or backslash drops its entry, as does ".", which is empty once its dot is gone.
         // "sourcehut" fails on the provider, not on the host.
         s.Git.ForgeProviders = {{" Git.Example.COM. ", " GitLab "},
                                 {"bad host", "github"},
                                 {"a/b", "github"},
                                 {"c\\d", "github"},
                                 {".", "github"},
                                 {"code.example.org", "sourcehut"},
                                 {"gitea.example.org", "Gitea"}};
       },
       [](Settings& s) {
         s.Git.ForgeProviders = {{"git.example.com", "gitlab"}, {"gitea.example.org", "gitea"}};
       }},
      {"provider overrides that all fail give no map",
       [](Settings& s) {
         // The first entry fails on its host, the second on its provider. One bad half is enough
         // to drop the pair.
         s.Git.ForgeProviders = {{"", "github"}, {"h", ""}};
       },
       [](Settings&) {}},
      {"agent command trimmed",
       [](Settings& s) {
         // Enabled is set to show that a command surviving the trim keeps the agent on; without a
         // command the repair would switch it off.
         s.AI.Enabled = true;
         s.AI.Command = "  agent ";
       },
       [](Settings& s) {
         s.AI.Enabled = true;
         s.AI.Command = "agent";
       }},
      {"profiles without ids or names",
       [](Settings& s) {
         // Positions count from 1 in both the id and the name. An empty command is no reason to
         // drop a profile, so both stay.
         s.AI.Profiles = {AgentProfile{}, AgentProfile{}};
       },
       [](Settings& s) {
         s.AI.Profiles = {profile("profile-1", "Profile 1", ""),
                          profile("profile-2", "Profile 2", "")};
         // The active id is chosen after the ids are filled in; chosen earlier it would still be
         // empty.
         s.AI.ActiveProfile = "profile-1";
       }},
      {"repeated ids numbered from 2",
       [](Settings& s) {
         // The three ids become equal only after trimming. The first keeps "a", the second takes
         // "a-2", and the third finds "a-2" used and takes "a-3".
         s.AI.Profiles = {profile("a"), profile(" a"), profile("a ")};
       },
       [](Settings& s) {
         s.AI.Profiles = {profile("a"), profile("a-2"), profile("a-3")};
         s.AI.ActiveProfile = "a";
       }},
      {"a suffix already taken is skipped",
       [](Settings& s) {
         // The second profile brought "a-2" itself and keeps it. The third is a repeat of "a",
         // finds "a-2" taken and moves on to "a-3".
         s.AI.Profiles = {profile("a"), profile("a-2"), profile("a")};
       },
       [](Settings& s) {
         s.AI.Profiles = {profile("a"), profile("a-2"), profile("a-3")};
         s.AI.ActiveProfile = "a";
       }},
      {"name from the position",
       [](Settings& s) {
         // The number is the position in the list, not a count of unnamed profiles: the fourth
         // entry becomes "Profile 4" although it is the first without a name.
         s.AI.Profiles = {profile("a"), profile("b"), profile("c"), profile("d", "  ")};
       },
       [](Settings& s) {
         s.AI.Profiles = {profile("a"), profile("b"), profile("c"), profile("d", "Profile 4")};
         s.AI.ActiveProfile = "a";
       }},
      {"profile fields trimmed and lists cleaned",
       [](Settings& s) {
         // The values are positional, so a change in the field order of AgentProfile has to be
         // followed here. In both lists entries are trimmed, then blanks and repeats go: " -v",
         // "", "-v", "q " leaves "-v", "q".
         AgentProfile p{
             " x ", " X ", " run ", Strings{" -v", "", "-v", "q "}, " m ", {" K", "", "K", "L"}};
         s.AI.Profiles = {p};
       },
       [](Settings& s) {
         s.AI.Profiles = {AgentProfile{"x", "X", "run", Strings{"-v", "q"}, "m", {"K", "L"}}};
         s.AI.ActiveProfile = "x";
       }},
      {"unknown active profile becomes the first",
       [](Settings& s) {
         s.AI.Profiles = {profile("a"), profile("b")};
         s.AI.ActiveProfile = "zzz";
       },
       [](Settings& s) {
         s.AI.Profiles = {profile("a"), profile("b")};
         s.AI.ActiveProfile = "a";
       }},
      {"known active profile kept",
       [](Settings& s) {
         // The second profile is the active one on purpose: with the first, keeping the choice and
         // falling back would look the same.
         s.AI.Profiles = {profile("a"), profile("b")};
         s.AI.ActiveProfile = "b";
       },
       [](Settings& s) {
         s.AI.Profiles = {profile("a"), profile("b")};
         s.AI.ActiveProfile = "b";
       }},
      {"active profile without profiles cleared", [](Settings& s) { s.AI.ActiveProfile = "a"; },
       [](Settings&) {}},
      {"commit style outside", [](Settings& s) { s.AI.CommitStyle = "fancy"; }, [](Settings&) {}},
      {"commit style in its set", [](Settings& s) { s.AI.CommitStyle = "plain"; },
       [](Settings& s) { s.AI.CommitStyle = "plain"; }},
      {"enabled without any command turns off", [](Settings& s) { s.AI.Enabled = true; },
       [](Settings&) {}},
      {"enabled with an active profile's command stays on",
       [](Settings& s) {
         // The general command is empty here, so the profile's command alone keeps the agent on.
         s.AI.Enabled = true;
         s.AI.Profiles = {profile("a", "n", "  agent  ")};
       },
       [](Settings& s) {
         s.AI.Enabled = true;
         s.AI.Profiles = {profile("a", "n", "agent")};
         s.AI.ActiveProfile = "a";
       }},
      {"enabled with an active profile without command turns off",
       [](Settings& s) {
         // The command of "a" does not count, because "b" is active. The repair turns the agent
         // off and leaves the choice of profile alone.
         s.AI.Enabled = true;
         s.AI.Profiles = {profile("a", "n", "agent"), profile("b", "n", " ")};
         s.AI.ActiveProfile = "b";
       },
       [](Settings& s) {
         s.AI.Profiles = {profile("a", "n", "agent"), profile("b", "n", "")};
         s.AI.ActiveProfile = "b";
       }},
      {"language trimmed", [](Settings& s) { s.Language = " zh-Hans "; },
       [](Settings& s) { s.Language = "zh-Hans"; }},
  };
}

// The expected record is built apart from the repaired one and compared as a whole, so a repair
// that also touches an unrelated field fails its case.
TEST(ConfigSettingsTest, ValidateRepairs) {
  for (const ValidateCase& c : validateCases()) {
    SCOPED_TRACE(c.name);
    Settings got = Default();
    c.given(got);
    // A repair is not a failure: Validate returns no error even when it changed something.
    EXPECT_FALSE(got.Validate());
    Settings want = Default();
    c.want(want);
    EXPECT_TRUE(got == want) << "got  " << show(got) << "want " << show(want);
  }
}

// NaN compares false with both bounds, so a clamp passes it through. Such a record is stopped
// later, when the store tries to encode it.
TEST(ConfigSettingsTest, ValidateLeavesFloatsThatAreNotNumbers) {
  Settings s = Default();
  s.Git.QueueWidth = std::numeric_limits<float>::quiet_NaN();
  s.Git.RepoTabsHeight = -std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(s.Validate());
  // NaN is not equal to itself, so comparing whole records cannot be used here.
  EXPECT_TRUE(std::isnan(s.Git.QueueWidth));
  EXPECT_TRUE(std::isnan(s.Git.RepoTabsHeight));
}

// This check refuses versions above the current one, unlike Validate, which accepts version 5 and
// leaves it. Old versions pass, because Migrate raises them afterwards.
TEST(ConfigSettingsTest, ValidateReadableRefusesNewerVersions) {
  struct Case {
    int64_t version;
    std::string err;
  };
  for (const Case& c : std::vector<Case>{{2, "settings version 2 is newer than 1"},
                                         {3, "settings version 3 is newer than 1"},
                                         {1, ""},
                                         {0, ""},
                                         {-1, ""}}) {
    SCOPED_TRACE(c.version);
    Settings s;
    s.Version = c.version;
    // An absent error has an empty text, so one comparison covers success and the exact message.
    EXPECT_EQ(s.ValidateReadable().what(), c.err);
  }
}

TEST(ConfigSettingsTest, MigrateRaisesOldVersions) {
  struct Case {
    int64_t version;
    bool changed;
    int64_t after;
  };
  // Version 2 shows that Migrate never lowers a version. The store refuses such a record before it
  // gets this far.
  for (const Case& c :
       std::vector<Case>{{0, true, 1}, {-1, true, 1}, {1, false, 1}, {2, false, 2}}) {
    SCOPED_TRACE(c.version);
    // A fresh recorder per case keeps the record counts apart.
    testing::RecordingLogger log;
    Settings s;
    s.Version = c.version;
    // The result matters to the store, which rewrites the file at load only when it is true.
    EXPECT_EQ(Migrate(s, log.logger), c.changed);
    EXPECT_EQ(s.Version, c.after);
    auto records = log.handler->Records();
    if (!c.changed) {
      EXPECT_TRUE(records.empty());
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].Message, "settings migrated");
    EXPECT_EQ(records[0].Level, logging::Level::Info);
    // The old version has to be taken before the field is raised, or "from" would read 1 as well.
    EXPECT_EQ(testing::AttrOf<int64_t>(records[0], "from"), c.version);
    EXPECT_EQ(testing::AttrOf<int64_t>(records[0], "to"), 1);
  }
}

TEST(ConfigSettingsTest, DocumentWithoutVersionIsNotMigrated) {
  Settings s = Default();
  // The document is read over the defaults, so a missing key keeps the value already there: the
  // version stays 1, not 0. Without that, opening such a file would count as a migration and
  // rewrite it.
  ASSERT_FALSE(FromJSON(R"({"theme": "dark"})", s));
  EXPECT_EQ(s.Version, 1);
  EXPECT_FALSE(Migrate(s));
}

TEST(ConfigSettingsTest, ActiveAgent) {
  AISettings ai;
  // With no profiles there is nothing to fall back to, so the result is empty.
  EXPECT_FALSE(ai.ActiveAgent().has_value());
  ai.Profiles = {profile("a"), profile("b")};
  ai.ActiveProfile = "b";
  EXPECT_EQ(ai.ActiveAgent()->ID, "b");
  // The fallback to the first profile does not depend on Validate having repaired the id
  // beforehand.
  ai.ActiveProfile = "missing";
  EXPECT_EQ(ai.ActiveAgent()->ID, "a");
  ai.ActiveProfile = "";
  EXPECT_EQ(ai.ActiveAgent()->ID, "a");
}

TEST(ConfigSettingsTest, PaletteRecent) {
  // Exactly twelve ids, the most the list holds, so adding one new id has to push one out.
  const Strings full = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"};
  struct Case {
    const char* name;
    Strings got;
    Strings want;
  };
  // Remembering " b " trims it and moves the existing entry, so the length stays 12. "m" is new
  // and makes 13, and the cut removes "l" at the end.
  const std::vector<Case> cases = {
      {"remembered id moves to the front",
       RememberPaletteRecent(full, " b "),
       {"b", "a", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}},
      {"a new id pushes the oldest out",
       RememberPaletteRecent(full, "m"),
       {"m", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"}},
      {"a blank id only normalises", RememberPaletteRecent({" x", "x", ""}, "  "), {"x"}},
      {"only blanks give no list", NormalizePaletteRecent({"", "  ", "\t"}), {}},
      {"cut at twelve",
       NormalizePaletteRecent(
           {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}),
       {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
  };
  // The results were computed while the table was built; the trace names only the comparison.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
}

}  // namespace
}  // namespace larkspire::config
