// A model of a large BBS file database, and its generator (written with the database writer
// of tools/hgd). The same model, scaled down, feeds the equivalence tests of the search.
//
// The BBS: conferences of libraries, files spread unevenly over the libraries. Most users
// are validated (key VALIDATED), which the system's default rules ask for; newcomers (key
// NEWUSER) may list only a few public libraries that hold text files. A share of libraries
// has list rules of its own (sysop, paying members, adults), a share lies on CD-ROM, and a
// share hides new uploads until the sysop has checked them. Like any real database that a
// host has kept for years, it holds a few stale entries: files of deleted libraries,
// libraries of a deleted conference, and libraries entered twice.
//
// Names are 8.3 names, mostly lower-case, most of them archives (".zip"); descriptions are
// words of a fixed vocabulary, a few in capitals. Everything follows from the seed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace benchdb {

struct Model {
  std::uint32_t files = 1'000'000;
  std::uint32_t libraries = 1'000;
  std::uint32_t conferences = 50;
  std::uint64_t seed = 1996;
  // Shares, in per mille.
  std::uint32_t newUploads = 50;            // of files
  std::uint32_t upperCaseNames = 100;       // of files
  std::uint32_t libraryListRules = 200;     // of libraries: list only to SYSOP, PAID, VIP, ADULT
  std::uint32_t newcomerLibraries = 20;     // of libraries: listed to NEWUSER, text files only
  std::uint32_t cdromLibraries = 100;       // of libraries
  std::uint32_t hiddenNewUploads = 300;     // of libraries: new uploads listed to SYSOP only
  std::uint32_t conferenceListRules = 100;  // of conferences
  std::uint32_t orphanFiles = 5;            // of files: their library no longer exists
  std::uint32_t duplicateLibraries = 3;     // of libraries: entered a second time, later
  bool orphanConference = true;             // one conference's record is missing
};

// The keys of the two kinds of users.
inline const std::vector<std::string> kValidatedKeys = {"VALIDATED", "DOWNLOAD"};
inline const std::vector<std::string> kNewcomerKeys = {"NEWUSER"};

// Search texts (in lower case, as the search dialog delivers them):
// occurs in no name and no description (the generator checks that it cannot);
inline constexpr const char* kNoMatchText = "nrt";
// a word of many descriptions;
inline constexpr const char* kCommonText = "game";
// in most names (the extension of archives), never in the names of the newcomer libraries.
inline constexpr const char* kMostNamesText = "zip";

struct Summary {
  std::uint64_t fileBytes = 0;  // size of file.hgd
  std::uint32_t files = 0;
  std::uint32_t newUploads = 0;
  std::uint32_t libraries = 0;  // records in library.hgd
  std::uint32_t librariesWithListRule = 0;
  std::uint32_t newcomerLibraries = 0;
  std::uint32_t cdromLibraries = 0;
  std::uint32_t conferences = 0;  // records in conf.hgd
  std::uint32_t namesWithMostNamesText = 0;

  std::string ToString() const;
};

// One line that names the model and every parameter (the stamp of a generated folder).
std::string Describe(const Model& model);

// Writes file.hgd, library.hgd, conf.hgd and system.hgd into `dir` (which must exist).
// An error text, empty on success.
std::string Generate(const Model& model, const std::string& dir, Summary* summary = nullptr);

// Generates into `dir` unless it already holds a database of this model (its stamp file
// MODEL.txt says so); creates `dir` when needed. An error text, empty on success.
std::string EnsureGenerated(const Model& model, const std::string& dir, bool* generated = nullptr);

}  // namespace benchdb
