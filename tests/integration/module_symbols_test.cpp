// The built module's dynamic symbol table: it defines exactly the entry points, and needs only
// the host services and the C and C++ run time.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Compared for equality with what the module defines, so a missing name fails the test just as an
// extra one does.
const std::set<std::string> kEntryPoints = {
    "PLUGTYPE",      "PLUGPROCESS", "PLUGDESTROY",   "PLUGUNIQUE",  "PLUGDIALOG",
    "PLUGBUTTON",    "PLUGDATA",    "PLUGMOUSE",     "PLUGDLLSIZE", "PLUGNEXTDLL",
    "PLUGDLLVERIFY", "PLUGCOMMAND", "PLUGBROADCAST", "PLUGRECEIVE", "PLUGACTIVATE",
    "PLUGPAINT",     "PLUGRESIZE",  "LIBMAIN",       "WEP"};

// An upper bound, unlike the entry points: the module may leave a service unused, but an
// unversioned name outside this list needs another reason to be accepted.
const std::set<std::string> kHostServices = {
    "HostSetPluginName",    "HostSetPluginObject",  "HostGetPluginObject", "HostReleasePlugin",
    "HostCreateDialog",     "HostSetItemText",      "HostCheckItem",       "HostLimitItemText",
    "HostAddListItem",      "HostSetListSelection", "HostShowDialog",      "HostGetItemText",
    "HostIsItemChecked",    "HostGetListSelection", "HostMessageBox",      "HostPlaySound",
    "HostGetWorkDirectory", "HostGetUserKey",       "HostGetUserKeyCount", "HostGetUserNumber",
    "HostGetNodeNumber",    "HostQueueDownload",    "HostPreviewFile"};

// Weak references the toolchain's start files put into every shared object.
const std::set<std::string> kToolchainWeak = {"__gmon_start__", "_ITM_deregisterTMCloneTable",
                                              "_ITM_registerTMCloneTable"};

// Runs a shell command and returns its standard output split at newlines. A command that fails is
// recorded as a test failure, yet the lines read so far are still returned.
std::vector<std::string> Lines(const std::string& command) {
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::string line;
  // c is an int so that EOF stays distinct from a byte of value 0xFF.
  for (int c; (c = std::fgetc(pipe)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  // Keeps a last line that does not end in a newline.
  if (!line.empty()) lines.push_back(line);
  // pclose waits for the command; its status is 0 only after a normal exit with code 0.
  EXPECT_EQ(pclose(pipe), 0) << command;
  return lines;
}

struct Symbol {
  char type;
  std::string name;
  std::string version;  // after '@' or "@@"; empty when unversioned
};

// nm -D lines: "[value] type name[@version]".
std::vector<Symbol> Symbols(const std::string& which) {
  std::vector<Symbol> out;
  for (const std::string& line :
       Lines(std::string(LORVEXF_NM) + " -D " + which + " " + LORVEXF_MODULE)) {
    std::istringstream in(line);
    std::vector<std::string> fields;
    for (std::string f; in >> f;) fields.push_back(f);
    if (fields.size() < 2) continue;
    // Fields are counted from the end because undefined symbols have no value column: "w
    // __gmon_start__" has two fields, a defined symbol has three, and the type is next to last in
    // both.
    Symbol s{fields[fields.size() - 2][0], fields.back(), ""};
    const auto at = s.name.find('@');
    if (at != std::string::npos) {
      // Skips one or two '@' signs: for "f@@V1" the first is at 1 and the version starts at 3,
      // giving "V1". It has to be read before the next statement cuts the name to "f".
      s.version = s.name.substr(s.name.find_first_not_of('@', at));
      s.name.erase(at);
    }
    out.push_back(s);
  }
  return out;
}

// Searching backwards from position 0 can match only at the start, so the rest of the string is
// not scanned.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// What the sanitizer run time libraries the module is linked with define. They intercept C and
// C++ run time functions, which the module then references without a version.
std::set<std::string> SanitizerRunTimeSymbols() {
  std::set<std::string> names;
  for (const std::string& line : Lines(std::string("ldd ") + LORVEXF_MODULE)) {
    const auto arrow = line.find(" => ");
    // Lines without an arrow name no separate path to read, as with the loader itself.
    if (arrow == std::string::npos) continue;
    const auto start = line.find_first_not_of(" \t");
    const std::string lib = line.substr(start, arrow - start);

    if (!StartsWith(lib, "libasan.so") && !StartsWith(lib, "libubsan.so")) continue;
    // The path lies between the arrow, 4 characters long, and the load address in parentheses:
    // "libm.so.6 => /lib/libm.so.6 (0x1000)" gives "/lib/libm.so.6".
    const std::string path = line.substr(arrow + 4, line.find(" (") - arrow - 4);
    for (const std::string& symbol :
         Lines(std::string(LORVEXF_NM) + " -D --defined-only " + path)) {
      std::string name = symbol.substr(symbol.rfind(' ') + 1);
      // Versions are dropped because the module's references to these functions carry none;
      // without an '@' the whole name is kept.
      names.insert(name.substr(0, name.find('@')));
    }
  }
  return names;
}

TEST(ModuleSymbolsTest, DefinesExactlyTheEntryPoints) {
  std::set<std::string> defined;
  for (const Symbol& s : Symbols("--defined-only")) {
    // 'T' is a global symbol in the code section, so an exported variable or weak function fails
    // here even before the names are compared.
    EXPECT_EQ(s.type, 'T') << s.name;
    defined.insert(s.name);
  }
  EXPECT_EQ(defined, kEntryPoints);
}

TEST(ModuleSymbolsTest, NeedsOnlyHostServicesAndTheRunTime) {
  std::set<std::string> services;
  const std::set<std::string> sanitizerRunTime =
      LORVEXF_SANITIZED ? SanitizerRunTimeSymbols() : std::set<std::string>();
  for (const Symbol& s : Symbols("--undefined-only")) {
    if (kHostServices.count(s.name) != 0) {
      // The executable provides these names, so a version on one would mean it was bound to a
      // library instead.
      EXPECT_TRUE(s.version.empty()) << s.name << "@" << s.version;
      services.insert(s.name);
      continue;
    }
    const bool runTime = StartsWith(s.version, "GLIBC_") || StartsWith(s.version, "GLIBCXX_") ||
                         StartsWith(s.version, "CXXABI_") || StartsWith(s.version, "GCC_");
    // The three conditions hold together: a strong reference to one of these names, or another
    // weak name, is not excused.
    const bool toolchain = s.version.empty() && s.type == 'w' && kToolchainWeak.count(s.name);
    const bool sanitizer = s.version.empty() && sanitizerRunTime.count(s.name) != 0;
    EXPECT_TRUE(runTime || toolchain || sanitizer)
        << "unexpected undefined symbol " << s.type << " " << s.name << "@" << s.version;
  }
  // What PLUGTYPE, PLUGDESTROY and the broadcasts need is among them.
  for (const char* needed : {"HostSetPluginName", "HostSetPluginObject", "HostGetPluginObject",
                             "HostReleasePlugin", "HostGetNodeNumber", "HostGetUserNumber"}) {
    EXPECT_EQ(services.count(needed), 1u) << needed;
  }
}

TEST(ModuleSymbolsTest, LinksOnlyTheRunTimeLibraries) {
  std::vector<std::string> needed;
  for (const std::string& line : Lines(std::string(LORVEXF_READELF) + " -dW " + LORVEXF_MODULE)) {
    if (line.find("(NEEDED)") == std::string::npos) continue;
    const auto open = line.find('['), close = line.find(']');
    ASSERT_NE(open, std::string::npos) << line;
    needed.push_back(line.substr(open + 1, close - open - 1));
  }
  // Without this, output with no matching line would let the loop below pass without checking
  // anything.
  ASSERT_FALSE(needed.empty());
  for (const std::string& lib : needed) {
    // Library names are matched in full, the loader only by its prefix, since the rest of its name
    // depends on the architecture.
    const bool runTime = lib == "libc.so.6" || lib == "libm.so.6" || lib == "libstdc++.so.6" ||
                         lib == "libgcc_s.so.1" || StartsWith(lib, "ld-linux");
    const bool sanitizer =
        LORVEXF_SANITIZED && (StartsWith(lib, "libasan.so") || StartsWith(lib, "libubsan.so"));
    EXPECT_TRUE(runTime || sanitizer) << lib;
  }
}

}  // namespace
