#include "logging/logger.h"

#include <gtest/gtest.h>

#include "base/file.h"
#include "logging/bounded_handler.h"
#include "logging/test_writer.h"
#include "testing/matchers.h"
#include "testing/temp_repo.h"

namespace larkspire::logging {
namespace {

using ::larkspire::testing::IsOk;

// Everything in the log folder's files, in no particular order of files.
std::string allLogText(const Logger& logger, const std::string& dir) {
  std::string text;
  auto files = logger.Files();
  EXPECT_THAT(files, IsOk());
  for (const model::LogFile& f : files.value_or(std::vector<model::LogFile>{})) {
    text += base::ReadFile(dir + "/" + f.Name).value_or("");
  }
  return text;
}

class LoggingLoggerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (logger_) [[maybe_unused]]
      base::Err ignored = logger_->Close();
    SetDefault(SLogger());
  }

  Logger& setup(Level level, bool console) {
    auto logger = logging::Setup(dir_, level, 0, 0, console, console_);
    EXPECT_THAT(logger, IsOk());
    logger_ = std::move(*logger);
    return *logger_;
  }

  testing::TempDir tmp_;
  std::string dir_ = tmp_.Join("user/logs");
  std::shared_ptr<CaptureWriter> console_ = std::make_shared<CaptureWriter>();
  std::optional<Logger> logger_;
};

TEST(LoggingLevelTest, ParseLevel) {
  struct Case {
    std::string name;
    Level want;
  };
  const Case cases[] = {{"debug", Level::Debug}, {"info", Level::Info}, {"warn", Level::Warn},
                        {"error", Level::Error}, {"", Level::Info},     {"WARN", Level::Info}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseLevel(c.name), c.want);
  }
}

TEST_F(LoggingLoggerTest, LevelFiltersBothOutputsAndSetLevelChangesIt) {
  Logger& log = setup(Level::Warn, true);
  log.Info("hidden info");
  log.Warn("shown warn", "n", 1);
  EXPECT_EQ(allLogText(log, dir_).find("hidden"), std::string::npos);
  EXPECT_EQ(console_->Text().find("hidden"), std::string::npos);
  EXPECT_NE(allLogText(log, dir_).find(R"("level":"WARN","msg":"shown warn","n":1})"),
            std::string::npos);
  EXPECT_NE(console_->Text().find("level=WARN msg=\"shown warn\" n=1\n"), std::string::npos);

  log.SetLevel(Level::Debug);
  SLogger derived = log.With("op", "git.commit");  // derived loggers follow too
  derived.Debug("now debug");
  EXPECT_NE(allLogText(log, dir_).find(R"("level":"DEBUG","msg":"now debug","op":"git.commit"})"),
            std::string::npos);
  EXPECT_NE(console_->Text().find("level=DEBUG msg=\"now debug\" op=git.commit\n"),
            std::string::npos);
}

// A huge value is cut, after its secrets were masked, and the line says so:
// sixty requests that each log a 900 KB reply leave the log history in place.
TEST_F(LoggingLoggerTest, LongValuesAreCutAndTheHistoryStays) {
  Logger& log = setup(Level::Info, false);
  log.Info("first record");
  const std::string secret = "s3cretPW";
  const std::string reply = "https://u:" + secret + "@host/r " + std::string(900 * 1000, 'x');
  for (int i = 0; i < 60; ++i) log.Warn("request failed", "reply", reply, "n", i);

  const std::string file = allLogText(log, dir_);
  EXPECT_NE(file.find("first record"), std::string::npos) << "the history rotated away";
  EXPECT_EQ(file.find(secret), std::string::npos);
  EXPECT_LT(file.size(), 60u * 2 * BoundedHandler::kMaxValueBytes);
  std::size_t lines = 0;
  for (std::size_t at = file.find("request failed"); at != std::string::npos;
       at = file.find("request failed", at + 1)) {
    ++lines;
    const std::size_t end = file.find('\n', at);
    const std::string line = file.substr(at, end - at);
    EXPECT_NE(line.find("https://***@host/r xxx"), std::string::npos);
    EXPECT_NE(line.find("x\u2026\",\"n\":"), std::string::npos) << line.substr(0, 80);
    EXPECT_NE(line.find(",\"truncated\":"), std::string::npos);
  }
  EXPECT_EQ(lines, 60u);
}

TEST_F(LoggingLoggerTest, ConsoleOffWritesNothingThere) {
  Logger& log = setup(Level::Debug, false);
  log.Error("to the file only");
  EXPECT_EQ(console_->Text(), "");
  EXPECT_NE(allLogText(log, dir_).find("to the file only"), std::string::npos);
}

TEST_F(LoggingLoggerTest, URLCredentialsAreMaskedInBothOutputs) {
  Logger& log = setup(Level::Info, true);
  const std::string secret = "s3cretPW";
  SLogger derived = log.With("remote", "file://user:" + secret + "@host/x");
  derived.Info("fetch completed", "url", "https://u:" + secret + "@@host/r", "err",
               base::New("git fetch https://u:" + secret + "@h/r: denied"));
  log.Warn("pushing to https://user:" + secret + "@host/x", "path", "docs/a@b.md");

  const std::string file = allLogText(log, dir_);
  const std::string console = console_->Text();
  for (const std::string* out : {&file, &console}) {
    EXPECT_EQ(out->find(secret), std::string::npos) << *out;
    EXPECT_EQ(out->find("user:"), std::string::npos) << *out;
    EXPECT_NE(out->find("docs/a@b.md"), std::string::npos) << *out;
  }
  EXPECT_NE(file.find(R"("msg":"fetch completed","remote":"file://***@host/x",)"
                      R"("url":"https://***@host/r","err":"git fetch https://***@h/r: denied"})"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find(R"("msg":"pushing to https://***@host/x","path":"docs/a@b.md"})"),
            std::string::npos)
      << file;
  EXPECT_NE(console.find(R"(msg="fetch completed" remote=file://***@host/x )"
                         R"(url=https://***@host/r err="git fetch https://***@h/r: denied")"),
            std::string::npos)
      << console;
}

TEST_F(LoggingLoggerTest, SecretsOfKnownShapesAreMaskedInBothOutputs) {
  Logger& log = setup(Level::Info, true);
  const std::vector<std::string> secrets = {"eyJhbGciOiJIUzI1NiJ9.e30.sig",
                                            "AKIAIOSFODNN7EXAMPLE",
                                            "wJalrXUtnFEMI/K7MDENGbPxRfiCY",
                                            "xoxb-123456789012-abcdefABCDEF",
                                            "b3BlbnNzaC1rZXktdjEAAAA",
                                            "sk-live-4f9a8b7c6d5e4f3a",
                                            "dGhlLXNlY3JldA"};
  log.With("auth", "Bearer dGhlLXNlY3JldA")
      .Info("request sent", "header", "Authorization: Bearer eyJhbGciOiJIUzI1NiJ9.e30.sig");
  log.Warn(
      "agent env AWS_ACCESS_KEY_ID=AKIAIOSFODNN7EXAMPLE "
      "AWS_SECRET_ACCESS_KEY=wJalrXUtnFEMI/K7MDENGbPxRfiCY");
  log.Info("notify failed", "err", base::New("post for xoxb-123456789012-abcdefABCDEF refused"));
  log.Error("key loaded", "key",
            "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAA\n"
            "-----END OPENSSH PRIVATE KEY-----\n");
  log.Info("probe failed", "detail", "401 for sk-live-4f9a8b7c6d5e4f3a");

  const std::string file = allLogText(log, dir_);
  const std::string console = console_->Text();
  for (const std::string* out : {&file, &console}) {
    for (const std::string& secret : secrets) {
      EXPECT_EQ(out->find(secret), std::string::npos) << secret << " in\n" << *out;
    }
  }
  for (const std::string want : {
           R"("msg":"request sent","auth":"Bearer ***","header":"Authorization: Bearer ***"})",
           R"("msg":"agent env AWS_ACCESS_KEY_ID=*** AWS_SECRET_ACCESS_KEY=***"})",
           R"("msg":"notify failed","err":"post for *** refused"})",
           R"("msg":"key loaded","key":"***\n"})",
           R"("msg":"probe failed","detail":"401 for ***"})",
       }) {
    EXPECT_NE(file.find(want), std::string::npos) << want << " not in\n" << file;
  }
}

TEST_F(LoggingLoggerTest, SetupMakesPrivateFolderAndInstallsDefault) {
  Logger& log = setup(Level::Info, false);
  Default().Info("through the default");
  EXPECT_NE(allLogText(log, dir_).find("through the default"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(LoggingLoggerTest, SetupFailsWhenFolderCannotBeMade) {
  ASSERT_FALSE(base::WriteFileAtomic(tmp_.Join("file"), "x"));
  EXPECT_FALSE(logging::Setup(tmp_.Join("file/logs"), Level::Info, 0, 0, false).has_value());
}

TEST_F(LoggingLoggerTest, PlainLineBecomesInfoRecord) {
  Logger& log = setup(Level::Info, true);
  LogLine(log, "copied 3 files\r\n\n");
  EXPECT_NE(allLogText(log, dir_).find(R"("level":"INFO","msg":"copied 3 files"})"),
            std::string::npos);
}

TEST_F(LoggingLoggerTest, TailReadsOnlyFilesOfTheLogFolder) {
  Logger& log = setup(Level::Info, false);
  log.Info("first");
  log.Info("second");
  ASSERT_OK_AND_ASSIGN(auto files, log.Files());
  ASSERT_EQ(files.size(), 1u);
  ASSERT_OK_AND_ASSIGN(auto lines, log.Tail(files.front().Name, 1));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines.front().find(R"("msg":"second")"), std::string::npos);

  for (std::string name : {"", ".", "..", "../logs/x.log", "sub/x.log"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(log.Tail(name, 10).has_value());
  }
}

TEST_F(LoggingLoggerTest, CloseLeavesDefaultDiscarding) {
  Logger& log = setup(Level::Debug, true);
  log.Info("before close");
  ASSERT_FALSE(log.Close());
  Default().Error("after close");
  Default().With("k", 1).Warn("after close");

  EXPECT_EQ(console_->Text().find("after close"), std::string::npos);
  ASSERT_OK_AND_ASSIGN(auto files, log.Files());
  EXPECT_EQ(files.size(), 1u);  // no new file was opened
  EXPECT_EQ(allLogText(log, dir_).find("after close"), std::string::npos);
}

}  // namespace
}  // namespace larkspire::logging
