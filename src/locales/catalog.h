#pragma once

// The message catalogue: texts of several languages, looked up by key for a
// requested locale with fallback along CLDR's locale chain, formatted with
// their arguments. Built once; every operation is safe from any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "locales/args.h"
#include "locales/file_set.h"

namespace larkspire::locales {

// The process-wide catalogue version: changed each time a catalogue is built
// or registered. Cached texts and candidate lists count only at the version
// they were made at.
std::uint64_t CatalogVersion();
void AdvanceCatalogVersion();

class Catalog {
 public:
  static constexpr std::size_t kMaxCachedTexts = 4096;
  // The candidate memo is emptied when it holds more than this many locales.
  static constexpr std::size_t kMaxMemoisedLocales = 64;

  // A catalogue of the ".json" files at the root of files (other names are
  // ignored), each named by a canonical BCP 47 tag, with the source language
  // source. Fails when source is no language tag, a ".json" file is not named
  // by a canonical tag, or no file holds the source language. Files are read
  // on first use, not here.
  static base::Result<std::unique_ptr<Catalog>> New(std::unique_ptr<const FileSet> files,
                                                    std::string_view source);
  ~Catalog();
  Catalog(const Catalog&) = delete;
  Catalog& operator=(const Catalog&) = delete;

  const std::string& Source() const;
  // The source language first, then the others in sorted order.
  const std::vector<std::string>& Languages() const;

  // The text of key for the requested locale: the message of the first
  // candidate locale whose file holds key, formatted with args; key itself
  // when none does. Never fails. Without arguments the text comes from the
  // results cache after its first use.
  std::string Format(std::string_view locale, std::string_view key, Args args = {}) const;

  // The locales tried for a requested locale, in order.
  std::vector<std::string> Candidates(std::string_view locale) const;

  // Sizes of the results cache and of the candidate memo.
  std::size_t CachedTexts() const;
  std::size_t MemoisedLocales() const;

 private:
  struct State;
  explicit Catalog(std::unique_ptr<State> state);

  std::string formatFresh(std::string_view locale, std::string_view key, Args args) const;

  std::unique_ptr<State> state_;
};

}  // namespace larkspire::locales
