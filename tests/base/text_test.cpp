// Trimming, on the lengths around the eight-at-a-time step and on texts
// whose blanks sit in the middle, at the front or are all there is.
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"

namespace varno {
namespace {

TEST(Trimming, KeepsEverythingButTheOuterBlanks) {
  struct Case {
    std::string text, right, both;
  } cases[] = {
      {"", "", ""},
      {" ", "", ""},
      {std::string(8, ' '), "", ""},
      {std::string(17, ' '), "", ""},
      {"A", "A", "A"},
      {"AB" + std::string(6, ' '), "AB", "AB"},
      {"AB" + std::string(7, ' '), "AB", "AB"},
      {"AB" + std::string(8, ' '), "AB", "AB"},
      {"A" + std::string(16, ' ') + "B" + std::string(9, ' '), "A" + std::string(16, ' ') + "B",
       "A" + std::string(16, ' ') + "B"},
      {"  LEADING", "  LEADING", "LEADING"},
      {std::string(9, ' ') + "X" + std::string(9, ' '), std::string(9, ' ') + "X", "X"},
      {"TAB\t", "TAB\t", "TAB\t"},  // only blanks are trimmed
      {"ONE" + std::string(33, ' ') + "X" + std::string(3, ' '), "ONE" + std::string(33, ' ') + "X",
       "ONE" + std::string(33, ' ') + "X"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TrimmedRight(c.text), c.right) << "'" << c.text << "'";
    EXPECT_EQ(Trimmed(c.text), c.both) << "'" << c.text << "'";
  }
  EXPECT_EQ(Trimmed("\t x \t", " \t"), "x") << "a set of blanks of its own";
  EXPECT_EQ(Trimmed("--", "-"), "");
}

}  // namespace
}  // namespace varno
