/*
 * Finds a message by key in one JSON file per language and renders it. Catalog::New checks the
 * file names and puts the source language first; Format then resolves the locale to candidate
 * languages, tries their files in order and renders the first message found. Two caches save
 * repeated work, one for resolved locales and one for texts formatted without arguments. Both are
 * stamped with a process-wide version, and a result is stored only if that version has not moved
 * since the work began. Each cache has its own lock, released while resolving or rendering.
 */
#include "locales/catalog.h"

#include <atomic>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/strings.h"
#include "locales/candidates.h"
#include "locales/language_file.h"
#include "locales/language_matcher.h"
#include "locales/locale_tag.h"
#include "locales/number_format.h"
#include "locales/render.h"

namespace larkspire::locales {
namespace {

// Starts above the zero that empty caches carry, so they never count.
std::atomic<std::uint64_t> catalogVersion{1};

// Borrows its texts, so it serves for lookups only; entries are stored as CacheKey.
struct CacheKeyView {
  std::string_view locale;
  std::string_view key;
};

struct CacheKey {
  std::string locale;
  std::string key;
  // Stored keys pass through the same hash and equality as lookup views, which keeps the two forms
  // interchangeable.
  operator CacheKeyView() const { return {locale, key}; }
};

// Transparent, so lookups need no copies of the locale and key.
struct CacheHash {
  using is_transparent = void;
  std::size_t operator()(CacheKeyView k) const {
    const std::size_t h = std::hash<std::string_view>{}(k.locale);
    // The shifts of h make the mix depend on order, so a locale and key that trade places tend to
    // hash differently.
    return h ^ (std::hash<std::string_view>{}(k.key) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
  }
};

struct CacheEq {
  using is_transparent = void;
  bool operator()(CacheKeyView a, CacheKeyView b) const {
    return a.locale == b.locale && a.key == b.key;
  }
};

// What a requested locale resolves to.
struct Resolved {
  std::vector<std::string> candidates;
  std::vector<const LanguageFile*> files;  // the candidates that have a file, in order
  std::unique_ptr<NumberFormat> display;   // null: numbers follow the found locale
};

}  // namespace

std::uint64_t CatalogVersion() {
  return catalogVersion.load(std::memory_order_acquire);
}

// Makes the caches of all catalogues stale at once. Nothing is freed here: each cache is emptied
// when it next stores an entry.
void AdvanceCatalogVersion() {
  catalogVersion.fetch_add(1, std::memory_order_acq_rel);
}

struct Catalog::State {
  // Each tag in languages needs an entry in fileOf, since at() throws without one. The matcher
  // reads the member languages, which must stay declared before it.
  State(std::unique_ptr<const FileSet> fileSet, std::vector<std::string> tags,
        std::map<std::string, std::string> fileOf)
      : files(std::move(fileSet)), languages(std::move(tags)), matcher(languages) {
    for (const std::string& tag : languages) {
      languageFiles.push_back(std::make_unique<LanguageFile>(tag, fileOf.at(tag)));
    }
  }

  // Matches the exact tag only; parent languages arrive as candidates of their own.
  const LanguageFile* fileOf(const std::string& tag) const {
    for (const auto& file : languageFiles) {
      if (file->Tag() == tag) return file.get();
    }
    return nullptr;
  }

  std::shared_ptr<const Resolved> compute(std::string_view locale) const;
  std::shared_ptr<const Resolved> resolve(std::string_view locale);

  std::unique_ptr<const FileSet> files;
  std::vector<std::string> languages;  // the source first
  std::vector<std::unique_ptr<LanguageFile>> languageFiles;
  LanguageMatcher matcher;

  // Lock order: the two locks never nest.
  std::shared_mutex cacheMu;
  std::unordered_map<CacheKey, std::string, CacheHash, CacheEq> cache;
  // Version that the texts in cache belong to; both are guarded by cacheMu.
  std::uint64_t cacheVersion = 0;

  // Guards memo and memoVersion.
  std::mutex memoMu;
  std::unordered_map<std::string, std::shared_ptr<const Resolved>, StringHash, std::equal_to<>>
      memo;
  std::uint64_t memoVersion = 0;
};

// With files for en and zh-Hans, "zh_CN.UTF-8" gives the candidates zh-CN, zh, zh-Hans and en, of
// which zh-Hans and en end up in files.
std::shared_ptr<const Resolved> Catalog::State::compute(std::string_view locale) const {
  auto r = std::make_shared<Resolved>();
  const std::string normal = NormaliseRequested(locale);
  const std::string tag = CutAtSingleton(normal);
  r->candidates = CandidateLocales(tag, languages, matcher, languages.front());
  for (const std::string& candidate : r->candidates) {
    if (const LanguageFile* file = fileOf(candidate)) r->files.push_back(file);
  }
  // Takes the uncut form, so subtags after a singleton still reach the number format although they
  // play no part in choosing a language.
  if (!tag.empty()) r->display = std::make_unique<NumberFormat>(normal);
  return r;
}

// The candidate memo: computed outside the lock, so a slow first resolution
// does not hold up other locales.
std::shared_ptr<const Resolved> Catalog::State::resolve(std::string_view locale) {
  // Read before computing, so that a catalogue change during the work is noticed below.
  const std::uint64_t version = CatalogVersion();
  {
    std::lock_guard lock(memoMu);
    if (memoVersion == version) {
      if (const auto it = memo.find(locale); it != memo.end()) return it->second;
    }
  }
  std::shared_ptr<const Resolved> resolved = compute(locale);
  std::lock_guard lock(memoMu);
  if (CatalogVersion() != version) return resolved;  // too old to keep
  if (memoVersion != version) {
    memo.clear();
    memoVersion = version;
  }
  // Another thread may have stored this locale in the meantime; its entry is used, so callers
  // share one result.
  if (const auto it = memo.find(locale); it != memo.end()) return it->second;
  // Results already handed out survive the clearing through their shared pointers.
  if (memo.size() > Catalog::kMaxMemoisedLocales) memo.clear();
  memo.emplace(std::string(locale), resolved);
  return resolved;
}

base::Result<std::unique_ptr<Catalog>> Catalog::New(std::unique_ptr<const FileSet> files,
                                                    std::string_view source) {
  if (!files) return base::Fail(base::New("a catalogue needs a file set"));
  const std::string sourceTag = CanonicalTag(source);
  if (sourceTag.empty()) {
    return base::Fail(
        base::Errorf("the source language {} is no language tag", base::Quote(source)));
  }
  std::map<std::string, std::string> fileOf;  // tag to file name, tags sorted
  for (const std::string& name : files->Names()) {
    constexpr std::string_view kSuffix = ".json";
    // Other files and those in subfolders are passed over without an error.
    if (!name.ends_with(kSuffix) || name.find('/') != std::string::npos) continue;
    const std::string tag = name.substr(0, name.size() - kSuffix.size());
    // The name must already be in canonical form: "zh-hans.json" is refused, not read as zh-Hans.
    if (tag.empty() || CanonicalTag(tag) != tag) {
      return base::Fail(base::Errorf("catalogue file {} is not named after a canonical BCP 47 tag",
                                     base::Quote(name)));
    }
    if (!fileOf.emplace(tag, name).second) {
      return base::Fail(base::Errorf("catalogue file {} is listed twice", base::Quote(name)));
    }
  }
  if (!fileOf.contains(sourceTag)) {
    return base::Fail(base::Errorf("no catalogue file for the source language {}", sourceTag));
  }
  // Source and compute take the source language from the front; the others follow in the sorted
  // order of the map.
  std::vector<std::string> languages = {sourceTag};
  for (const auto& [tag, name] : fileOf) {
    if (tag != sourceTag) languages.push_back(tag);
  }
  auto state = std::make_unique<State>(std::move(files), std::move(languages), std::move(fileOf));
  AdvanceCatalogVersion();
  return std::unique_ptr<Catalog>(new Catalog(std::move(state)));
}

Catalog::Catalog(std::unique_ptr<State> state) : state_(std::move(state)) {}

Catalog::~Catalog() = default;

const std::string& Catalog::Source() const {
  return state_->languages.front();
}

const std::vector<std::string>& Catalog::Languages() const {
  return state_->languages;
}

// Renders without the text cache. A file that lacks the key passes the search on to the next, and
// a key found nowhere is returned as the text. The rules come from the language that held the
// message, but numbers follow the requested locale if it gave a tag.
std::string Catalog::formatFresh(std::string_view locale, std::string_view key, Args args) const {
  const std::shared_ptr<const Resolved> resolved = state_->resolve(locale);
  for (const LanguageFile* file : resolved->files) {
    const LoadedLanguage& language = file->Load(*state_->files);
    const auto it = language.messages.find(key);
    if (it == language.messages.end()) continue;
    const NumberFormat& display = resolved->display ? *resolved->display : language.numbers;
    std::string out;
    Render(it->second, args, {display, language.rules}, out);
    return out;
  }
  return std::string(key);
}

std::string Catalog::Format(std::string_view locale, std::string_view key, Args args) const {
  // The cache key holds no argument values, so these texts are rendered anew on each call.
  if (!args.empty()) return formatFresh(locale, key, args);
  State& s = *state_;
  const std::uint64_t version = CatalogVersion();
  {
    std::shared_lock lock(s.cacheMu);
    if (s.cacheVersion == version) {
      if (const auto it = s.cache.find(CacheKeyView{locale, key}); it != s.cache.end()) {
        return it->second;
      }
    }
  }
  // Runs with cacheMu released, because resolving takes memoMu and the two locks must not nest.
  std::string text = formatFresh(locale, key, {});
  std::unique_lock lock(s.cacheMu);
  if (CatalogVersion() != version) return text;  // too old to keep
  // Tested before the size limit, so a text that another thread has just stored does not empty a
  // full cache.
  if (s.cacheVersion == version && s.cache.contains(CacheKeyView{locale, key})) return text;
  if (s.cacheVersion != version || s.cache.size() >= kMaxCachedTexts) {
    s.cache = {};
    s.cacheVersion = version;
  }
  s.cache.emplace(CacheKey{std::string(locale), std::string(key)}, text);
  return text;
}

// Includes candidates that have no catalogue file.
std::vector<std::string> Catalog::Candidates(std::string_view locale) const {
  return state_->resolve(locale)->candidates;
}

// Also counts stale texts that have not been cleared yet.
std::size_t Catalog::CachedTexts() const {
  std::shared_lock lock(state_->cacheMu);
  return state_->cache.size();
}

std::size_t Catalog::MemoisedLocales() const {
  std::lock_guard lock(state_->memoMu);
  return state_->memo.size();
}

}  // namespace larkspire::locales
