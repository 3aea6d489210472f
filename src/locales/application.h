#pragma once

// The application's catalogue and the locale that its accessors read. The
// accessors themselves (one per catalogue key, such as AppName and
// LogsCount) are generated into "locales/catalog_gen.h".

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "locales/args.h"
#include "locales/catalog.h"
#include "locales/file_set.h"

namespace larkspire::locales {

// Returns the locale tag that the application shows.
using LocaleProvider = std::string (*)();

// Installs the locale provider; nullptr removes it. Accessors read it with an
// atomic load on every call.
void SetLocaleProvider(LocaleProvider provider);

// What the provider returns, or "" while there is none; on a thread inside a
// ScopedLocale, that scope's locale.
std::string CurrentLocale();

// While it lives, the accessors on this thread (only) render texts in the
// given locale, so that a screen can also match what it shows against the
// source language's words.
class ScopedLocale {
 public:
  explicit ScopedLocale(std::string locale);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;

 private:
  std::string locale_;
  const std::string* previous_;
};

// Builds the catalogue from the files embedded in the program and registers
// it, once; later calls do nothing. Call it early in main: the first accessor
// does it otherwise. A broken build (the embedded files do not form a
// catalogue) stops the program here.
void Init();

// The catalogue files embedded in the program.
std::unique_ptr<FileSet> EmbeddedFiles();

// Makes catalog (unless null) the application's catalogue. Registered catalogues live as
// long as the process, since other threads may still be reading the one
// they replace.
void Register(std::unique_ptr<const Catalog> catalog);

// Registers built, or, when building failed, writes the error to standard
// error and ends the program with status 1.
void RegisterOrExit(base::Result<std::unique_ptr<Catalog>> built);

// The application's catalogue, built first when Init has not run yet.
const Catalog& Application();

// The application catalogue's text of key in the current locale. The key is
// a C string because the accessors pass literals: a string_view built at each
// of two thousand call sites doubles the time the accessors take to compile.
std::string Text(const char* key);
std::string Text(const char* key, std::initializer_list<Arg> args);

}  // namespace larkspire::locales
