/*
 * Holds the process-wide catalogue and decides which locale its texts are rendered in. Text gets
 * the catalogue from Application, which runs Init first, and the locale from CurrentLocale: the
 * thread's innermost scope, else the provider, else an empty tag. A new catalogue is published
 * through an atomic pointer.
 */
#include "locales/application.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

namespace larkspire::locales {
namespace {

std::atomic<LocaleProvider> localeProvider{nullptr};
std::atomic<const Catalog*> application{nullptr};
thread_local const std::string* scopedLocale = nullptr;

void registerCatalog(std::unique_ptr<const Catalog> catalog) {
  static std::mutex mu;
  // Never destroyed: accessors may run on other threads until the very end.
  static auto* const kept = new std::vector<std::unique_ptr<const Catalog>>();
  std::lock_guard lock(mu);
  // Taken before the move below leaves catalog null.
  const Catalog* current = catalog.get();
  kept->push_back(std::move(catalog));
  // Pairs with the acquire load in Application, so a thread that sees the pointer also sees the
  // finished catalogue.
  application.store(current, std::memory_order_release);
  AdvanceCatalogVersion();
}

}  // namespace

void SetLocaleProvider(LocaleProvider provider) {
  localeProvider.store(provider, std::memory_order_release);
}

std::string CurrentLocale() {
  if (scopedLocale) return *scopedLocale;
  const LocaleProvider provider = localeProvider.load(std::memory_order_acquire);
  return provider ? provider() : std::string();
}

// Scopes nest: each saves the pointer it replaces, so they must end in reverse order, on the
// thread that opened them.
ScopedLocale::ScopedLocale(std::string locale)
    : locale_(std::move(locale)), previous_(scopedLocale) {
  scopedLocale = &locale_;
}

ScopedLocale::~ScopedLocale() {
  scopedLocale = previous_;
}

void Register(std::unique_ptr<const Catalog> catalog) {
  if (!catalog) return;
  Init();  // so that a later first Init cannot replace catalog
  registerCatalog(std::move(catalog));
}

void RegisterOrExit(base::Result<std::unique_ptr<Catalog>> built) {
  if (!built) {
    std::fprintf(stderr, "larkspire: the text catalogue cannot be built: %s\n",
                 built.error().what().c_str());
    std::exit(EXIT_FAILURE);
  }
  registerCatalog(std::move(*built));
}

const Catalog& Application() {
  Init();
  return *application.load(std::memory_order_acquire);
}

std::string Text(const char* key) {
  return Application().Format(CurrentLocale(), key);
}

std::string Text(const char* key, std::initializer_list<Arg> args) {
  return Application().Format(CurrentLocale(), key, Args(args.begin(), args.size()));
}

}  // namespace larkspire::locales
