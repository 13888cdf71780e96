// Reading the search and results dialogs back into the object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lorvexfile/ids.h"
#include "lorvexfile/lorvex_file.h"
#include "support/fake_host.h"

namespace {

using Strings = std::vector<std::string>;

TEST(DialogInputTest, SearchDialogIsReadInItsOrder) {
  FakeHost host;
  LorvexFile plugin(7);
  plugin.optFileName = 1;  // every option is overwritten, ticked or not
  plugin.optNotifySound = 1;
  plugin.scanBlock = 12;
  // Empties the log so that the comparison below sees only the calls made by ReadSearchDialog.
  host.Clear();
  host.itemTexts[control::kCriteria] = "dos games";
  // 0x8000 has only its top bit set, so an answer narrowed to 8 bits would be lost. The 2 comes
  // back unchanged below, which shows that answers are not reduced to 0 or 1.
  host.checkedItems = {{control::kIncludeCdrom, 1},
                       {control::kSearchShortDesc, 0x8000},
                       {control::kCaseSensitive, 2}};
  plugin.ReadSearchDialog();
  EXPECT_EQ(host.Strings(), (Strings{"HostGetItemText(7, 110, 64)", "HostIsItemChecked(7, 117)",
                                     "HostIsItemChecked(7, 113)", "HostIsItemChecked(7, 114)",
                                     "HostIsItemChecked(7, 115)", "HostIsItemChecked(7, 116)",
                                     "HostIsItemChecked(7, 118)"}));
  EXPECT_STREQ(plugin.criteria, "dos games");
  EXPECT_EQ(plugin.optIncludeCdrom, 1);
  EXPECT_EQ(plugin.optFileName, 0);
  EXPECT_NE(plugin.optShortDesc, 0);  // any nonzero answer counts as ticked
  EXPECT_EQ(plugin.optLongDesc, 0);
  EXPECT_EQ(plugin.optNotifySound, 0);
  EXPECT_EQ(plugin.optCaseSensitive, 2);
  // No control holds this value; reading the dialog resets it from 12 by itself.
  EXPECT_EQ(plugin.scanBlock, 0);
}

TEST(DialogInputTest, SearchTextIsCutToItsBuffer) {
  FakeHost host;
  LorvexFile plugin(7);
  // The limit of 64 passed to the host counts the terminating zero, so 63 of the 100 letters
  // remain.
  host.itemTexts[control::kCriteria] = std::string(100, 'a');
  plugin.ReadSearchDialog();
  EXPECT_EQ(std::string(plugin.criteria), std::string(63, 'a'));
}

TEST(DialogInputTest, SelectionOfTheResultsList) {
  FakeHost host;
  LorvexFile plugin(7);
  host.Clear();
  // 0 is the first row and a real selection; only -1 stands for none.
  for (std::int16_t selection : {3, 0, -1}) {
    host.listSelections[control::kResultsList] = selection;
    plugin.ReadSelection();
    EXPECT_EQ(plugin.selectedIndex, selection);
  }
  host.listSelections.clear();  // nothing selected
  // Starts from 4 so that the -1 below has to come from the read and cannot be left over from the
  // loop.
  plugin.selectedIndex = 4;
  plugin.ReadSelection();
  EXPECT_EQ(plugin.selectedIndex, -1);
  EXPECT_EQ(host.Count("HostGetListSelection"), 4u);
  EXPECT_EQ(host.calls().back().ToString(), "HostGetListSelection(7, 210)");
}

}  // namespace
