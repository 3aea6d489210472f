#include "logging/diagnostics_archive.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "base/file.h"
#include "logging/logger.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"
#include "testing/zip_reader.h"

namespace larkspire::logging {
namespace {

using Entries = testing::ZipEntries;
using testing::ReadZip;

std::vector<std::string> namesOf(const Entries& entries) {
  std::vector<std::string> names;
  for (const auto& e : entries) names.push_back(e.first);
  return names;
}

std::vector<std::string> listDir(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void write(const std::string& path, std::string_view data) {
  ASSERT_FALSE(base::WriteFileAtomic(path, data, 0644));
}

// A fixed moment, so the archive's name is known beforehand.
const base::Time kAt = base::Time::FromUnix(1'700'000'000, 0);
const std::string kName = "diagnostics-" + kAt.Local().FileStamp() + ".zip";

struct ExportFixture : ::testing::Test {
  testing::TempDir root;
  std::string logs = root.Join("logs");
  std::string dest = root.Join("exports");

  ExportRequest request() {
    ExportRequest req;
    req.LogDir = logs;
    req.DestDir = dest;
    req.Info.AppVersion = "1.2.3";
    req.Now = [] { return kAt; };
    return req;
  }
  std::string target() const { return dest + "/" + kName; }

  // A log folder with two logs written out of name order, the crash log, and
  // what must stay out: another file kind, a folder named like a log, and a
  // log that cannot be read.
  void fillLogs() {
    ASSERT_FALSE(base::MkdirAll(logs + "/old.log", 0700));
    write(logs + "/larkspire-2.log", "second\n");
    write(logs + "/larkspire-1.log", "first\n");
    write(logs + "/panic.log", "crash\n");
    write(logs + "/notes.txt", "not a log\n");
    ASSERT_EQ(::symlink("missing-target", (logs + "/dangling.log").c_str()), 0);
  }
};

using DiagnosticsExport = ExportFixture;

TEST_F(DiagnosticsExport, WritesEntriesInOrder) {
  fillLogs();
  auto req = request();
  req.Settings = "{\n  \"version\": 1\n}\n";
  req.Readme = "read me\n";

  ASSERT_OK_AND_ASSIGN(auto path, Export(base::Context::Background(), req));
  EXPECT_EQ(path, target());
  EXPECT_EQ(listDir(dest), std::vector<std::string>{kName});

  Entries entries = ReadZip(path);
  EXPECT_EQ(namesOf(entries),
            (std::vector<std::string>{"system.json", "settings.json", "README.txt",
                                      "larkspire-1.log", "larkspire-2.log", "panic.log"}));
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_TRUE(entries[0].second.starts_with("{\n  \"appVersion\": \"1.2.3\",\n"))
      << entries[0].second;
  EXPECT_TRUE(entries[0].second.ends_with("}\n"));
  EXPECT_NE(entries[0].second.find("\"exportedAt\": \"" + kAt.RFC3339Nano() + "\""),
            std::string::npos)
      << "a zero export time is set to the present";
  EXPECT_EQ(entries[1].second, *req.Settings);
  EXPECT_EQ(entries[2].second, "read me\n");
  EXPECT_EQ(entries[3].second, "first\n");
  EXPECT_EQ(entries[5].second, "crash\n");
}

TEST_F(DiagnosticsExport, NoPlantedSecretLeavesInAnyEntry) {
  const std::vector<std::string> secrets = {"s3cretPW",
                                            "p@ss-tail",
                                            "ghp_" + std::string(36, 'G'),
                                            "glpat-0123456789abcdefghij",
                                            "xoxb-1111-2222-abcdef",
                                            "AKIAABCDEFGHIJKLMNOP",
                                            "eyJhbGciOiJub25lIn0.e30.sig",
                                            "hunter2pw",
                                            "MIIEowIBAAKCAQEA",
                                            "eyJraWQiOiJrMSJ9.e30.c2ln",
                                            "qx-77-deploy",
                                            "sk-ed-4411"};
  ASSERT_FALSE(base::MkdirAll(logs, 0700));
  // An old log written before URL credentials were masked, a text log line,
  // and a crash report that quotes a request and a key file.
  write(logs + "/app-1.log",
        R"({"level":"INFO","msg":"fetch completed","remote":"file://user:s3cretPW@host/x"})"
        "\n"
        R"({"level":"WARN","msg":"push failed","err":"https://u:p@ss-tail@host/r: denied"})"
        "\n");
  write(logs + "/app-2.log", "time=x level=INFO msg=\"token refreshed\" token=ghp_" +
                                 std::string(36, 'G') + " slack=xoxb-1111-2222-abcdef\n");
  write(logs + "/panic.log",
        "\n=== PANIC at 2026-01-01 00:00:00.000 ===\nVersion: 1\n"
        "Panic: request Authorization: Bearer eyJhbGciOiJub25lIn0.e30.sig refused\n"
        "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----\n"
        "aws key AKIAABCDEFGHIJKLMNOP\n"
        R"(what(): {"request":"GET /api\nBearer eyJraWQiOiJrMSJ9.e30.c2ln"})"
        "\nPRIVATE-TOKEN: qx-77-deploy\n");
  auto req = request();
  req.Info.Paths["logs"] = logs;
  req.Settings = R"({
  "git": {"binary": "/usr/bin/git", "externalEditor": "code --api-key sk-ed-4411",
          "forgeProviders": {"git.example.com": "gitlab"}},
  "ai": {"command": "agent", "args": ["--password=hunter2pw", "--token", "glpat-0123456789abcdefghij"]}
}
)";
  req.Readme = "It does not contain credentials.\n";

  ASSERT_OK_AND_ASSIGN(auto path, Export(base::Context::Background(), req));
  Entries entries = ReadZip(path);
  ASSERT_EQ(entries.size(), 6u);
  for (const auto& [name, data] : entries) {
    for (const std::string& secret : secrets) {
      EXPECT_EQ(data.find(secret), std::string::npos) << name << " holds " << secret << ":\n"
                                                      << data;
    }
  }
  // What is no secret survives: names, hosts, messages and paths.
  const std::string all = entries[0].second + entries[1].second + entries[3].second +
                          entries[4].second + entries[5].second;
  for (const std::string& kept : std::vector<std::string>{
           logs, "/usr/bin/git", "git.example.com", "\"command\": \"agent\"", "fetch completed",
           "file://***@host/x", "https://***@host/r: denied", "token refreshed", "Version: 1",
           "Authorization: Bearer ***", "aws key ***"}) {
    EXPECT_NE(all.find(kept), std::string::npos) << kept;
  }
  EXPECT_EQ(entries[2].second, req.Readme);
}

// The logger and the archive mask with the same rules: what the logger wrote
// is copied byte for byte, and a bare key in a crash report is masked.
TEST_F(DiagnosticsExport, CopiesMaskedLogsAsTheyAreAndMasksABareKeyInTheCrashLog) {
  {
    ASSERT_OK_AND_ASSIGN(Logger logger, logging::Setup(logs, Level::Info, 0, 0, false));
    logger.Info("request sent", "header", "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.sig",
                "env", "AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE", "slack",
                "xoxb-123456789012-abcdefABCDEF", "detail", "401 for sk-live-4f9a8b7c6d5e4f3a");
    logger.Error(
        "key loaded", "key",
        "-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEA\n-----END RSA PRIVATE KEY-----");
    ASSERT_FALSE(logger.Close());
    SetDefault(SLogger());
  }
  write(logs + "/panic.log",
        "\n=== PANIC at 2026-01-01 00:00:00.000 ===\nVersion: 1\n"
        "Panic: agent refused key sk-live-4f9a8b7c6d5e4f3a2b1c0d9e\n"
        "retry with sk_test_51HqLyjWDarjtT1zdp7dc\n");

  ASSERT_OK_AND_ASSIGN(auto path, Export(base::Context::Background(), request()));
  Entries entries = ReadZip(path);
  ASSERT_EQ(entries.size(), 3u);
  ASSERT_TRUE(entries[1].first.ends_with(".log") && entries[1].first != "panic.log")
      << entries[1].first;
  const std::string logged = base::ReadFile(logs + "/" + entries[1].first).value_or("");
  EXPECT_EQ(entries[1].second, logged);
  for (const std::string_view secret :
       {"eyJhbGciOiJIUzI1NiJ9", "AKIAIOSFODNN7EXAMPLE", "xoxb-", "sk-live-", "MIIEowIBAAKCAQEA"}) {
    EXPECT_EQ(logged.find(secret), std::string::npos) << secret << " in\n" << logged;
  }
  EXPECT_EQ(entries[2].first, "panic.log");
  EXPECT_EQ(entries[2].second,
            "\n=== PANIC at 2026-01-01 00:00:00.000 ===\nVersion: 1\n"
            "Panic: agent refused key ***\nretry with ***\n");
}

TEST_F(DiagnosticsExport, WithoutLogsAddsTheNoLogsNote) {
  struct Case {
    const char* name;
    bool makeLogs;  // a folder with only an unreadable log, else no folder
  };
  for (const Case& c : {Case{"missing log folder", false}, Case{"only unreadable logs", true}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(logs);
    std::filesystem::remove_all(dest);
    if (c.makeLogs) {
      ASSERT_FALSE(base::MkdirAll(logs, 0700));
      ASSERT_EQ(::symlink("missing-target", (logs + "/app.log").c_str()), 0);
    }
    ASSERT_OK_AND_ASSIGN(auto path, Export(base::Context::Background(), request()));
    Entries entries = ReadZip(path);
    EXPECT_EQ(namesOf(entries), (std::vector<std::string>{"system.json", "no-logs.txt"}));
    if (entries.size() == 2) {
      EXPECT_EQ(entries[1].second, kNoLogsText);
    }
  }
}

TEST_F(DiagnosticsExport, ReplacesAnArchiveOfTheSameName) {
  ASSERT_TRUE(Export(base::Context::Background(), request()));
  auto req = request();
  req.Readme = "again\n";
  auto path = Export(base::Context::Background(), req);
  ASSERT_TRUE(path);
  EXPECT_EQ(listDir(dest), std::vector<std::string>{kName});
  EXPECT_EQ(namesOf(ReadZip(*path)),
            (std::vector<std::string>{"system.json", "README.txt", "no-logs.txt"}));
}

TEST_F(DiagnosticsExport, CancelledBetweenEntriesKeepsTheOldArchive) {
  fillLogs();
  ASSERT_FALSE(base::MkdirAll(dest, 0700));
  write(target(), "old archive");
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  auto req = request();
  std::vector<std::string> added;
  req.OnEntry = [&, cancel = cancel](const std::string& name) {
    added.push_back(name);
    if (name == "larkspire-1.log") cancel();
  };

  auto path = Export(ctx, req);
  ASSERT_THAT(path, testing::HasCode("cancelled", "logs.export", ""));
  EXPECT_TRUE(base::Is(path.error(), base::Canceled));
  EXPECT_EQ(added, (std::vector<std::string>{"system.json", "larkspire-1.log"}));
  EXPECT_EQ(listDir(dest), std::vector<std::string>{kName}) << "no temporary file is left";
  EXPECT_EQ(*base::ReadFile(target()), "old archive");
}

TEST_F(DiagnosticsExport, CancelledBeforeTheFirstEntryWritesNothing) {
  auto [ctx, cancel] = base::WithCancel(base::Context::Background());
  cancel();
  auto path = Export(ctx, request());
  EXPECT_THAT(path, testing::HasCode("cancelled", "logs.export", ""));
  EXPECT_TRUE(listDir(dest).empty());
}

// The final name is held by a folder: the one rename fails and nothing is
// removed to make room.
TEST_F(DiagnosticsExport, FailedRenameLeavesTheDestination) {
  ASSERT_FALSE(base::MkdirAll(target(), 0700));
  write(target() + "/keep", "kept");
  auto path = Export(base::Context::Background(), request());
  EXPECT_THAT(path, testing::HasCode("io", "logs.export.rename", ""));
  EXPECT_EQ(listDir(dest), std::vector<std::string>{kName});
  EXPECT_EQ(*base::ReadFile(target() + "/keep"), "kept");
}

// A file-size limit makes the archive's writes fail part way (EFBIG): the
// old archive of the same name stays as it was.
TEST_F(DiagnosticsExport, FailedWriteKeepsTheOldArchive) {
  ASSERT_FALSE(base::MkdirAll(logs, 0700));
  std::string noise(1 << 20, '\0');
  uint32_t x = 12345;
  for (auto& c : noise) {
    x = x * 1103515245 + 12345;  // incompressible bytes
    c = static_cast<char>(x >> 24);
  }
  write(logs + "/big.log", noise);
  ASSERT_FALSE(base::MkdirAll(dest, 0700));
  write(target(), "old archive");

  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  auto path = Export(base::Context::Background(), request());
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_THAT(path, testing::HasCode("io"));
  EXPECT_EQ(listDir(dest), std::vector<std::string>{kName});
  EXPECT_EQ(*base::ReadFile(target()), "old archive");
}

TEST_F(DiagnosticsExport, RefusesAnEmptyDestination) {
  auto req = request();
  req.DestDir.clear();
  auto path = Export(base::Context::Background(), req);
  EXPECT_THAT(path, testing::HasCode("validation", "logs.export", "missing destination directory"));
}

}  // namespace
}  // namespace larkspire::logging
