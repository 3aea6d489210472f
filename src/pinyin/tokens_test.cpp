/*
 * Checks which candidates a character gets, how a label becomes tokens, and that both are cached
 * under stable addresses. Several checks compare pointers rather than contents, since sharing one
 * stored object is the property under test. The last test drives the same caches from several
 * threads through Match.
 */
#include "pinyin/tokens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "pinyin/match.h"

namespace larkspire::pinyin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(PinyinCandidates, LongestFirst) {
  EXPECT_THAT(CandidatesOf(U'中'), ElementsAre("zhong", "中", "zh", "z"));
  // Length counts UTF-8 bytes: the character takes three, so it precedes "lv" (from "lü") and
  // "lu", which tie and keep table order.
  EXPECT_THAT(CandidatesOf(U'绿'), ElementsAre("绿", "lv", "lu", "l"));
}

TEST(PinyinCandidates, LettersAndDigitsOfAnyScript) {
  EXPECT_THAT(CandidatesOf(U'A'), ElementsAre("a"));
  EXPECT_THAT(CandidatesOf(U'Ü'), ElementsAre("v"));
  EXPECT_THAT(CandidatesOf(U'Ж'), ElementsAre("ж"));
  EXPECT_THAT(CandidatesOf(U'7'), ElementsAre("7"));
  EXPECT_THAT(CandidatesOf(U'٣'), ElementsAre("٣"));  // Arabic-Indic three
  for (char32_t r : {U'+', U' ', U'，', U'\''}) EXPECT_THAT(CandidatesOf(r), IsEmpty());
}

TEST(PinyinTokens, OnePerHanCharacterLetterOrDigit) {
  const Tokens& tokens = TokensOf("git+ssh 中，国!");
  // Six letters and two Han characters; the plus sign, blank, comma and exclamation mark yield no
  // token.
  ASSERT_EQ(tokens.size(), 8u);
  EXPECT_EQ(tokens[0], &CandidatesOf(U'g'));
  EXPECT_EQ(tokens[3], &CandidatesOf(U's'));
  EXPECT_EQ(tokens[6], &CandidatesOf(U'中'));
  EXPECT_EQ(tokens[7], &CandidatesOf(U'国'));
  EXPECT_THAT(TokensOf(" ,.!\xff"), IsEmpty());
}

TEST(PinyinTokens, BuiltOnceAndKept) {
  const Tokens& first = TokensOf("打开仓库");
  // The argument is a separate string, so an equal address shows lookup by content.
  EXPECT_EQ(&TokensOf(std::string("打开") + "仓库"), &first);
}

// Threads filtering the same new labels at once (the sanitizers watch the
// cache) get the results and the one cached token list a single thread gets.
TEST(PinyinTokens, ConcurrentMatching) {
  constexpr int kThreads = 8;
  constexpr int kLabels = 200;
  std::vector<std::string> labels;
  for (int i = 0; i < kLabels; ++i) labels.push_back("并发 #" + std::to_string(i) + " 中国 Repo");

  // Holds every thread until all have started, so that they compete to build the same entries.
  std::latch start(kThreads);
  std::vector<std::vector<const Tokens*>> seen(kThreads);
  std::vector<int> matched(kThreads), missed(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        start.arrive_and_wait();
        for (int i = 0; i < kLabels; ++i) {
          // Starts are 25 labels apart, spreading 8 threads over 200 labels; the modulo still
          // gives each thread every label once.
          const std::string& label = labels[(i + t * 25) % kLabels];
          matched[t] += Match(label, "bf") + Match(label, "zgrepo") + Match(label, "中guo");
          // After "z" and "g" no token can take "o", and "go" does not begin "guo".
          missed[t] += Match(label, "zgo");
        }
        for (const std::string& label : labels) seen[t].push_back(&TokensOf(label));
      });
    }
  }
  // The jthreads joined at the end of the block above, so these reads need no lock.
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(matched[t], 3 * kLabels);
    EXPECT_EQ(missed[t], 0);
    EXPECT_EQ(seen[t], seen[0]);
  }
  // Label 0: two Han characters, the digit, two Han characters, four letters of "Repo".
  EXPECT_EQ(seen[0][0]->size(), 2u + 1u + 2u + 4u);
}

}  // namespace
}  // namespace larkspire::pinyin
