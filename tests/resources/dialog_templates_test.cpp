// The dialog templates and the string table as the built module carries them in its .rsrc
// section, read back with the shared template reader. Dialogs and controls are named as in
// lorvexfile/ids.h, so the object's numbers and its templates agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/dialog/dialog_template.h"
#include "lorvexfile/ids.h"
#include "platform/resources.h"

namespace {

using host::DialogTemplate;
using host::Utf8FromUtf16;

// Compares tables of expected dialogs, written out by hand, with what the resource section of the
// built module parses to. The resources are read once for the suite into a shared static, and each
// test looks its resources up there by type and number. The dialog tests walk the table, parse the
// matching template and check the frame and then the controls by position. The string test walks
// the raw bytes of two string blocks with its own small decoder. Lookups and parses are asserted
// before use, so a missing resource ends the test instead of being dereferenced.
constexpr std::uint32_t kDialogStyle = 0x90C800C0;  // pop-up, visible, caption, system menu,
                                                    // modal frame, font in the template

// Control styles: WS_CHILD | WS_VISIBLE (0x50000000) and the bits named.
constexpr std::uint32_t kEditLower = 0x50810010;  // WS_BORDER | WS_TABSTOP | ES_LOWERCASE
constexpr std::uint32_t kEdit = 0x50810000;       // WS_BORDER | WS_TABSTOP
constexpr std::uint32_t kEditMulti =
    0x50A00004;  // WS_BORDER | WS_VSCROLL | ES_MULTILINE: no tab stop, unlike 320 and 321
constexpr std::uint32_t kListTabs =
    0x50A11081;                               // WS_BORDER | WS_VSCROLL | WS_TABSTOP |
                                              // LBS_DISABLENOSCROLL | LBS_USETABSTOPS | LBS_NOTIFY
constexpr std::uint32_t kList = 0x50A11001;   // the same without LBS_USETABSTOPS
constexpr std::uint32_t kCheck = 0x50010003;  // WS_TABSTOP | BS_AUTOCHECKBOX
constexpr std::uint32_t kDefButton = 0x50010001;  // WS_TABSTOP | BS_DEFPUSHBUTTON
// BS_PUSHBUTTON is zero, so the tab stop is the single bit added to the child and visible bits;
// the default button differs from this by its lowest bit alone.
constexpr std::uint32_t kButton = 0x50010000;     // WS_TABSTOP | BS_PUSHBUTTON
constexpr std::uint32_t kPicture = 0x50008000;    // BorBtn picture
// SS_LEFT is zero, so this is WS_GROUP on top of the child and visible bits; the centred and
// right-aligned styles add 1 and 2.
constexpr std::uint32_t kLeft = 0x50020000;       // WS_GROUP | SS_LEFT
constexpr std::uint32_t kCentre = 0x50020001;     // WS_GROUP | SS_CENTER
constexpr std::uint32_t kRight = 0x50020002;      // WS_GROUP | SS_RIGHT
// Adds the low style bits of a BORSHADE control to WS_CHILD | WS_VISIBLE: kShade(0x8006) gives
// 0x50008006, and kShade(3) gives 0x50000003.
constexpr std::uint32_t kShade(std::uint32_t kind) { return 0x50000000 | kind; }

// One expected control. Rows are matched with the template by position and not by id, since many
// rows of one dialog share kUnaddressed. In a Windows template that order also sets the tab order,
// so moving a row states a different dialog.
struct Control {
  int id;
  const char* kind;  // class name as the reader reports it
  std::string text;
  // Dialog units as stored in the template, not pixels: Windows scales them by the dialog's font,
  // which is why the test pins the typeface and point size too.
  int x, y, cx, cy;
  std::uint32_t style;
};

// One expected dialog; the number is its resource id, which the tests narrow to 16 bits for the
// lookup.
struct Dialog {
  int number;
  const char* caption;
  int x, y, cx, cy;
  std::vector<Control> controls;
};

// The heading is one label, so its columns are made with spaces and the comparison counts each of
// them. The heads start at characters 0, 22, 41, 57 and 64: "name" takes 4 and the 18 spaces bring
// "file date" to 22. This must stay defined above the control table that copies it, because
// objects in one source file are initialised in the order of their definitions.
const std::string kColumnHeads = "name" + std::string(18, ' ') + "file date" +
                                 std::string(10, ' ') + "file size" + std::string(7, ' ') + "free" +
                                 std::string(3, ' ') + "short description";

// Shared by the two results dialogs, kResults and kNewFilesResults, so an edit here changes what
// is expected of both. If the two layouts are to differ, they need separate tables.
const std::vector<Control> kResultsControls = {
    {control::kResultsList, "LISTBOX", "", 10, 30, 330, 128, kListTabs},
    {control::kNewSearch, "BORBTN", "New Lorvex", 60, 168, 37, 25, kButton},
    {control::kQueue, "BORBTN", "DL Queue", 60, 194, 37, 25, kButton},
    {control::kPreview, "BORBTN", "Preview", 104, 168, 37, 25, kButton},
    {control::kFullDesc, "BORBTN", "Full Desc", 104, 194, 37, 25, kButton},
    {control::kHelp, "BORBTN", "", 262, 168, 37, 25, kButton},
    {control::kOk, "BORBTN", "", 306, 168, 37, 25, kDefButton},
    {control::kUnaddressed, "BORSHADE", "", 4, 4, 342, 160, kShade(0x8006)},
    {control::kUnaddressed, "BORSHADE", "", 10, 170, 38, 46, kShade(0x8006)},
    {control::kResultsPicture, "BORBTN", "", 16, 173, 28, 39, kPicture},
    {control::kUnaddressed, "BORSHADE", "Search Results", 8, 8, 334, 152, kShade(0x8001)},
    {control::kUnaddressed, "STATIC", kColumnHeads, 18, 20, 268, 8, kLeft},
    {control::kUnaddressed, "BORSHADE", "", 12, 28, 328, 2, kShade(2)},
    {control::kUnaddressed, "BORSHADE", "", 152, 196, 193, 21, kShade(0x8001)},
    {control::kSearchStatus, "STATIC", "search messages", 156, 198, 185, 8, kLeft},
    {control::kQueueStatus, "STATIC", "queue messages", 156, 206, 185, 8, kRight},
};

// The three help dialogs have the same seven controls and differ here in the title of the inner
// frame alone. Their outer sizes belong to the rows of kDialogs, where one is 159 units high and
// the other two 158.
std::vector<Control> HelpControls(const char* title) {
  return {
      {control::kOk, "BORBTN", "", 238, 122, 37, 25, kDefButton},
      {control::kUnaddressed, "BORSHADE", "", 230, 6, 1, 148, kShade(3)},
      {control::kUnaddressed, "BORSHADE", "", 4, 5, 222, 150, kShade(0x8006)},
      {control::kUnaddressed, "BORSHADE", "", 236, 10, 38, 46, kShade(0x8006)},
      {control::kSearchPicture, "BORBTN", "", 242, 13, 28, 39, kPicture},
      {control::kUnaddressed, "BORSHADE", title, 8, 11, 214, 141, kShade(0x8001)},
      {control::kHelpList, "LISTBOX", "", 10, 22, 211, 130, kList},
  };
}

// Both dialog tests loop over this table, so a dialog is checked once it has a row here. The
// sample texts in the labels, such as "1234321" or "date\r5\rYes", are part of the template and
// are compared literally, with \r between the lines of a label.
const std::vector<Dialog> kDialogs = {
    {dialog::kSearch,
     "Lorvex for File",
     100,
     50,
     239,
     180,
     {
         {control::kCriteria, "EDIT", "", 24, 40, 139, 14, kEditLower},
         {control::kSearchFileName, "BORCHECK", "search file name", 34, 64, 126, 10, kCheck},
         {control::kSearchShortDesc, "BORCHECK", "search short description", 34, 77, 126, 10,
          kCheck},
         {control::kSearchLongDesc, "BORCHECK", "search long description*", 34, 90, 126, 10,
          kCheck},
         {control::kIncludeCdrom, "BORCHECK", "include CDROMs in search*", 34, 103, 126, 10,
          kCheck},
         {control::kCaseSensitive, "BORCHECK", "case sensitive search", 34, 116, 126, 10, kCheck},
         {control::kNotifySound, "BORCHECK", "notify completion (play sound)", 34, 129, 129, 10,
          kCheck},
         {control::kOk, "BORBTN", "", 196, 84, 37, 25, kDefButton},
         {control::kCancel, "BORBTN", "", 196, 114, 37, 25, kButton},
         {control::kHelp, "BORBTN", "", 196, 144, 37, 25, kButton},
         {control::kUnaddressed, "BORSHADE", "", 188, 6, 1, 166, kShade(3)},
         {control::kUnaddressed, "BORSHADE", "", 4, 5, 178, 170, kShade(0x8006)},
         {control::kUnaddressed, "BORSHADE", "", 194, 5, 38, 54, kShade(0x8006)},
         {control::kSearchPicture, "BORBTN", "", 200, 6, 28, 39, kPicture},
         {control::kUnaddressed, "BORSHADE", "File Search", 8, 11, 170, 160, kShade(0x8001)},
         {control::kUnaddressed, "STATIC", "search criteria:", 16, 30, 54, 8, kLeft},
         {control::kUnaddressed, "STATIC",
          "*please note: selecting these options will greatly increase the time required for your "
          "search.",
          14, 148, 160, 18, kRight},
         {control::kUnaddressed, "BORSTATIC", "LfF v1.0", 197, 46, 32, 8, kCentre},
     }},
    {dialog::kResults, "Lorvex for File: Search Results", 50, 50, 350, 222, kResultsControls},
    {dialog::kFullDescription,
     "Full File Information",
     70,
     60,
     200,
     200,
     {
         {control::kFileName, "EDIT", "", 36, 18, 80, 12, kEdit},
         {control::kShortDesc, "EDIT", "", 52, 32, 140, 12, kEdit},
         {control::kLongDesc, "EDIT", "", 4, 105, 191, 71, kEditMulti},
         {control::kOk, "BUTTON", "Ok", 75, 182, 50, 14, kButton},
         {control::kCancel, "BUTTON", "Preview", 126, 16, 64, 14, kButton},
         {control::kUnaddressed, "BORSHADE", "File Info", 4, 4, 192, 88, kShade(0x8001)},
         {control::kUnaddressed, "BORSHADE", "Full Description", 4, 96, 192, 80, kShade(0x8001)},
         {control::kUnaddressed, "BORSHADE", "", 10, 58, 82, 27, kShade(0x8001)},
         {control::kFilePicture, "BORBTN", "", 16, 64, 14, 15, kPicture},
         {control::kNewUpload, "STATIC", "*New Upload", 128, 4, 66, 8, kRight},
         {control::kUnaddressed, "STATIC", "Name:", 8, 19, 24, 8, kRight},
         {control::kUnaddressed, "STATIC", "Size:", 120, 46, 24, 8, kRight},
         {control::kFileSize, "STATIC", "1234321", 151, 46, 42, 8, kLeft},
         {control::kUnaddressed, "STATIC", "Uploaded:\rDownloads:\rByte Charge:", 96, 58, 48, 26,
          kRight},
         {control::kUploadFacts, "STATIC", "date\r5\rYes", 151, 58, 42, 26, kLeft},
         {control::kUnaddressed, "STATIC", "Description:", 8, 34, 40, 8, kRight},
         {control::kFileDate, "STATIC", "File Date:", 10, 46, 106, 8, kLeft},
         {control::kImageSize, "STATIC", "Image Size:\r21234", 36, 64, 52, 16, kCentre},
     }},
    {dialog::kHelp, "Lorvex for File: Help", 120, 80, 280, 159, HelpControls("File Search Help")},
    {dialog::kResultsHelp, "Lorvex for File: Help", 80, 80, 280, 158,
     HelpControls("Search Results Help")},
    {dialog::kNewFilesSearch,
     "Lorvex for File",
     100,
     50,
     239,
     133,
     {
         {control::kDaysOld, "EDIT", "", 84, 46, 30, 14, kEdit},
         {control::kNotifySound, "BORCHECK", "notify completion (play sound)", 34, 82, 129, 10,
          kCheck},
         {control::kOk, "BORBTN", "", 196, 42, 37, 25, kDefButton},
         {control::kCancel, "BORBTN", "", 196, 72, 37, 25, kButton},
         {control::kHelp, "BORBTN", "", 196, 102, 37, 25, kButton},
         {control::kUnaddressed, "BORSHADE", "", 188, 6, 1, 121, kShade(3)},
         {control::kUnaddressed, "BORSHADE", "", 4, 5, 178, 123, kShade(0x8006)},
         {control::kUnaddressed, "BORSHADE", "", 194, 5, 38, 34, kShade(0x8006)},
         {control::kUnaddressed, "BORSHADE", "New File Search", 8, 11, 170, 113, kShade(0x8001)},
         {control::kUnaddressed, "STATIC", "Search for files", 24, 48, 56, 8, kLeft},
         {control::kUnaddressed, "STATIC", "days old.", 118, 48, 40, 8, kLeft},
         {control::kLastLogin, "STATIC", "Your last log in was XX days ago.", 24, 28, 150, 8,
          kLeft},
         {control::kUnaddressed, "BORSTATIC", "LfF v1.0", 197, 26, 32, 8, kCentre},
     }},
    {dialog::kNewFilesHelp, "Lorvex for File: Help", 80, 80, 280, 158,
     HelpControls("New Files Help")},
    {dialog::kNewFilesResults, "Lorvex for File: Search Results", 50, 50, 350, 222,
     kResultsControls},
};

class ModuleResourcesTest : public ::testing::Test {
 protected:
  // GoogleTest runs this once before the first test of the suite, so the module is read a single
  // time and the tests share the result, which they only read.
  static void SetUpTestSuite() {
    // The path is joined at compile time from adjacent literals, so LORVEXF_BINARY_DIR must be
    // defined as a string literal. A failed read is not reported here: the tests assert
    // has_value() themselves.
    resources_ = platform::ReadModuleResources(LORVEXF_BINARY_DIR "/lorvexf.so");
  }
  // Frees the shared resources after the last test, so no pointer got from Find may be kept beyond
  // the suite.
  static void TearDownTestSuite() { resources_.reset(); }

  // Gives null when nothing was read, so it may be called without a check of its own; callers
  // assert that the result is not null before using it. Type and name are both looked up as
  // numbers, not as strings.
  static const platform::Resource* Find(std::uint16_t type, std::uint16_t name) {
    return resources_ ? platform::FindResource(*resources_, platform::ResourceId::Number(type),
                                               platform::ResourceId::Number(name))
                      : nullptr;
  }

  static std::optional<std::vector<platform::Resource>> resources_;
};

// A static member that is not inline needs this one definition outside the class. It starts empty
// and is filled in SetUpTestSuite.
std::optional<std::vector<platform::Resource>> ModuleResourcesTest::resources_;

// Frame fields and control fields use EXPECT, so one run lists every difference it reaches; ASSERT
// is kept for conditions that the following lines depend on.
TEST_F(ModuleResourcesTest, DialogTemplatesMatchTheirTables) {
  ASSERT_TRUE(resources_.has_value()) << "no resources in the built module";
  for (const Dialog& want : kDialogs) {
    // Adds the dialog number to the messages of failures in this pass of the loop, as the checks
    // below do not name the dialog themselves.
    SCOPED_TRACE("dialog " + std::to_string(want.number));
    const platform::Resource* res =
        Find(platform::kResourceTypeDialog, static_cast<std::uint16_t>(want.number));
    ASSERT_NE(res, nullptr);
    const host::DialogTemplateResult parsed = host::ParseDialogTemplate(res->data);
    ASSERT_TRUE(parsed) << parsed.reason();
    const DialogTemplate& got = *parsed;
    // The plain template format is expected, not the extended one, which has a different header
    // and different item fields.
    EXPECT_FALSE(got.extended);
    EXPECT_EQ(got.style, kDialogStyle);
    EXPECT_EQ(got.exStyle, 0u);
    EXPECT_TRUE(got.menu.empty());
    EXPECT_FALSE(got.windowClass.isOrdinal);
    EXPECT_EQ(Utf8FromUtf16(got.windowClass.name), "bordlg");
    EXPECT_EQ(Utf8FromUtf16(got.caption), want.caption);
    // The outer parentheses keep the commas inside the braces from being taken as separators of
    // macro arguments. Comparing the four numbers as one vector shows the whole rectangle on a
    // mismatch.
    EXPECT_EQ((std::vector<int>{got.x, got.y, got.cx, got.cy}),
              (std::vector<int>{want.x, want.y, want.cx, want.cy}));
    // Goes with the font bit (0x40) in kDialogStyle, which tells a host that the point size and
    // typeface follow in the template.
    EXPECT_TRUE(got.hasFont);
    EXPECT_EQ(got.pointSize, 8);
    EXPECT_EQ(Utf8FromUtf16(got.typeface), "MS Sans Serif");

    // Must stop the test on a difference, since the loop below uses one index for both lists and
    // would read past the end of a shorter template.
    ASSERT_EQ(got.items.size(), want.controls.size());
    for (std::size_t i = 0; i < want.controls.size(); ++i) {
      const Control& c = want.controls[i];
      const host::DialogItem& item = got.items[i];
      SCOPED_TRACE("control " + std::to_string(i) + " (" + std::to_string(c.id) + ")");
      EXPECT_EQ(item.id, c.id);
      EXPECT_EQ(item.ClassName(), c.kind);
      EXPECT_FALSE(item.title.isOrdinal);
      EXPECT_EQ(Utf8FromUtf16(item.title.name), c.text);
      EXPECT_EQ((std::vector<int>{item.x, item.y, item.cx, item.cy}),
                (std::vector<int>{c.x, c.y, c.cx, c.cy}));
      // The message repeats the value in hexadecimal, so it can be held against the style
      // constants above.
      EXPECT_EQ(item.style, c.style) << std::hex << item.style;
      EXPECT_EQ(item.exStyle, 0u);
      EXPECT_TRUE(item.creationData.empty());
    }
  }
}

// The standard classes are stored as their predefined atoms, as a Windows host expects.
TEST_F(ModuleResourcesTest, StandardClassesAreStoredAsAtoms) {
  ASSERT_TRUE(resources_.has_value());
  for (const Dialog& want : kDialogs) {
    const platform::Resource* res =
        Find(platform::kResourceTypeDialog, static_cast<std::uint16_t>(want.number));
    ASSERT_NE(res, nullptr);
    const auto parsed = host::ParseDialogTemplate(res->data);
    ASSERT_TRUE(parsed);
    for (const host::DialogItem& item : parsed->items) {
      // The check works both ways: a standard class such as EDIT has to be stored as an atom, and
      // a class that the reader reports as kOther has to be stored by name.
      const bool standard = item.Class() != host::ControlClass::kOther;
      EXPECT_EQ(item.windowClass.isOrdinal, standard) << want.number << " control " << item.id;
    }
  }
}

// String table block 1 holds strings 16 to 31, block 0 strings 0 to 15: each a 16-bit
// length and that many UTF-16 units.
std::string TableString(const platform::Resource& block, int index) {
  const std::vector<std::uint8_t>& d = block.data;
  // The strings have no offset table, so the one wanted is found by stepping over those before it.
  // An empty string still takes its two length bytes: with ten empty strings in front, string 10
  // has its length at byte 20 and its text from byte 22.
  std::size_t pos = 0;
  for (int i = 0; i <= index; ++i) {
    // Both bounds checks come before the bytes are read. The marker text matches none of the
    // expected strings, not even the empty ones, so a block cut short fails the comparison instead
    // of passing as empty.
    if (pos + 2 > d.size()) return "(past the end)";
    // Low byte first, counted in UTF-16 units and not bytes: "Lorvex for File" has length 15 and
    // takes 30 bytes after its length.
    const std::size_t length = d[pos] | (d[pos + 1] << 8);
    pos += 2;
    if (pos + 2 * length > d.size()) return "(past the end)";
    if (i == index) {
      std::u16string text;
      for (std::size_t k = 0; k < length; ++k)
        text.push_back(static_cast<char16_t>(d[pos + 2 * k] | (d[pos + 2 * k + 1] << 8)));
      return Utf8FromUtf16(text);
    }
    pos += 2 * length;
  }
  // Reached only with a negative index, for which the loop does not run; otherwise the loop
  // returns at the index or at the end of the data.
  return {};
}

// Windows names a string block by the string's number divided by 16, plus 1, and the remainder is
// the place in the block: string 10 is place 10 of resource 1, string 20 is place 4 of resource 2.
TEST_F(ModuleResourcesTest, StringTable) {
  ASSERT_TRUE(resources_.has_value());
  const platform::Resource* first = Find(platform::kResourceTypeString, 1);   // strings 0..15
  const platform::Resource* second = Find(platform::kResourceTypeString, 2);  // strings 16..31
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(TableString(*first, 10), "Lorvex for File");
  EXPECT_EQ(TableString(*second, 20 - 16), "File Search Utiltity");
  // The remaining 30 places must be present and empty, so a string added to either block has to be
  // entered here as well.
  for (int i = 0; i < 16; ++i) {
    if (i != 10) {
      EXPECT_EQ(TableString(*first, i), "") << i;
    }
    if (i != 4) {
      EXPECT_EQ(TableString(*second, i), "") << 16 + i;
    }
  }
}

}  // namespace
