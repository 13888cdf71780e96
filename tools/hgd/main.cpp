// hgd: the sysop's tool for the host's file database.
//   hgd build SOURCE DIR   write the four files from the sources (docs/hgd-source-format.md)
//   hgd dump DIR           print every record and every block end
//   hgd check DIR          report every structural problem; exit status 1 when there is one
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tools/hgd/hgd_inspect.h"
#include "tools/hgd/hgd_source.h"
#include "tools/hgd/hgd_writer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: hgd build SOURCE DIR   write file.hgd, library.hgd, conf.hgd and "
               "system.hgd into DIR\n"
               "       hgd dump DIR           print every record of the database in DIR\n"
               "       hgd check DIR          report the structural problems of the database\n");
  return 2;
}

int Build(const std::string& source, const std::string& dir) {
  const hgd::SourceResult parsed = hgd::ReadSource(source);
  for (const std::string& e : parsed.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!parsed.errors.empty()) {
    std::fprintf(stderr, "hgd: %zu error%s; nothing written\n", parsed.errors.size(),
                 parsed.errors.size() == 1 ? "" : "s");
    return 1;
  }
  const hgd::DatabaseImages images = hgd::BuildImages(parsed.db);
  for (const std::string& e : images.errors) std::fprintf(stderr, "%s\n", e.c_str());
  if (!images.errors.empty()) return 1;
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    std::fprintf(stderr, "%s: %s\n", dir.c_str(), ec.message().c_str());
    return 1;
  }
  if (const std::string error = hgd::WriteDatabase(images, dir); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%s: %zu files, %zu libraries, %zu conferences\n", dir.c_str(),
              parsed.db.files.size(), parsed.db.libraries.size(), parsed.db.conferences.size());
  return 0;
}

int Dump(const std::string& dir) {
  const hgd::Inspection inspection = hgd::Inspect(hgd::ReadDatabaseFiles(dir));
  std::fputs(inspection.dump.c_str(), stdout);
  for (const std::string& p : inspection.problems) std::printf("%s\n", p.c_str());
  return 0;
}

int Check(const std::string& dir) {
  const hgd::Inspection inspection = hgd::Inspect(hgd::ReadDatabaseFiles(dir));
  for (const std::string& p : inspection.problems) std::printf("%s\n", p.c_str());
  if (inspection.problems.empty()) {
    std::printf("%s: no problems\n", dir.c_str());
    return 0;
  }
  std::printf("%s: %zu problem%s\n", dir.c_str(), inspection.problems.size(),
              inspection.problems.size() == 1 ? "" : "s");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A write past a file-size limit fails and is reported, instead of ending the tool.
  std::signal(SIGXFSZ, SIG_IGN);
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "build" && argc == 4) return Build(argv[2], argv[3]);
  if (command == "dump" && argc == 3) return Dump(argv[2]);
  if (command == "check" && argc == 3) return Check(argv[2]);
  return Usage();
}
