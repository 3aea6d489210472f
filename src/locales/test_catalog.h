#pragma once

// Test helpers: small catalogues built from files written in the test.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "locales/catalog.h"
#include "locales/file_set.h"

namespace larkspire::locales::testing {

using Files = std::map<std::string, std::string, std::less<>>;

// A catalogue of files with source language "en"; fails the test when it
// cannot be built.
inline std::unique_ptr<Catalog> MakeCatalog(Files files) {
  base::Result<std::unique_ptr<Catalog>> catalog =
      Catalog::New(std::make_unique<MemoryFiles>(std::move(files)), "en");
  EXPECT_TRUE(catalog) << catalog.error().what();
  return catalog ? std::move(*catalog) : nullptr;
}

// English and Chinese, as the program has them, with a few texts.
inline Files EnglishAndChinese() {
  return {
      {"en.json", R"({
  "logsCount": "{count, plural, =0 {No log files} one {# log file} other {# log files}}",
  "appTitle": "Larkspire",
  "onlyEnglish": "Only in English",
  "brokenInChinese": "Fine in English",
  "filesCount": "{n, plural, one {# file} other {# files}}"
})"},
      {"zh-Hans.json", R"({
  "logsCount": "{count, plural, =0 {没有日志文件} other {# 个日志文件}}",
  "appTitle": "百灵",
  "brokenInChinese": "坏了 {n, plural, one {#}}"
})"},
  };
}

}  // namespace larkspire::locales::testing
