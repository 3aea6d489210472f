/*
 * Reads an archive into memory through minizip, entry by entry, and reports what is wrong as test
 * failures.
 */
#include "testing/zip_reader.h"

#include <gtest/gtest.h>
#include <unzip.h>

namespace larkspire::testing {

ZipEntries ReadZip(const std::string& path, bool anyMethod) {
  ZipEntries out;
  unzFile zf = unzOpen64(path.c_str());
  EXPECT_NE(zf, nullptr) << path;
  // EXPECT_NE does not leave the function, so a null handle has to be turned away here.
  if (!zf) return out;
  for (int rc = unzGoToFirstFile(zf); rc == UNZ_OK; rc = unzGoToNextFile(zf)) {
    unz_file_info64 info{};
    char name[256];
    EXPECT_EQ(unzGetCurrentFileInfo64(zf, &info, name, sizeof name, nullptr, 0, nullptr, 0),
              UNZ_OK);
    if (!anyMethod || info.compression_method != 0) {
      EXPECT_EQ(info.compression_method, static_cast<uLong>(Z_DEFLATED)) << name;
    }
    EXPECT_EQ(unzOpenCurrentFile(zf), UNZ_OK);
    std::string data(info.uncompressed_size, '\0');
    if (!data.empty()) {
      EXPECT_EQ(unzReadCurrentFile(zf, data.data(), static_cast<unsigned>(data.size())),
                static_cast<int>(data.size()));
    }
    // minizip reports a CRC mismatch on closing, and only when the entry was read to its end, so
    // this check depends on the full read above.
    EXPECT_EQ(unzCloseCurrentFile(zf), UNZ_OK) << "CRC of " << name;
    out.emplace_back(name, std::move(data));
  }
  unzClose(zf);
  return out;
}

}  // namespace larkspire::testing
