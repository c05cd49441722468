/*
 * Pins down how a typed name becomes the full name and the written path, on a faked system with
 * known current directories. Tables of good and bad names go through normalise_file_name; further
 * tests cover the written path, the length limit under a long current directory, and the DOS form
 * of host entries, which is more lenient about names with a dot.
 */
#include "files/file_name.h"
#include "platform/files/dos_form.h"

#include <gtest/gtest.h>

#include <string>

#include "support/fake_dos.h"
#include "support/raised.h"

namespace doorweft {
namespace {

using testing::FakeDos;
using testing::raised;

class FileNameTest : public ::testing::Test {
 protected:
  // Drive numbers count from 1, so 3 is C and 4 is D. C has two components, which lets ".." climb
  // twice before it meets the root; D stands at its root, where no second separator may appear:
  // "d:door.sys" gives "D:\DOOR.SYS".
  FileNameTest() {
    dos_.set_current_directory(3, "BBS\\NODE1");
    dos_.set_current_directory(4, "");
  }
  std::string normalise(const std::string& name) {
    return std::string(normalise_file_name(dos_, ByteString(name)).view());
  }
  FakeDos dos_;
};

TEST_F(FileNameTest, GoodNames) {
  // The longest run that fits: "C:\" is 3 bytes, the 124 letters follow, and the dot put in after
  // the eighth makes 128.
  const std::string a124(124, 'A');
  // A last dot component takes its separator along: "C:\a\b\.." drops B, then the backslash,
  // leaving "C:\A", while a bare "C:\" keeps its root. Slashes stay as typed, and a wildcard
  // passes in any component but the last.
  const struct {
    std::string name;
    std::string full;
  } cases[] = {
      {"door.sys", "C:\\BBS\\NODE1\\DOOR.SYS"},
      {"C:door.sys", "C:\\BBS\\NODE1\\DOOR.SYS"},
      {"d:door.sys", "D:\\DOOR.SYS"},
      {"C:", "C:\\BBS\\NODE1\\"},
      {"\\door.sys", "C:\\DOOR.SYS"},
      {"/tmp/x", "C:/TMP/X"},
      {"e:\\x", "E:\\X"},  // an absolute name never asks for the directory
      {"C:\\bbs\\.\\node1\\door.sys", "C:\\BBS\\NODE1\\DOOR.SYS"},
      {"..\\door.sys", "C:\\BBS\\DOOR.SYS"},
      {"../../door.sys", "C:\\DOOR.SYS"},
      {"C:\\a\\b\\..\\c", "C:\\A\\C"},
      {"C:\\a\\.", "C:\\A"},
      {"C:\\a\\b\\..", "C:\\A"},
      {"C:\\a\\..", "C:\\"},
      {"C:\\.", "C:\\"},
      {"C:\\.\\x", "C:\\X"},
      {"C:\\a\\", "C:\\A\\"},
      {"C:\\a\\.\\", "C:\\A\\"},
      {"C:\\a\\\\b", "C:\\A\\\\B"},
      {"door.sys ", "C:\\BBS\\NODE1\\DOOR.SYS "},
      {" a b", "C:\\BBS\\NODE1\\ A B"},
      {"abcdefghij", "C:\\BBS\\NODE1\\ABCDEFGH.IJ"},
      {"abcdefgh.txt", "C:\\BBS\\NODE1\\ABCDEFGH.TXT"},
      {"\\longdirname\\x", "C:\\LONGDIRN.AME\\X"},
      {"a.verylongext", "C:\\BBS\\NODE1\\A.VERYLONGEXT"},
      {".profile", "C:\\BBS\\NODE1\\.PROFILE"},
      {"\\a*\\b?c\\x", "C:\\A*\\B?C\\X"},
      {"\\a*\\", "C:\\A*\\"},
      {"\\~#$%&'()-@^_`{}!", "C:\\~#$%&'().-@^_`{}!"},
      {"\\" + a124, "C:\\AAAAAAAA." + std::string(116, 'A')},  // 128 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A raise is reported with its code here, so the rows after it still run.
    try {
      EXPECT_EQ(normalise(c.name), c.full);
    } catch (const Failure& failure) {
      ADD_FAILURE() << "raised " << code_number(failure.code());
    }
  }
}

TEST_F(FileNameTest, BadNames) {
  // Some rows fail only through an earlier step: in "abcdefghi.txt" the ninth letter brings a dot,
  // so the typed one is a second; "\x\a*\." loses its "\." and then ends in a wildcard. The third
  // ".." in "..\..\..\x" meets the root. The name with a zero byte needs its length given, or it
  // would end at "a".
  const struct {
    std::string name;
    ErrorCode code;
  } cases[] = {
      {"", ErrorCode::BadFileNameOrNumber},
      {"z:door.sys", ErrorCode::DeviceUnavailable},
      {"Z:", ErrorCode::DeviceUnavailable},
      {"1:x", ErrorCode::DeviceUnavailable},
      {"a,b", ErrorCode::BadFileName},
      {"a;b", ErrorCode::BadFileName},
      {"c:a:b", ErrorCode::BadFileName},
      {"com:", ErrorCode::BadFileName},
      {"a\"b", ErrorCode::BadFileName},
      {"a+b", ErrorCode::BadFileName},
      {"a<b", ErrorCode::BadFileName},
      {"a=b", ErrorCode::BadFileName},
      {"a>b", ErrorCode::BadFileName},
      {"a[b", ErrorCode::BadFileName},
      {"a]b", ErrorCode::BadFileName},
      {"a|b", ErrorCode::BadFileName},
      {"a\tb", ErrorCode::BadFileName},
      {"a\x1f", ErrorCode::BadFileName},
      {std::string("a\0b", 3), ErrorCode::BadFileName},
      {"a\x7f", ErrorCode::BadFileName},
      {"a\x80", ErrorCode::BadFileName},
      {"a\xff", ErrorCode::BadFileName},
      {"C:\\..", ErrorCode::BadFileName},
      {"..\\..\\..\\x", ErrorCode::BadFileName},
      {"...", ErrorCode::BadFileName},
      {"..x", ErrorCode::BadFileName},
      {"a.b.c", ErrorCode::BadFileName},
      {"abcdefghi.txt", ErrorCode::BadFileName},
      {"*.sys", ErrorCode::BadFileName},
      {"door.sy?", ErrorCode::BadFileName},
      {"\\x\\*", ErrorCode::BadFileName},
      {"\\x\\a*\\.", ErrorCode::BadFileName},
      {"\\" + std::string(125, 'A'), ErrorCode::BadFileName},  // 129 bytes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(raised([&] { normalise(c.name); }), c.code);
  }
}

// The look-up takes a relative name from the working directory itself, each
// leading ".." one directory up from it, and each component as the user
// spelled it; the full name beside it stays what the same-file rule compares.
TEST_F(FileNameTest, WrittenPathKeepsTheSpellingAndStaysRelative) {
  // "x\..\..\..\Door.Sys" shows the counting: the first ".." cancels x, the other two leave NODE1
  // and BBS, so two are written.
  const struct {
    std::string name;
    std::string written;
  } cases[] = {
      {"Door.Sys", "Door.Sys"},
      {"C:Door.Sys", "Door.Sys"},
      {"Node7\\Dorinfo1.def", "Node7\\Dorinfo1.def"},
      {"longdirectory/x", "longdirectory/x"},  // no dot put in
      {".\\a\\.\\b", "a\\b"},
      {"a\\..\\b", "b"},
      {"a\\b\\..", "a"},
      {"a\\", "a\\"},
      {".", ""},
      {"C:", ""},
      {"..\\Door.Sys", "..\\Door.Sys"},
      {"x\\..\\..\\..\\Door.Sys", "..\\..\\Door.Sys"},
      {"..\\..", "..\\.."},
      {"\\Tmp\\Node7\\..\\door.sys", "C:\\Tmp\\door.sys"},
      {"/tmp/Node7/", "C:/tmp/Node7/"},
      {"c:\\Bbs\\.", "C:\\Bbs"},
      {"e:\\x", "E:\\x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const NormalisedName normalised = normalise_name(dos_, ByteString(c.name));
    EXPECT_EQ(normalised.written, c.written);
    EXPECT_EQ(normalised.full_name, normalise_file_name(dos_, ByteString(c.name)));
  }
}

TEST_F(FileNameTest, CurrentDirectoryCountsTowardsTheLimit) {
  // 3 bytes for "C:\", 120 for the directory and 1 for its separator leave 4: "abcd" fills the
  // 128, "abcde" would need 129.
  dos_.set_current_directory(3, std::string(120, 'D'));
  EXPECT_EQ(normalise("abcd"), "C:\\" + std::string(120, 'D') + "\\ABCD");
  EXPECT_EQ(raised([&] { normalise("abcde"); }), ErrorCode::BadFileName);
}

// A dot goes in after the eighth byte only when the entry has none: "verylongname.txt" keeps its
// long name part, which normalise_file_name would refuse. The byte 0xE4 is left as it is.
TEST(DosForm, OfHostEntries) {
  const struct {
    std::string entry;
    std::string form;
  } cases[] = {
      {"door.sys", "DOOR.SYS"},
      {"Door.Sys", "DOOR.SYS"},
      {"abcdefgh", "ABCDEFGH"},
      {"longfilename", "LONGFILE.NAME"},
      {"verylongname.txt", "VERYLONGNAME.TXT"},
      {"a.b.c", "A.B.C"},
      {"\xe4x", "\xe4X"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(dos_form(c.entry), c.form);
  }
}

}  // namespace
}  // namespace doorweft
