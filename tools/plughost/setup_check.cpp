// The sysop's check of a BBS's setup.
#include "tools/plughost/setup_check.h"

#include <unistd.h>

#include <filesystem>
#include <map>

#include "filedb/db_check.h"
#include "filedb/find_record.h"
#include "filedb/plugin_settings.h"
#include "host/files/file_access.h"
#include "host/files/file_lookup.h"
#include "host/files/module_profiles.h"
#include "host/net/ssh_host_keys.h"
#include "host/session/config.h"
#include "host/session/ini_file.h"
#include "host/session/use_lock.h"
#include "platform/dos_path.h"
#include "platform/profile.h"
#include "platform/text_codec.h"
#include "platform/whole_file.h"

namespace plughost {
namespace {

namespace fs = std::filesystem;
using Kind = Finding::Kind;

using filedb::kHostProfile;
using filedb::kPluginProfile;
using filedb::kPluginSection;
namespace setting = filedb::setting;

// Collects the findings in the order the checks run, which is the order they are printed in. Take
// moves the list out, so it belongs at the end of a check.
class Findings {
 public:
  void Ok(const std::string& text) { out_.push_back({Kind::kOk, text}); }
  void Warn(const std::string& text) { out_.push_back({Kind::kWarning, text}); }
  void Problem(const std::string& text) { out_.push_back({Kind::kProblem, text}); }
  std::vector<Finding> Take() { return std::move(out_); }

 private:
  std::vector<Finding> out_;
};

// Profile and database texts are in code page 1252 and findings are in UTF-8, so such a text is
// converted before it joins a finding.
std::string Shown(const std::string& cp1252) { return platform::Utf8FromCp1252(cp1252); }

// A value of a profile in winDir as the module reads it: the platform's reader, the module's
// default and buffer size.
std::string ModuleValue(const host::HostConfig& cfg, const char* file, const char* section,
                        const char* key, const char* defaultValue, std::size_t size) {
  std::string buffer(size, '\0');
  // The reader returns the number of characters stored, and the resize cuts the buffer to that.
  // NULs inside the result survive, which CheckPluginKeys relies on for its list of names.
  const std::size_t n = platform::GetPrivateProfileStringIn(
      cfg.winDir.c_str(), section, key, defaultValue, buffer.data(), size, file);
  buffer.resize(n);
  return buffer;
}

// A profile of winDir as text (code page 1252), or nothing when it is not there (a problem).
std::optional<std::string> ProfileText(const host::HostConfig& cfg, const char* file, Findings& f) {
  const std::string path = platform::MapDosPathUnder(cfg.winDir, file);
  const platform::WholeFile bytes = platform::ReadWholeFile(path);
  // An unreadable profile is a problem but does not stop the setup check; the settings are still
  // looked at, with the module's defaults.
  if (!bytes.bytes) {
    f.Problem(std::string(file) + " cannot be read in windir " + cfg.winDir + " (" + bytes.error +
              "): the module takes the default of every setting; put the file there");
    return std::nullopt;
  }
  return platform::DecodeProfileText(*bytes.bytes);
}

// Strips spaces and tabs only; a text made of nothing else becomes empty.
std::string Trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

// The keys of [Lorvex for File], as the profile reader lists them; unknown ones are warned of.
void CheckPluginKeys(const host::HostConfig& cfg, Findings& f) {
  // A null key asks the profile reader for the names of the section's keys, separated by NULs,
  // instead of one value.
  const std::string list = ModuleValue(cfg, kPluginProfile, kPluginSection, nullptr, "", 8192);
  if (list.empty()) {
    f.Warn(std::string(kPluginProfile) + " has no [" + kPluginSection +
           "] section or it is empty: the module takes every default; add the section");
    return;
  }
  for (std::size_t pos = 0; pos < list.size();) {
    // For "ProgDir\0MaxResults", the first name ends at 7 and the next starts at 8. No NUL follows
    // the second, so substr takes the rest and pos becomes 18, the list's size, which ends the
    // loop.
    const std::size_t end = list.find('\0', pos);
    const std::string key = list.substr(pos, end - pos);
    pos = end == std::string::npos ? list.size() : end + 1;
    // Names are compared without regard to case, so "progdir" counts as known.
    bool known = false;
    for (const char* k : {"ProgDir", "SearchHlpTxt1", "SearchHlpTxt2", "MaxResults", "BannedLibs",
                          "SmartSearch", "TwoDigitYears"})
      known = known || host::EqualsNoCase(key, k);
    if (!known && !key.empty())
      f.Warn(std::string(kPluginProfile) + ": " + Shown(key) +
             " is no setting of the module and is ignored; check its spelling");
  }
}

// ProgDir and the two help files in it.
void CheckHelpFiles(const host::HostConfig& cfg, Findings& f) {
  // Trailing backslashes are cut because the help file paths below add their own separator.
  std::string progDir = host::ModuleSetting(cfg.winDir, setting::kProgDir);
  while (!progDir.empty() && progDir.back() == '\\') progDir.pop_back();
  // The module's buffer also has to hold the terminating NUL, so a length equal to the buffer size
  // is already too long.
  if (progDir.size() >= host::kModulePathSize) {
    f.Problem(std::string(kPluginProfile) +
              ": ProgDir is longer than 127 characters; the module "
              "stores it empty and finds no help file; shorten it");
    return;
  }
  const std::string folder = cfg.HostPathOf(progDir);
  // The value is reported even when no drive maps it, so the reader sees the setting next to the
  // problem that follows.
  f.Ok(std::string(kPluginProfile) + ": ProgDir = " + Shown(progDir) +
       (folder.empty() ? "" : " (" + folder + ")"));
  if (folder.empty()) {
    f.Problem("ProgDir " + Shown(progDir) + " is on a drive that [drives] does not map; map it");
    return;
  }
  for (const filedb::ProfileSetting& h : {setting::kSearchHelp, setting::kResultsHelp}) {
    const std::string name = host::ModuleSetting(cfg.winDir, h);
    const std::string dosPath = progDir + "\\" + name;
    // The limit holds for the joined path: a ProgDir of 100 characters, the backslash and a name
    // of 27 make 128, one more than fits, though each part is short enough by itself.
    if (dosPath.size() >= host::kModulePathSize) {
      f.Problem(std::string(kPluginProfile) + ": " + h.key +
                " makes a path longer than 127 "
                "characters; the module finds no help file; shorten it");
      // Goes on to the other help file, whose name may be short enough.
      continue;
    }
    const std::optional<std::string> path =
        platform::ResolveDosPath(dosPath, host::ConfiguredDrives(cfg.drives));
    // The error_code overload does not throw; a path that cannot be examined counts as a missing
    // file.
    std::error_code ec;
    if (!path || !fs::is_regular_file(*path, ec))
      f.Warn(std::string("help file ") + Shown(dosPath) + " (" + h.key +
             ") is not there: F1 shows no help; put the file in ProgDir");
    else
      f.Ok(std::string(kPluginProfile) + ": " + h.key + " = " + Shown(name) + " (" + *path + ")");
  }
}

void CheckMaxResults(const host::HostConfig& cfg, const std::optional<std::string>& text,
                     Findings& f) {
  const std::string value = host::ModuleSetting(cfg.winDir, setting::kMaxResults);
  const std::int32_t n = filedb::ParseSignedDecimal(value);
  f.Ok(std::string(kPluginProfile) + ": MaxResults = " + std::to_string(n));
  // The text as written is looked up beside the parsed number, because the number alone does not
  // show what was misread. Without the profile's text there is nothing to compare.
  const std::optional<std::string_view> written =
      text ? platform::FindProfileValue(*text, kPluginSection, "MaxResults") : std::nullopt;
  // Compares spelling, not value: anything but the plain decimal form of the number is warned of,
  // even "+50" where 50 is read. Blanks around it are ignored.
  if (written && Trimmed(*written) != std::to_string(n))
    f.Warn(std::string(kPluginProfile) + ": MaxResults=" + Shown(std::string(*written)) +
           " is read as " + std::to_string(n) + "; write the number alone");
  if (n <= 0)
    f.Warn(std::string(kPluginProfile) + ": MaxResults " + std::to_string(n) +
           " lets no search list a result; write a number above 0 (the default is 100)");
}

// A switch of the module's profile: what it is read as, and a warning when its value is
// neither 1 nor 0 (read as off).
void CheckSwitch(const host::HostConfig& cfg, const filedb::ProfileSetting& switchSetting,
                 const std::string& onText, const std::string& offText, Findings& f) {
  const std::string value = host::ModuleSetting(cfg.winDir, switchSetting);
  const std::string name = switchSetting.key;
  f.Ok(std::string(kPluginProfile) + ": " + name + " = " +
       (filedb::ReadSwitch(value) ? onText : offText));
  // ReadSwitch above gives on or off for whatever is written; ParseSwitch tells whether the value
  // was a proper switch at all, so a value taken as off by default does not pass unnoticed.
  if (!filedb::ParseSwitch(value))
    f.Warn(std::string(kPluginProfile) + ": " + name + "=" + Shown(value) +
           " is read as off; write 1 to turn it on or 0 to leave it off");
}

void CheckBannedLibs(const host::HostConfig& cfg, const std::optional<std::string>& text,
                     Findings& f) {
  std::vector<std::string> skipped;
  // Returns the ids the module keeps and fills skipped with the words it could not store, which
  // are warned of one by one.
  const std::vector<std::uint32_t> ids = host::ModuleBannedLibraries(cfg.winDir, &skipped);
  std::string list;
  for (std::uint32_t id : ids) list += (list.empty() ? "" : " ") + std::to_string(id);
  f.Ok(std::string(kPluginProfile) + ": BannedLibs = " + (list.empty() ? "(none)" : list));
  for (const auto& s : skipped)
    f.Warn(std::string(kPluginProfile) + ": BannedLibs id " + Shown(s) +
           " cannot be stored and is skipped; write library ids from 0 to 4294967295");
  const std::optional<std::string_view> written =
      text ? platform::FindProfileValue(*text, kPluginSection, "BannedLibs") : std::nullopt;
  if (!written) return;
  std::size_t words = 0;
  // Counts the words of the value in the file, with a limit far above the module's, so that what
  // the module cuts off is still counted. Both callbacks add one, since stored and skipped ids are
  // both words.
  filedb::ForEachBannedLibrary(
      *written, 1 << 30, [&](std::int32_t) { ++words; }, [&](std::string_view) { ++words; });
  // With 120 ids written, 100 read and none skipped, 120 differs from 100 and the warning names
  // both numbers.
  if (words != ids.size() + skipped.size())
    f.Warn(std::string(kPluginProfile) + ": BannedLibs names " + std::to_string(words) +
           " ids but the module reads " + std::to_string(ids.size() + skipped.size()) +
           " (at most 100, within 1023 characters); shorten the list");
}

// ZOVUD.INI's DATA and the four database files in it; the files as read.
filedb::DatabaseFiles CheckDatabase(const host::HostConfig& cfg, Findings& f, bool& readable) {
  // Set first, so that each early return below leaves it false.
  readable = false;
  // No value means that DATA does not fit the module's buffer, which is a different case from a
  // folder that is missing.
  const std::optional<std::string> data = host::ModuleDataDirectory(cfg.winDir);
  if (!data) {
    f.Problem(std::string(kHostProfile) +
              ": DATA is longer than 109 characters; the module "
              "stores it empty and every search says \"No matches\"; shorten it");
    return {};
  }
  const std::string folder = cfg.HostPathOf(*data);
  f.Ok(std::string(kHostProfile) + ": DATA = " + Shown(*data) +
       (folder.empty() ? "" : " (" + folder + ")"));
  std::error_code ec;
  // An empty host path means that no configured drive covers DATA. It is tested before the disk
  // is, as there is no folder to look at.
  if (folder.empty()) {
    f.Problem("DATA " + Shown(*data) + " is on a drive that [drives] does not map; map it");
    return {};
  }
  if (!fs::is_directory(folder, ec)) {
    f.Problem("the DATA folder " + Shown(*data) + " is missing (" + folder +
              "): every search says \"No matches\"; build the database there with hgd build");
    return {};
  }
  filedb::DatabaseFiles files = filedb::ReadDatabaseFiles(folder);
  // Readable means only that all four files could be read. The check below may still find problems
  // in their contents.
  readable = files.file && files.library && files.conference && files.system;
  const filedb::DatabaseCheck check = filedb::CheckDatabase(files);
  for (const auto& p : check.problems)
    f.Problem("database " + folder + ": " + p + "; rebuild it with hgd build");
  if (check.problems.empty())
    f.Ok("database in " + folder + ": the database check finds no problems");
  // The files are returned even when problems were found, so the library check can go on with what
  // was read.
  return files;
}

// "a.zip, b.zip, c.zip and 4 more".
std::string SomeNames(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 3;
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i)
    out += (i == 0 ? "" : ", ") + names[i];
  // Exactly three names are listed in full with no tail; a fourth brings "and 1 more".
  if (names.size() > kShown) out += " and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

// Each library with files: its folder on disk, and the files the host finds there, by the
// host's own check of the file behind an id (file_access.h), so that every file it names
// here is one a download or a preview of would be refused.
void CheckLibraries(const host::HostConfig& cfg, const filedb::DatabaseFiles& files, Findings& f) {
  // Files are grouped by library and each library is looked up by id, so both files are needed.
  if (!files.file || !files.library) return;
  // Gives a view of the string's bytes without copying them, so the database strings must stay in
  // place while the view is used.
  const auto bytes = [](const std::string& s) {
    return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // The files of each library, libraries in the order their first file comes.
  std::vector<std::uint32_t> order;
  // The map is sorted by id, so the separate order vector keeps the sequence in which libraries
  // first appear among the files.
  std::map<std::uint32_t, std::vector<host::LocatedFile>> byLibrary;
  platform::SpanSource source(bytes(*files.file));
  filedb::ForEachRecord(filedb::kFileLayout, source, [&](const filedb::WalkEvent& ev) {
    std::optional<host::FileInfo> info = host::FileInfo::Decode(ev.bytes, ev.strings);
    // A record that does not decode is passed over and does not count among its library's files.
    if (!info) return;
    auto& list = byLibrary[info->libraryId];
    // An empty list means that this is the library's first file. The test has to come before the
    // push, or the id would never enter order.
    if (list.empty()) order.push_back(info->libraryId);
    // The record's offset is kept with the decoded info, as Locate takes both together. The info
    // is moved last, after its library id has been used.
    list.push_back({std::move(*info), ev.offset(), {}});
  });
  const host::FileAccess access(cfg);
  for (std::uint32_t id : order) {
    // A file whose library is not in library.hgd is left out of every search.
    const std::optional<host::LibraryInfo> library =
        host::FindLibraryRecord(bytes(*files.library), id);
    if (!library) continue;
    const std::vector<host::LocatedFile>& listed = byLibrary[id];
    const std::string who = "library " + std::to_string(id) + " (" + Shown(library->name) + ")";
    const std::string counted =
        std::to_string(listed.size()) + (listed.size() == 1 ? " file" : " files");
    // An empty library path is not looked up; it is reported below as being on no drive.
    const std::string hostPath = library->path.empty() ? "" : cfg.HostPathOf(library->path);
    std::error_code ec;
    if (hostPath.empty() || !fs::is_directory(hostPath, ec)) {
      f.Problem(who + ": its folder " + Shown(library->path) +
                (hostPath.empty() ? " is on no drive that [drives] maps"
                                  : " is not on disk (" + hostPath + ")") +
                ": the host refuses " + (listed.size() == 1 ? "its file" : "all " + counted) +
                "; correct the library's path or the drive, or put the folder there");
      continue;
    }
    // Asked only once the folder is known to exist, so a refusal here is about the folder's place
    // and not its absence. One finding then stands for all the library's files.
    if (platform::Result<std::shared_ptr<const host::CheckedFolder>> folder =
            access.Folder(*library);
        !folder) {
      f.Problem(who + ": " + folder.reason() + ": the host refuses " +
                (listed.size() == 1 ? "its file" : "all " + counted) +
                "; move the folder into a drive folder");
      continue;
    }
    // Missing files and files refused for another reason are kept apart because the sysop has to
    // act differently on them.
    std::vector<std::string> missing, refused;
    for (const host::LocatedFile& file : listed) {
      const platform::Result<host::HandOver> h = access.Locate(file, *library);
      if (h) continue;
      // The two kinds are told apart by the start of the reason's text, so this must stay in step
      // with the wording Locate uses. With other wording a missing file would be listed as
      // refused.
      if (h.reason().starts_with("not in "))
        missing.push_back(Shown(file.info.name));
      else
        refused.push_back(Shown(file.info.name) + " (" + h.reason() + ")");
    }
    if (!missing.empty())
      f.Warn(who + ": " + std::to_string(missing.size()) + " of its " + counted +
             (missing.size() == 1 ? " is" : " are") + " not in its folder " + hostPath + ": " +
             SomeNames(missing) + "; the host refuses " + (missing.size() == 1 ? "it" : "them") +
             "; put them there, or take them out of the listing and build the database again");
    if (!refused.empty())
      f.Warn(who + ": " + std::to_string(refused.size()) + " of its " + counted +
             " cannot be served: " + SomeNames(refused));
    // The library is reported as in order only if each listed file was located.
    if (missing.empty() && refused.empty())
      f.Ok(who + ": " + (listed.size() == 1 ? "its file is" : "all " + counted + " are") + " in " +
           hostPath);
  }
}

// The nearest existing folder at or above path.
fs::path ExistingAncestor(fs::path path) {
  // Climbs one folder at a time: with only /srv present, /srv/bbs/work gives /srv. The root is its
  // own parent, which ends the loop there, and a relative path may run out and come back empty.
  std::error_code ec;
  while (!path.empty() && !fs::exists(path, ec) && path != path.parent_path())
    path = path.parent_path();
  return path;
}

// Gives one finding for each user, the first that applies: missing, not writable, in use, or fine.
void CheckUsers(const host::HostConfig& cfg, Findings& f) {
  for (const auto& u : cfg.users) {
    const std::string& folder = u.workDirectoryHostPath;
    const std::string who = "user " + u.section + ": work folder " + folder;
    std::error_code ec;
    if (!fs::exists(folder, ec)) {
      const fs::path above = ExistingAncestor(folder);
      // Making a folder needs both write and search rights on the one above it, so the nearest
      // existing ancestor is tested for the two.
      if (access(above.c_str(), W_OK | X_OK) != 0)
        f.Problem(who + " is missing and cannot be made in " + above.string() +
                  "; make it, or let the host write there");
      else
        f.Ok(who + " is made at the first use");
      continue;
    }
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
      f.Problem(who + " is not writable; the module cannot keep results there; fix its rights");
      continue;
    }
    // A value means that the folder is held by a use. Node 0 still counts as held, but no node
    // number is added to the text.
    if (const std::optional<std::uint16_t> node = host::UseLock::HeldBy(folder)) {
      f.Problem(who + " is in use" + (*node ? " on node " + std::to_string(*node) : "") +
                "; a second use of the user is refused until that one ends");
      continue;
    }
    f.Ok(who);
  }
}

// The SSH listener's host keys, when it has any or is set: each key's fingerprint (what a
// caller's client shows the first time), those made at the first start, or what to mend.
void CheckSshKeys(const host::HostConfig& cfg, Findings& f) {
  const std::string& folder = cfg.server.sshKeys;
  // A failed load ends the SSH check with its reason, since there is no list of keys to go
  // through.
  const platform::Result<std::vector<host::SshHostKey>> keys = host::LoadHostKeys(folder, false);
  if (!keys) {
    f.Problem("ssh: " + keys.reason());
    return;
  }
  // Without keys and without a listener, SSH is not in use and nothing is said. Keys that exist
  // are listed even when no listener is set.
  if (keys->empty() && cfg.server.ssh.empty()) return;
  for (const host::SshHostKey& k : *keys)
    f.Ok("ssh host key " + k.type + " " + k.fingerprint + " (" + k.path + ")");
  std::string missing;
  // Missing key files are gathered into one finding, and it is an ok one because they are made
  // later and need no action.
  for (const char* name : {host::kHostKeyFiles[0], host::kHostKeyFiles[1]})
    if (!fs::exists(fs::path(folder) / name))
      missing += (missing.empty() ? "" : ", ") + std::string(name);
  if (!missing.empty())
    f.Ok("ssh: " + missing + " in " + folder + " are made at the first start with an SSH listener");
}

}  // namespace

// Runs the checks from the outside in: configuration, folders and drives, profiles, database,
// libraries, users and SSH keys. A configuration that cannot be read or parsed ends it at once, as
// everything later depends on it; most other problems are noted and the checks go on.
std::vector<Finding> CheckSetup(const std::string& configPath) {
  Findings f;
  const platform::WholeFile bytes = platform::ReadWholeFile(configPath);
  if (!bytes.bytes) {
    f.Problem(bytes.error + "; name the host's configuration with --config FILE");
    return f.Take();
  }
  std::error_code ec;
  // The configuration's folder is made absolute before it is passed on as the base, so the result
  // does not hang on how the path was typed.
  const std::string base = fs::absolute(fs::path(configPath), ec).parent_path().string();
  const host::HostConfigResult parsed = host::ParseHostConfig(*bytes.bytes, configPath, base);
  if (!parsed) {
    f.Problem(parsed.reason());
    return f.Take();
  }
  const host::HostConfig& cfg = *parsed;
  cfg.ExportEnvironment();
  const std::vector<std::string> folders = host::CheckHostFolders(cfg, configPath);
  for (const auto& p : folders) f.Problem(p);
  for (const auto& d : cfg.drives) f.Ok(std::string("drive ") + d.letter + ": = " + d.path);
  std::error_code dirError;
  // Without the Windows folder the profile checks have nothing to read, so the findings so far are
  // returned. The user and SSH checks are left out as well in that case.
  if (!fs::is_directory(cfg.winDir, dirError)) return f.Take();
  const std::optional<std::string> plugin = ProfileText(cfg, kPluginProfile, f);
  // Keys are looked at only if the profile could be read; otherwise the missing section would be
  // reported on top of the missing file.
  if (plugin) CheckPluginKeys(cfg, f);
  CheckHelpFiles(cfg, f);
  CheckMaxResults(cfg, plugin, f);
  CheckSwitch(cfg, setting::kSmartSearch,
              "on (words, phrases and wildcards; letters in either case in every area)", "off", f);
  CheckSwitch(cfg, setting::kTwoDigitYears, "on (dates show 06/15/24)",
              "off (dates from 2000 on show 06/15/124)", f);
  CheckBannedLibs(cfg, plugin, f);
  // Called only for the problem it adds when the host's profile cannot be read; the text is not
  // needed here.
  ProfileText(cfg, kHostProfile, f);
  bool readable = false;
  // The database check runs first, as its result is an argument, so its findings come before those
  // of the libraries.
  CheckLibraries(cfg, CheckDatabase(cfg, f, readable), f);
  CheckUsers(cfg, f);
  CheckSshKeys(cfg, f);
  return f.Take();
}

// Returns an empty list when all four files can be read, even if the check of their contents found
// problems. Otherwise only the problems are passed on, without the ok lines and warnings.
std::vector<Finding> DatabaseUnreadable(const host::HostConfig& cfg) {
  Findings f;
  bool readable = false;
  CheckDatabase(cfg, f, readable);
  std::vector<Finding> problems;
  if (readable) return problems;
  for (Finding& finding : f.Take())
    if (finding.kind == Kind::kProblem) problems.push_back(std::move(finding));
  return problems;
}

// Warnings and problems count alike: two ok lines, a warning and a problem end in "2 findings to
// act on" and a return of 1. With ok lines alone, or no findings, it returns 0.
int PrintCheck(const std::vector<Finding>& findings, const std::string& configPath,
               std::ostream& out) {
  std::size_t wrong = 0;
  for (const auto& finding : findings) {
    const char* kind = finding.kind == Kind::kOk        ? "ok: "
                       : finding.kind == Kind::kWarning ? "warning: "
                                                        : "problem: ";
    if (finding.kind != Kind::kOk) ++wrong;
    out << kind << finding.text << "\n";
  }
  if (wrong == 0) {
    out << "plughost check: " << configPath << ": no problems\n";
    return 0;
  }
  out << "plughost check: " << configPath << ": " << wrong << " finding" << (wrong == 1 ? "" : "s")
      << " to act on\n";
  return 1;
}

}  // namespace plughost
