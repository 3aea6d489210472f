// The results cache, the candidate memo and the once-only loading of files.

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "locales/catalog.h"
#include "locales/test_catalog.h"

namespace larkspire::locales {
namespace {

using testing::MakeCatalog;

// Fills the cache to exactly its limit of 4096 texts, which still fits; only the next new text
// empties it.
TEST(CatalogCacheTest, TheEntryBeyondTheLimitEmptiesTheCache) {
  const auto catalog = MakeCatalog(testing::EnglishAndChinese());
  ASSERT_TRUE(catalog);
  for (std::size_t i = 0; i < Catalog::kMaxCachedTexts; ++i) {
    // Keys that no file holds are cached too: their text is the key.
    ASSERT_EQ(catalog->Format("en", "key" + std::to_string(i)), "key" + std::to_string(i));
  }
  EXPECT_EQ(catalog->CachedTexts(), Catalog::kMaxCachedTexts);
  EXPECT_EQ(catalog->Format("en", "key0"), "key0");  // a hit stores nothing
  EXPECT_EQ(catalog->CachedTexts(), Catalog::kMaxCachedTexts);

  // This text is new while the cache is full, so the old entries go first and it is stored alone:
  // the count becomes 1, not 4097.
  EXPECT_EQ(catalog->Format("en", "appTitle"), "Larkspire");
  EXPECT_EQ(catalog->CachedTexts(), 1u);
}

// Entries are kept per locale as it was written in the request, so "" and "en" count separately
// although both give the same English text.
TEST(CatalogCacheTest, RequestedLocalesAreKeptAsRequested) {
  const auto catalog = MakeCatalog(testing::EnglishAndChinese());
  ASSERT_TRUE(catalog);
  EXPECT_EQ(catalog->Format("", "appTitle"), "Larkspire");
  EXPECT_EQ(catalog->Format("en", "appTitle"), "Larkspire");
  EXPECT_EQ(catalog->Format("zh-Hans", "appTitle"), "百灵");
  EXPECT_EQ(catalog->CachedTexts(), 3u);
  EXPECT_EQ(catalog->MemoisedLocales(), 3u);
}

TEST(CatalogCacheTest, TextsWithArgumentsAreNotCached) {
  const auto catalog = MakeCatalog(testing::EnglishAndChinese());
  ASSERT_TRUE(catalog);
  const std::vector<Arg> args = {{"count", 2}};
  EXPECT_EQ(catalog->Format("en", "logsCount", args), "2 log files");
  EXPECT_EQ(catalog->CachedTexts(), 0u);
}

// The version is process-wide and the catalogue notices a change on its next use: the three old
// entries go and only the text just requested is counted.
TEST(CatalogCacheTest, ANewCatalogueVersionEmptiesTheCaches) {
  const auto catalog = MakeCatalog(testing::EnglishAndChinese());
  ASSERT_TRUE(catalog);
  for (const char* locale : {"", "en", "zh-Hans"})
    EXPECT_FALSE(catalog->Format(locale, "appTitle").empty());
  ASSERT_EQ(catalog->CachedTexts(), 3u);

  AdvanceCatalogVersion();
  EXPECT_EQ(catalog->Format("zh-Hans", "appTitle"), "百灵");
  EXPECT_EQ(catalog->CachedTexts(), 1u);
  EXPECT_EQ(catalog->MemoisedLocales(), 1u);
}

// The loop stores 65 locales because the memo is emptied only once it already holds more than 64;
// the 66th locale then starts it afresh. The "x-0" tags name no language, which leaves the source
// language as their one candidate.
TEST(CatalogCacheTest, TheMemoIsEmptiedWhenItHoldsMoreThanItsLimit) {
  const auto catalog = MakeCatalog(testing::EnglishAndChinese());
  ASSERT_TRUE(catalog);
  for (std::size_t i = 0; i <= Catalog::kMaxMemoisedLocales; ++i) {
    EXPECT_EQ(catalog->Candidates("x-" + std::to_string(i)), std::vector<std::string>{"en"});
  }
  EXPECT_EQ(catalog->MemoisedLocales(), Catalog::kMaxMemoisedLocales + 1);
  EXPECT_EQ(catalog->Candidates("zh-Hans").front(), "zh-Hans");
  EXPECT_EQ(catalog->MemoisedLocales(), 1u);
}

// Counts how often each file is read.
class CountingFiles final : public FileSet {
 public:
  explicit CountingFiles(testing::Files files, std::map<std::string, std::atomic<int>>& reads)
      : files_(std::move(files)), reads_(reads) {}

  std::vector<std::string> Names() const override { return files_.Names(); }
  base::Result<std::string> Read(std::string_view name) const override {
    // at() throws for a name that is not in the map and never inserts one, so racing reads leave
    // the map's structure alone and touch only the atomic counters.
    ++reads_.at(std::string(name));
    return files_.Read(name);
  }

 private:
  MemoryFiles files_;
  // Held by reference, so the map must outlive the catalogue that owns this file set.
  std::map<std::string, std::atomic<int>>& reads_;
};

TEST(CatalogCacheTest, ConcurrentFirstUseReadsEachFileOnce) {
  std::map<std::string, std::atomic<int>> reads;
  reads["en.json"] = 0;
  reads["zh-Hans.json"] = 0;
  auto built =
      Catalog::New(std::make_unique<CountingFiles>(testing::EnglishAndChinese(), reads), "en");
  ASSERT_TRUE(built);
  const Catalog& catalog = **built;
  EXPECT_EQ(reads["en.json"], 0);  // nothing is read before it is needed

  constexpr int kThreads = 8;
  // Holds every thread until all eight have arrived, so that their first lookups really race.
  std::latch start(kThreads);
  // Sized before the threads start: each one writes only its own element, which needs no lock.
  std::vector<std::string> results(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Falls through Chinese to English, so both files are needed.
      const std::vector<Arg> args = {{"n", t}};
      // Both spellings lead to the Chinese file first. The argument keeps the text out of the
      // results cache, so each thread does a full lookup.
      results[t] = catalog.Format(t % 2 ? "zh-Hans" : "zh_CN", "filesCount", args);
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(reads["en.json"], 1);
  EXPECT_EQ(reads["zh-Hans.json"], 1);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(results[t], std::to_string(t) + (t == 1 ? " file" : " files"));
  }
}

}  // namespace
}  // namespace larkspire::locales
