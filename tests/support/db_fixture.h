// A plug-in object whose database paths point at files written by the database writer in a
// temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "lorvexfile/lorvex_file.h"
#include "platform/ansi.h"
#include "support/fake_host.h"
#include "support/object_setup.h"
#include "support/temp_dir.h"
#include "tools/hgd/hgd_writer.h"

namespace filedb_test {

namespace fs = std::filesystem;

class DbFixture : public ::testing::Test {
 public:
  void SetUp() override {
    obj_ = std::make_unique<LorvexFile>(7);
    LorvexFile& o = *obj_;
    SetPath(o.fileDbPath, "file.hgd");
    SetPath(o.libraryDbPath, "library.hgd");
    SetPath(o.confDbPath, "conf.hgd");
    SetPath(o.systemDbPath, "system.hgd");
    SetPath(o.resultPath, "lfresult.tmp");
    for (auto& slot : o.bannedLibraries) slot = kNoLibrary;
    SetKeys({});
    o.maxResults = 100;
  }
  void TearDown() override { obj_.reset(); }

  std::string Path(const std::string& name) const { return dir_.File(name); }
  template <std::size_t N>
  void SetPath(char (&field)[N], const std::string& name) {
    const std::string p = Path(name);
    ASSERT_LT(p.size(), N);
    platform::CopyText(field, p.c_str());
  }

  // The user's keys, packed into the pool the way the settings reader does, with every
  // slot after the last key referring to an empty string.
  void SetKeys(std::initializer_list<const char*> keys) {
    testutil::SetKeys(*obj_, std::vector<std::string>(keys.begin(), keys.end()));
  }

  void Write(const hgd::DbImage& image) {
    const std::string name = image.layout().fileName;
    ASSERT_EQ(image.WriteTo(Path(name)), "");
  }
  void WriteBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(hgd::WriteBytes(Path(name), bytes), "");
  }
  // Writes all four files of a well-formed database.
  void WriteDatabase(const hgd::Database& db) {
    const hgd::DatabaseImages images = hgd::BuildImages(db);
    ASSERT_TRUE(images.errors.empty());
    ASSERT_EQ(hgd::WriteDatabase(images, dir_.path().string()), "");
  }

  std::vector<std::uint8_t> ReadFile(const std::string& name) const { return dir_.ReadBytes(name); }
  std::vector<ResultRecord> Results() const {
    const auto bytes = ReadFile("lfresult.tmp");
    std::vector<ResultRecord> out;
    for (std::size_t at = 0; at + ResultRecord::kSize <= bytes.size(); at += ResultRecord::kSize) {
      out.push_back(ResultRecord::Decode(std::span<const std::uint8_t, ResultRecord::kSize>(
          bytes.data() + at, ResultRecord::kSize)));
    }
    return out;
  }

  fakehost::FakeHost host_;
  testutil::TempDir dir_{"lorvexf-db"};
  std::unique_ptr<LorvexFile> obj_;
};

using testutil::OpenDescriptors;

}  // namespace filedb_test
