// larkspire-accessor-gen <out-dir> <source.json> [<translation.json>...]
//
// Checks the catalogue files and writes <out-dir>/catalog_gen.h and
// <out-dir>/catalog_gen.cpp. The first file is the source language; its
// name without ".json" is the language's tag. A file is rewritten only when
// its content changes, so unchanged accessors rebuild nothing.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "accessor_gen/emit.h"
#include "accessor_gen/plan.h"
#include "base/error.h"

namespace {

namespace fs = std::filesystem;
namespace gen = larkspire::accessor_gen;
namespace base = larkspire::base;

base::Result<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return base::Fail(base::Errorf("{}: cannot be read", path.string()));
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return base::Fail(base::Errorf("{}: cannot be read", path.string()));
  return bytes;
}

base::Err writeIfChanged(const fs::path& path, const std::string& content) {
  // A file that is missing or cannot be read counts as changed, so a first run falls through to
  // the write. Equal content returns before the file is opened for writing, which leaves its
  // timestamp alone for the build.
  if (auto old = readFile(path); old && *old == content) return nullptr;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // Closing flushes the buffer, so a write that fails only at this point still sets the state
  // tested next.
  out.close();
  if (!out) return base::Errorf("{}: cannot be written", path.string());
  return nullptr;
}

base::Err run(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    return base::New(
        "usage: larkspire-accessor-gen <out-dir> <source.json> [<translation.json>...]");
  }
  const fs::path outDir = args[0];
  std::vector<gen::CatalogFile> catalogs;
  std::vector<gen::EmbeddedFile> embedded;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const fs::path path = args[i];
    const std::string name = path.filename().string();
    std::string bytes = TRY(readFile(path));
    auto members = gen::ReadCatalogFile(bytes);
    // The reader's messages do not say which file they are about, so the name goes in here.
    if (!members) return base::Wrapf(members.error(), "{}", name);
    catalogs.push_back({name, std::move(*members)});
    embedded.push_back({name, std::move(bytes)});
  }
  // stem() drops the folder and the last extension: i18n/zh-Hans.json gives zh-Hans.
  const std::string sourceLanguage = fs::path(args[1]).stem().string();
  // The check on args.size() ensures the loop added at least one catalogue, so begin() + 1 and
  // front() are valid.
  const std::vector<gen::CatalogFile> others(catalogs.begin() + 1, catalogs.end());
  // Planning comes before the output folder is touched, so catalogues with problems leave earlier
  // generated files as they were.
  const std::vector<gen::Accessor> accessors = TRY(gen::PlanAccessors(catalogs.front(), others));

  // create_directories reports through ec instead of throwing, and a folder that already exists is
  // no error.
  std::error_code ec;
  fs::create_directories(outDir, ec);
  if (ec) return base::Errorf("{}: {}", outDir.string(), ec.message());
  TRY(writeIfChanged(outDir / "catalog_gen.h", gen::HeaderText(accessors)));
  TRY(writeIfChanged(outDir / "catalog_gen.cpp",
                     gen::SourceText(accessors, embedded, sourceLanguage)));
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const base::Err err = run(std::vector<std::string>(argv + 1, argv + argc));
  if (err) {
    std::fprintf(stderr, "larkspire-accessor-gen: the catalogue files are not usable:\n%s\n",
                 err.what().c_str());
    return 1;
  }
  return 0;
}
