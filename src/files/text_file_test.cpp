/*
 * Runs TextFiles against FakeDos, an in-memory system whose files and devices a test sets up,
 * whose next calls it can make fail, and whose calls, write sizes and open handles it can count.
 * Tests with one scenario use the fixture's dos_ and files_. Most tables build a fresh pair for a
 * row, so an armed failure or an open channel cannot reach the next row. Failures are compared as
 * ErrorCode through raised, and the state left behind is checked after them: channel free or open,
 * handles released, bytes in the file. The critical error handler is installed on files_ by the
 * fixture, while a test with its own TextFiles installs it where its rows depend on it.
 */
#include "files/text_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "files/file_name.h"
#include "support/fake_dos.h"
#include "support/raised.h"

namespace doorweft {
namespace {

using testing::DosCall;
using testing::FakeDos;
using testing::raised;

// Both are full upper-case names with a drive, the form under which the fake stores a file. Tests
// often open the same file by a shorter spelling such as \in.txt, which brings the resolving of
// names into the test as well.
constexpr const char* kIn = "C:\\IN.TXT";
constexpr const char* kOut = "C:\\OUT.TXT";

// Records what reaches the screen, keeping the two ways in apart: SCRN: output arrives in shown,
// and CONS: output arrives in consoled when standard output is the screen. One call makes one
// entry, so a test also sees how the output was divided into pieces.
class Screen final : public ScreenOutput {
 public:
  void write_to_screen(const ByteString& bytes) override { shown.emplace_back(bytes.view()); }
  bool console_is_screen() const override { return standard_output_is_screen; }
  void write_to_console(const ByteString& bytes) override { consoled.emplace_back(bytes.view()); }
  // The hook runs at the moment of the release, which lets a test note how many system calls had
  // been made by then. Without a hook a release leaves no trace here.
  void release_held_output() override {
    if (on_release) on_release();
  }
  // Decides the route of CONS:. While false, its bytes go to the host's console device; when true,
  // they come to write_to_console instead.
  bool standard_output_is_screen = false;
  std::function<void()> on_release;
  std::vector<std::string> shown;
  std::vector<std::string> consoled;
};

class TextFilesTest : public ::testing::Test {
 protected:
  // This reaches files_ alone. A row that constructs its own TextFiles has no handler until it
  // installs one.
  TextFilesTest() { files_.install_critical_error_handler(); }

  // Every line up to the end of the file, which must then raise 62.
  std::vector<std::string> read_all(int channel) {
    std::vector<std::string> lines;
    // The bound of 100 keeps a reader that never reports the end from hanging the run. Hitting it
    // raises no expectation here; the caller's comparison with the expected lines fails instead.
    while (lines.size() < 100) {
      try {
        // read_line returns its line by value, so the view is turned into an owned std::string
        // before that temporary ends.
        lines.emplace_back(files_.read_line(channel).view());
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.code(), ErrorCode::InputPastEndOfFile);
        break;
      }
    }
    return lines;
  }

  // The order of these two members matters: files_ is built from dos_ and, when destroyed,
  // releases the handles still open. Members are built in this order and destroyed in reverse, so
  // dos_ is there at both ends.
  FakeDos dos_;
  TextFiles files_{dos_};
};

TEST_F(TextFilesTest, LineRules) {
  // Two such lines with a CR LF between them make 602 bytes, so the second line starts in the
  // first buffer of 512 and ends in the next.
  const std::string long_line(300, 'x');
  // With its CR this line fills the buffer exactly: 511 + 1 = 512.
  const std::string almost_buffer(511, 'y');
  // A line counts as begun once any byte but the end-of-file mark is taken, so a lone zero byte
  // gives one empty line while a leading 0x1A gives none. LF CR is two line ends, as the "A\n\rB"
  // row shows. Literals are split after \x1a and \x01 because a hex escape takes in all the hex
  // digits that follow: "\x1aCD" would be read as one escape.
  const struct {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},
      {"A\r\nB\r\n", {"A", "B"}},
      {"A\rB", {"A", "B"}},
      {"A\r\r\n", {"A", ""}},
      {"A\nB\r\n", {"A", "B"}},
      {"A\n\rB\r\n", {"A", "", "B"}},
      {"A\n\n", {"A", ""}},
      {"\r", {""}},
      {"last", {"last"}},
      {std::string("A\0B\r\n", 5), {"AB"}},
      {std::string("\0", 1), {""}},
      {"AB\x1a" "CD\r\n", {"AB"}},
      {"\x1a" "A\r\n", {}},
      {"A\r\x1a" "B", {"A"}},
      // Other control bytes are text, the first one included.
      {"\x01" "A\x02\x1b\x7f\xfe\xff\r\nB\r\n", {"\x01" "A\x02\x1b\x7f\xfe\xff", "B"}},
      {" a,\"b\" \t\x80\xff \r\n", {" a,\"b\" \t\x80\xff "}},
      {long_line + "\r\n" + long_line, {long_line, long_line}},
      // The LF after the CR comes in the next buffer.
      {almost_buffer + "\r\nB", {almost_buffer, "B"}},
  };
  for (const auto& c : cases) {
    // The first 20 bytes are enough to tell the rows apart in a message without printing the long
    // ones whole.
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 20)));
    FakeDos dos;
    TextFiles files(dos);
    dos.add_file(kIn, c.bytes);
    files.open_for_reading("\\in.txt", 1);
    std::vector<std::string> lines;
    try {
      // The loop has no count; it is left through the Failure that read_line raises at the end. A
      // failure of another kind also ends it and is then caught by the check on its code.
      for (;;) lines.emplace_back(files.read_line(1).view());
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.code(), ErrorCode::InputPastEndOfFile);
    }
    EXPECT_EQ(lines, c.lines);
    // The end of the file stays reached: a further read raises 62 again. This matters most in the
    // rows with 0x1A, where bytes after the mark are still there and must not come out as a line.
    EXPECT_EQ(raised([&] { files.read_line(1); }), ErrorCode::InputPastEndOfFile);
  }
}

TEST_F(TextFilesTest, DiskFilesAreReadInWholeBuffers) {
  // The file is 1002 bytes long, so it takes one read of 512 and one of 490. The line end lies in
  // the second buffer, and no third read is made to finish the line.
  dos_.add_file(kIn, std::string(1000, 'a') + "\r\n");
  files_.open_for_reading(kIn, 1);
  files_.read_line(1);
  EXPECT_EQ(dos_.calls(DosCall::Read), 2);
}

TEST_F(TextFilesTest, CharacterDeviceReadsByteByByteInRawMode) {
  // The device reports 0x4083. Raw mode keeps the low byte 0x83 and adds 0x20, which gives the
  // 0xA3 expected below. The 0x1A among its input must come through as text, since it marks an end
  // in files but not on a character device.
  dos_.add_character_device("C:\\DEV\\TTY", "A\x1a" "B\r\nC", 0x4083);
  files_.open_for_reading("\\dev\\tty", 1);
  // A failed read is the device's (57), not a file's (75), and costs no byte.
  dos_.fail_next(DosCall::Read, 5, dos_error::kAccessDenied);
  EXPECT_EQ(raised([&] { files_.read_line(1); }), ErrorCode::DeviceIOError);
  EXPECT_EQ(read_all(1), (std::vector<std::string>{"A\x1a" "B", "C"}));
  EXPECT_EQ(dos_.calls(DosCall::Read), 8);  // the failed one, six bytes and the end
  // Bit 5 set, the upper byte cleared.
  EXPECT_EQ(dos_.device_information_set("C:\\DEV\\TTY"), 0xA3);
}

// The screen must be out before a device or pipe is reached: it may wait for
// the caller, or be standard output itself. A regular file needs no release.
TEST_F(TextFilesTest, HeldOutputIsReleasedBeforeEachDeviceAccess) {
  const struct {
    const char* name;
    bool reading;
    bool device;
  } cases[] = {
      {"\\dev\\tty", true, true},
      {"kybd:", true, true},
      {"com1:", false, true},
      {"\\dev\\tty", false, true},
      {kIn, true, false},
      {kOut, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.reading ? " read" : " written"));
    FakeDos dos;
    dos.add_file(kIn, "line\r\n");
    dos.add_character_device("C:\\DEV\\TTY", "key\r", 0x4083);
    dos.add_host_device(HostDevice::Keyboard, "key\r");
    dos.add_host_device(HostDevice::Serial1, "");
    TextFiles files(dos);
    Screen screen;
    files.set_screen_output(&screen);
    // The device calls made when each release came, and at the end.
    std::vector<int> calls_at_release;
    // The kind of call counted follows the direction, because the release belongs directly before
    // the transfer itself and not just before the open.
    const DosCall access = c.reading ? DosCall::Read : DosCall::Write;
    // Set before the channel is opened, so a release during the open would be recorded too.
    screen.on_release = [&] { calls_at_release.push_back(dos.calls(access)); };
    if (c.reading) {
      files.open_for_reading(c.name, 1);
      files.read_line(1);
    } else {
      // The close is part of the written rows, since a disk file sends its held bytes out there.
      // That write needs no release either.
      files.open_for_writing(c.name, 1);
      files.write_line(1, ByteString("text"));
      files.close_channel(1);
    }
    const int accesses = dos.calls(access);
    // The empty list covers the truncation at the open and the write at the close for kOut, and
    // the buffered read for kIn.
    if (!c.device) {
      EXPECT_TRUE(calls_at_release.empty());
      continue;
    }
    // One release before each read or write that moves bytes, none after.
    ASSERT_FALSE(calls_at_release.empty());
    for (std::size_t i = 0; i < calls_at_release.size(); ++i) {
      // Release number i must find i transfers already made: 0 before the first, 1 before the
      // second. Two releases in a row, or a transfer without one in between, would break the
      // sequence.
      EXPECT_EQ(calls_at_release[i], static_cast<int>(i)) << "release " << i;
    }
    // A release after the last transfer would have recorded a count equal to accesses, so the
    // strict comparison rules it out.
    EXPECT_LT(calls_at_release.back(), accesses);
  }
}

// A wait inside a call (a lock another run holds, a read a stop cut short)
// brings the screen up to date first: the caller sees it while we wait, and
// after a stop it is drawn again over the shell's lines. An interrupted read
// is made again and loses no byte.
TEST_F(TextFilesTest, ScreenIsBroughtUpToDateBeforeEachWaitInsideACall) {
  const struct {
    const char* name;
    DosCall waits;  // Read: the read is cut short instead
    bool reading;
  } cases[] = {
      {"lock at the open for reading", DosCall::Open, true},
      {"lock at the open for writing", DosCall::Open, false},
      {"lock at the first write", DosCall::Write, false},
      {"read cut short", DosCall::Read, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDos dos;
    dos.add_file(kIn, "line\r\n");
    TextFiles files(dos);
    Screen screen;
    files.set_screen_output(&screen);
    // The calls of the kind that waits made when each release came.
    std::vector<int> calls_at_release;
    screen.on_release = [&] { calls_at_release.push_back(dos.calls(c.waits)); };
    // A read is not made to wait but is cut short, and the same read must then be repeated. The
    // other rows hold up the call itself, and it goes on after the wait.
    if (c.waits == DosCall::Read) {
      dos.interrupt_next_read();
    } else {
      dos.wait_in_next(c.waits);
    }
    if (c.reading) {
      files.open_for_reading(kIn, 1);
      EXPECT_EQ(std::string(files.read_line(1).view()), "line");
    } else {
      // For the row that waits in a write, the first write is the zero-byte truncation made by the
      // open, not the one carrying the text. The text must still arrive whole at the close.
      files.open_for_writing(kOut, 1);
      files.write_line(1, ByteString("text"));
      files.close_channel(1);
      EXPECT_EQ(dos.contents(kOut), "text\r\n");
    }
    // Within the first call of that kind: a read cut short is followed by
    // another.
    EXPECT_EQ(calls_at_release, std::vector<int>{1});
  }
}

// The line has to end as soon as the CR arrives. Looking for a following LF would mean another
// read, which on a keyboard blocks until the caller presses a key. The three bytes read are A, B
// and CR.
TEST_F(TextFilesTest, KeyboardLineEndsAtCrWithoutWaitingForMore) {
  dos_.add_host_device(HostDevice::Keyboard, "AB\rC\r");
  files_.open_for_reading("kybd:", 1);
  EXPECT_EQ(std::string(files_.read_line(1).view()), "AB");
  EXPECT_EQ(dos_.bytes_read(), 3u);
  EXPECT_EQ(std::string(files_.read_line(1).view()), "C");
}

TEST_F(TextFilesTest, EndlessLineStopsAtTheStringLimit) {
  // Dropped zero bytes count too, or endless ones would never end the line.
  for (const char byte : {'x', '\0'}) {
    SCOPED_TRACE(static_cast<int>(byte));
    FakeDos dos;
    TextFiles files(dos);
    dos.add_endless_file(kIn, byte);
    files.open_for_reading(kIn, 1);
    // Measured after the open, so what the channel itself uses is included. The same figure
    // afterwards shows that the partly gathered line was given back when the read failed.
    const std::size_t used = string_space().used();
    // If the read does not come back, SIGALRM ends the test process after ten seconds. alarm(0)
    // cancels it, or it would strike during a later test.
    alarm(10);  // a read that never ends
    EXPECT_EQ(raised([&] { files.read_line(1); }), ErrorCode::OutOfStringSpace);
    alarm(0);
    // The limit is noticed while bytes are taken from the buffer, so at most one buffer beyond the
    // longest string may have been read from the system.
    EXPECT_LE(dos.bytes_read(), ByteString::max_length + kBufferSize);
    EXPECT_EQ(string_space().used(), used);
    // Running out of string space is the line's failure and not the channel's, which stays open
    // for its owner to close.
    EXPECT_TRUE(files.is_open(1));
  }
}

TEST_F(TextFilesTest, LongestLine) {
  const std::string longest(ByteString::max_length, 'z');
  // Dropped zero bytes fill the bound as kept bytes do.
  const std::string half(ByteString::max_length / 2, 'z');
  const std::string zeros(ByteString::max_length - half.size(), '\0');
  // The first pair has the longest line that is kept whole. In the second, half the bytes are
  // zeros: they are dropped from the result but still count towards the bound.
  for (const auto& [line, kept] : {std::pair{longest, longest}, std::pair{half + zeros, half}}) {
    // The first line is exactly at the limit and must be read; the second has one more byte and
    // must fail. In the round with zeros that second line would keep only half + 1 bytes, yet it
    // fails as well, because the bytes taken are what counts.
    dos_.add_file(kIn, line + "\r\n" + line + "z\r\n");
    files_.open_for_reading(kIn, 1);
    EXPECT_EQ(files_.read_line(1).view(), kept);
    EXPECT_EQ(raised([&] { files_.read_line(1); }), ErrorCode::OutOfStringSpace);
    files_.close_channel(1);
  }
}

TEST_F(TextFilesTest, LineMustFitInTheSpaceLeft) {
  std::vector<ByteString> hogs;
  // Uses up string space until what is left, and not ByteString::max_length, sets the limit for a
  // line. A hog takes at most the room less 1000, so some space remains to read into. The vector
  // must live to the end of the test to keep that space occupied.
  while (string_space().room() > ByteString::max_length) {
    hogs.emplace_back(std::string(std::min(string_space().room() - 1000, ByteString::max_length), 'h'));
  }
  dos_.add_file(kIn, "");
  // Opened on an empty file first, so that room is measured with a channel open and any string
  // space the open channel uses is already taken off.
  files_.open_for_reading(kIn, 1);
  const std::size_t room = string_space().room();
  dos_.add_file(kIn, std::string(room, 'a') + "\r\n" + std::string(room + 1, 'b') + "\r\n");
  // Closing and opening again starts at the beginning of the new content, with the same channel
  // use as when room was measured.
  files_.close_channel(1);
  files_.open_for_reading(kIn, 1);
  // The line is a temporary whose space is free again after this check. The next line therefore
  // meets the same room and fails because it is one byte longer.
  EXPECT_EQ(files_.read_line(1).size(), room);
  EXPECT_EQ(raised([&] { files_.read_line(1); }), ErrorCode::OutOfStringSpace);
  // The first line takes room + 2 bytes with its CR LF, and the second may take about room more
  // before it is refused. One buffer is allowed for reading ahead.
  EXPECT_LE(dos_.bytes_read(), 2 * room + 2 + kBufferSize);
}

TEST_F(TextFilesTest, OpenForReadingFailures) {
  // Access denied is told apart by the extended error: a sharing or lock violation becomes
  // PermissionDenied, anything else PathFileAccessError. With version 2 the extended error is not
  // used, so the same pair gives PathFileAccessError. Errors without a code of their own end as
  // FileNotFound, even the lack of a free handle.
  const struct {
    int error;
    int extended;
    int version;
    ErrorCode code;
  } cases[] = {
      {dos_error::kPathNotFound, 0, 5, ErrorCode::PathNotFound},
      {dos_error::kAccessDenied, dos_error::kSharingViolation, 5, ErrorCode::PermissionDenied},
      {dos_error::kAccessDenied, dos_error::kLockViolation, 5, ErrorCode::PermissionDenied},
      {dos_error::kAccessDenied, 0, 5, ErrorCode::PathFileAccessError},
      {dos_error::kAccessDenied, dos_error::kSharingViolation, 2, ErrorCode::PathFileAccessError},
      {dos_error::kFileNotFound, 0, 5, ErrorCode::FileNotFound},
      {dos_error::kNoFreeHandle, 0, 5, ErrorCode::FileNotFound},
      {dos_error::kGeneralFailure, 0, 5, ErrorCode::FileNotFound},
  };
  for (const auto& c : cases) {
    // Error and extended error in one number: 5 with 32 shows as 532. The two sharing rows differ
    // in version alone and so show the same number.
    SCOPED_TRACE(c.error * 100 + c.extended);
    FakeDos dos;
    TextFiles files(dos);
    dos.set_version(c.version, 0);
    dos.add_file(kIn, "x\r\n");
    dos.fail_next(DosCall::Open, c.error, c.extended);
    EXPECT_EQ(raised([&] { files.open_for_reading(kIn, 1); }), c.code);
    EXPECT_FALSE(files.is_open(1));
  }
}

TEST_F(TextFilesTest, OpenForReadingAsTheFakeSystemAnswers) {
  // Here no failure is injected; the fake answers from its own directories. A missing name in an
  // existing directory, a missing directory and a directory opened as a file must give three
  // different codes.
  dos_.add_directory("C:\\BBS");
  EXPECT_EQ(raised([&] { files_.open_for_reading("\\bbs\\missing", 1); }), ErrorCode::FileNotFound);
  EXPECT_EQ(raised([&] { files_.open_for_reading("\\nodir\\x", 1); }), ErrorCode::PathNotFound);
  EXPECT_EQ(raised([&] { files_.open_for_reading("\\bbs", 1); }), ErrorCode::PathFileAccessError);
  EXPECT_EQ(dos_.open_handles(), 0u);
}

TEST_F(TextFilesTest, OpenForWritingFailures) {
  struct Step {
    DosCall call;
    int error;
    int extended;
  };
  // kOut does not exist, so an open without a step finds nothing and goes on to create the file.
  // Rows with two Open steps fail the first with "not found", let the creation succeed and fail
  // the open after it. The same error can mean different things at each stage: 3 is PathNotFound
  // at the first open but TooManyFiles at the creation and at the second open.
  const struct {
    std::vector<Step> steps;
    int version;
    ErrorCode code;
  } cases[] = {
      {{{DosCall::Open, 3, 0}}, 5, ErrorCode::PathNotFound},
      {{{DosCall::Open, 5, 32}}, 5, ErrorCode::PermissionDenied},
      {{{DosCall::Open, 5, 33}}, 5, ErrorCode::PermissionDenied},
      {{{DosCall::Open, 5, 0}}, 5, ErrorCode::PathFileAccessError},
      {{{DosCall::Open, 5, 33}}, 2, ErrorCode::PathFileAccessError},
      {{{DosCall::Open, 4, 0}}, 5, ErrorCode::TooManyFiles},
      {{{DosCall::Open, 31, 0}}, 5, ErrorCode::TooManyFiles},
      {{{DosCall::Create, 2, 0}}, 5, ErrorCode::FileNotFound},
      {{{DosCall::Create, 3, 0}}, 5, ErrorCode::TooManyFiles},
      {{{DosCall::Create, 5, 82}}, 5, ErrorCode::TooManyFiles},
      {{{DosCall::Create, 5, 0}}, 2, ErrorCode::TooManyFiles},
      {{{DosCall::Create, 5, 0}}, 5, ErrorCode::PathFileAccessError},
      {{{DosCall::Create, 5, 32}}, 5, ErrorCode::PathFileAccessError},
      {{{DosCall::Create, 4, 0}}, 5, ErrorCode::TooManyFiles},
      {{{DosCall::Create, 31, 0}}, 5, ErrorCode::TooManyFiles},
      {{{DosCall::Open, 2, 0}, {DosCall::Open, 2, 0}}, 5, ErrorCode::FileNotFound},
      {{{DosCall::Open, 2, 0}, {DosCall::Open, 3, 0}}, 5, ErrorCode::TooManyFiles},
      {{{DosCall::Open, 2, 0}, {DosCall::Open, 5, 33}}, 5, ErrorCode::PermissionDenied},
      {{{DosCall::Open, 2, 0}, {DosCall::Open, 5, 0}}, 5, ErrorCode::PathFileAccessError},
      {{{DosCall::Open, 2, 0}, {DosCall::Open, 4, 0}}, 5, ErrorCode::TooManyFiles},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(row++);
    FakeDos dos;
    TextFiles files(dos);
    dos.set_version(c.version, 0);
    // Steps for the same call are used up in the order they are armed, so the first Open step
    // meets the first open.
    for (const Step& step : c.steps) dos.fail_next(step.call, step.error, step.extended);
    EXPECT_EQ(raised([&] { files.open_for_writing(kOut, 2); }), c.code);
    EXPECT_FALSE(files.is_open(2));
    // In the rows with two opens this also shows that the handle from the creation was closed
    // before the second open failed.
    EXPECT_EQ(dos.open_handles(), 0u);
  }
}

TEST_F(TextFilesTest, OpenForWritingCreatesAMissingFile) {
  // A missing file takes four steps: an open that finds nothing, a creation, a close of the
  // created handle, and a second open whose handle the channel keeps.
  files_.open_for_writing("out.txt", 2);
  EXPECT_TRUE(dos_.exists(kOut));
  EXPECT_EQ(dos_.calls(DosCall::Open), 2);
  EXPECT_EQ(dos_.calls(DosCall::Create), 1);
  EXPECT_EQ(dos_.calls(DosCall::Close), 1);
}

// Emptied at the open, so that nothing of the previous content outlives a
// run that never gets to its first write-out.
TEST_F(TextFilesTest, TruncationComesWithTheOpen) {
  const std::string old(2000, 'o');
  const std::string line(298, 'n');
  dos_.add_file(kOut, old);
  files_.open_for_writing(kOut, 2);
  EXPECT_EQ(dos_.contents(kOut), "");
  // The entry of size 0 is the truncation: on DOS, a write of no bytes cuts the file off at the
  // current position. The tests that compare write sizes for disk files therefore begin their
  // lists with 0.
  EXPECT_EQ(dos_.write_sizes(), (std::vector<std::size_t>{0}));
  files_.write_line(2, ByteString(line));
  // The line is still held in memory, so the file stays empty until the close writes 298 + 2 = 300
  // bytes at once.
  EXPECT_EQ(dos_.contents(kOut), "");
  files_.close_channel(2);
  EXPECT_EQ(dos_.contents(kOut), line + "\r\n");
  EXPECT_EQ(dos_.write_sizes(), (std::vector<std::size_t>{0, 300}));
}

TEST_F(TextFilesTest, ClosingWithNothingWrittenEmptiesTheFile) {
  dos_.add_file(kOut, "old\r\n");
  files_.open_for_writing(kOut, 2);
  files_.close_all_channels();
  EXPECT_EQ(dos_.contents(kOut), "");
  EXPECT_FALSE(files_.is_open(2));
}

// A file gets all its bytes in one write at its close, as long as a whole
// DOOR.SYS of the longest lines; only a file past that gets them sooner.
TEST_F(TextFilesTest, OutputGoesOutInOneWriteAtTheClose) {
  const std::size_t longest = ByteString::max_length + 2;
  // The first row adds up as 512 + 688 + 2 = 1202 bytes with the line ends. The second fills
  // kMostHeldBytes exactly and is still held; the third has one line more, which pushes the 31
  // held lines out and waits for the close itself. The vectors of equal lengths need round
  // brackets, since braces would make a list of two numbers.
  const struct {
    const char* name;
    std::vector<std::size_t> lines;  // their lengths
    std::vector<std::size_t> writes;
  } cases[] = {
      {"past a buffer", {510, 686, 0}, {0, 1202}},
      {"31 of the longest lines", std::vector<std::size_t>(31, ByteString::max_length), {0, 31 * longest}},
      {"one line more", std::vector<std::size_t>(32, ByteString::max_length), {0, 31 * longest, longest}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDos dos;
    TextFiles files(dos);
    files.open_for_writing(kOut, 2);
    std::string expected;
    for (const std::size_t length : c.lines) {
      const std::string line(length, 'a');
      files.write_line(2, ByteString(line));
      expected += line + "\r\n";
    }
    // Nothing but the open's truncation, and what did not fit, before the close.
    EXPECT_EQ(dos.write_sizes().size(), c.writes.size() - 1);
    files.close_channel(2);
    EXPECT_EQ(dos.write_sizes(), c.writes);
    EXPECT_EQ(dos.contents(kOut), expected);
  }
}

TEST_F(TextFilesTest, CharacterDeviceGetsEachLineAtOnceWithoutEndOfFileBytes) {
  dos_.add_character_device("C:\\DEV\\LP", "");
  files_.open_for_writing("\\dev\\lp", 2);
  files_.write_line(2, "A\x1a" "B");
  // The 0x1A is left out, so A, B, CR and LF make the four writes. They are counted before any
  // close: a device's line is not held back.
  EXPECT_EQ(dos_.write_sizes().size(), 4u);  // no truncation, one byte per write
  EXPECT_EQ(dos_.device_information_set("C:\\DEV\\LP"), 0xA0);
}

// A file that does not get all its bytes, or whose close fails, keeps none
// of them, and its channel is freed; a device keeps what it was sent, and a
// file read (the drop file) its bytes whatever its close meets.
TEST_F(TextFilesTest, FailedOutputLeavesTheFileEmpty) {
  struct Case {
    const char* name;
    std::function<void(FakeDos&)> fail;
    ErrorCode code;
    // Marks the failures that come from the close call itself. Those rows run a second time on a
    // channel open for reading, as a read channel meets the same call when it closes.
    bool at_close = false;
  };
  const std::vector<Case> cases = {
      {"short write", [](FakeDos& dos) { dos.short_next_write(100); }, ErrorCode::DiskFull},
      {"write refused", [](FakeDos& dos) { dos.fail_next(DosCall::Write, 5, dos_error::kAccessDenied); },
       ErrorCode::PathFileAccessError},
      {"write fault",
       [](FakeDos& dos) { dos.critical_next(DosCall::Write, {critical_error::kWriteFault, true}); },
       ErrorCode::DeviceFault},
      {"close on a full medium", [](FakeDos& dos) { dos.fail_next(DosCall::Close, dos_error::kDiskFull); },
       ErrorCode::DiskFull, true},
      {"close failing", [](FakeDos& dos) { dos.fail_next(DosCall::Close, dos_error::kGeneralFailure); },
       ErrorCode::PathFileAccessError, true},
      {"close meeting a device error",
       [](FakeDos& dos) { dos.critical_next(DosCall::Close, {critical_error::kGeneralFailure, true}); },
       ErrorCode::DeviceIOError, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDos dos;
    TextFiles files(dos);
    // The rows armed with critical_next need the handler; without it their errors would come back
    // as ordinary failed calls with another code.
    files.install_critical_error_handler();
    dos.add_file(kOut, "the previous caller\r\n");
    files.open_for_writing(kOut, 2);
    files.write_line(2, ByteString(std::string(600, 'd')));
    // Armed after the open and the held line, so a Write failure strikes the 602 bytes going out
    // at the close and not the truncation.
    c.fail(dos);
    EXPECT_EQ(raised([&] { files.close_channel(2); }), c.code);
    EXPECT_FALSE(files.is_open(2));
    EXPECT_EQ(dos.open_handles(), 0u);
    EXPECT_EQ(dos.contents(kOut), "");
    // The channel was freed although its close failed, so closing all finds nothing left to do and
    // raises nothing.
    files.close_all_channels();
    // A read channel writes nothing at its close, so the rows that fail a write have no
    // counterpart there.
    if (!c.at_close) continue;
    dos.add_file(kIn, "the caller\r\n");
    files.open_for_reading(kIn, 1);
    files.read_line(1);
    c.fail(dos);
    EXPECT_EQ(raised([&] { files.close_channel(1); }), c.code) << "a file read";
    EXPECT_EQ(dos.contents(kIn), "the caller\r\n");
  }
  FakeDos dos;
  TextFiles files(dos);
  dos.add_host_device(HostDevice::Console, "");
  files.open_for_writing("CONS:", 2);
  // A write that takes no bytes is DeviceIOError on a device, where a file gives DiskFull. It also
  // frees the channel, unlike a write the system refuses, after which TransferFailures finds a
  // device's channel still open.
  dos.short_next_write(0);
  EXPECT_EQ(raised([&] { files.write_line(2, "d"); }), ErrorCode::DeviceIOError);
  EXPECT_FALSE(files.is_open(2));
  EXPECT_EQ(dos.open_handles(), 0u);
  // Emptying after a failure is for disk files; a device must not be asked for it.
  EXPECT_EQ(dos.calls(DosCall::EmptyExisting), 0);
}

TEST_F(TextFilesTest, ChannelRules) {
  dos_.add_file(kIn, "x\r\n");
  files_.open_for_reading(kIn, 1);
  files_.open_for_writing(kOut, 2);
  // The rows fix the order of checks and some codes that are easy to mistake. An empty name is
  // refused before the busy channel is noticed. Writing to a channel open for reading is
  // BadFileMode, but reading from one open for writing is InputPastEndOfFile.
  const struct {
    const char* what;
    std::function<void()> operation;
    ErrorCode code;
  } cases[] = {
      {"channel 0", [&] { files_.open_for_reading(kIn, 0); }, ErrorCode::BadFileNameOrNumber},
      {"channel 256", [&] { files_.open_for_reading(kIn, 256); }, ErrorCode::BadFileNameOrNumber},
      {"open channel", [&] { files_.open_for_reading(kIn, 1); }, ErrorCode::FileAlreadyOpen},
      {"empty name first", [&] { files_.open_for_reading("", 1); }, ErrorCode::BadFileNameOrNumber},
      {"read free", [&] { files_.read_line(3); }, ErrorCode::BadFileNameOrNumber},
      {"read 0", [&] { files_.read_line(0); }, ErrorCode::BadFileNameOrNumber},
      {"write free", [&] { files_.write_line(3, "x"); }, ErrorCode::BadFileNameOrNumber},
      {"write 300", [&] { files_.write_line(300, "x"); }, ErrorCode::BadFileNameOrNumber},
      {"write reading", [&] { files_.write_line(1, "x"); }, ErrorCode::BadFileMode},
      {"read writing", [&] { files_.read_line(2); }, ErrorCode::InputPastEndOfFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(raised(c.operation), c.code);
  }
  // The last valid number, on a file already being read elsewhere. The closes after it name a free
  // channel and two numbers out of range, and must raise nothing.
  files_.open_for_reading(kIn, 255);
  files_.close_channel(3);
  files_.close_channel(0);
  files_.close_channel(-7);
  // None of the refused operations may have moved or closed channel 1, so its first line is still
  // to come.
  EXPECT_EQ(std::string(files_.read_line(1).view()), "x");
}

TEST_F(TextFilesTest, SameFileIsNotOpenedForWriting) {
  // Drive 3 is C:, so a bare dorinfo1.def means the file in C:\BBS.
  dos_.set_current_directory(3, "BBS");
  dos_.add_file("C:\\BBS\\DORINFO1.DEF", "caller\r\n");
  // The link has a different full name but is the same file. Comparing names cannot find it;
  // comparing file identities does.
  dos_.add_link("C:\\DOOR\\DORINFO1.DEF", "C:\\BBS\\DORINFO1.DEF");
  files_.open_for_reading("dorinfo1.def", 1);
  // Taken after the first open. The count must not change through the four refusals, which shows
  // that the check comes before any open, creation or truncation could touch the file.
  const int calls = dos_.total_calls();
  for (const char* name : {"C:\\BBS\\DORINFO1.DEF", "\\bbs\\.\\dorinfo1.def", "..\\bbs\\DorInfo1.def",
                           "\\door\\dorinfo1.def"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(raised([&] { files_.open_for_writing(name, 2); }), ErrorCode::FileAlreadyOpen);
    EXPECT_FALSE(files_.is_open(2));
  }
  EXPECT_EQ(dos_.total_calls(), calls);
  EXPECT_EQ(dos_.contents("C:\\BBS\\DORINFO1.DEF"), "caller\r\n");

  files_.open_for_reading("dorinfo1.def", 3);  // reading twice is allowed
  // The rule concerns opening for writing: a file may be read on two channels, and read while it
  // is written, but not opened for writing while any channel has it.
  files_.open_for_writing("door.sys", 2);
  files_.open_for_reading("door.sys", 4);      // and reading what is being written
  EXPECT_EQ(raised([&] { files_.open_for_writing("door.sys", 5); }), ErrorCode::FileAlreadyOpen);

  // Standard output is open too: the console writes there.
  dos_.add_file("C:\\BBS\\OUT.TXT", "title\r\n");
  dos_.add_link("C:\\BBS\\LINK.TXT", "C:\\BBS\\OUT.TXT");
  dos_.set_standard_output("C:\\BBS\\OUT.TXT");
  // Standard output is on no channel, so it is compared separately, and by identity, since the
  // name given is a link to it.
  EXPECT_EQ(raised([&] { files_.open_for_writing("link.txt", 6); }), ErrorCode::FileAlreadyOpen);
  EXPECT_EQ(dos_.contents("C:\\BBS\\OUT.TXT"), "title\r\n");
}

// Emptied at once when nothing else has it; the rest is left alone, and
// nothing is ever raised.
TEST_F(TextFilesTest, EmptyIfPresent) {
  const std::string old = "the previous caller\r\n";
  struct Case {
    const char* name;
    std::function<void(FakeDos&, TextFiles&)> setup;
    const char* door_sys;
    bool emptied;
  };
  // door_sys is the name handed to empty_if_present and need not be DOOR.SYS. In the rows that
  // name another file, DOOR.SYS must keep its content as well.
  const std::vector<Case> cases = {
      {"a file", {}, "door.sys", true},
      {"named as the file read before is", {}, "\\bbs\\doorweft.cfg", false},
      {"the file read before under another name",
       [](FakeDos& dos, TextFiles&) { dos.add_link("C:\\BBS\\CONFIG.SYS", "C:\\BBS\\DOORWEFT.CFG"); },
       "config.sys", false},
      {"the drop file under another name",
       [](FakeDos& dos, TextFiles&) { dos.add_link("C:\\BBS\\LINKED.SYS", "C:\\BBS\\DORINFO1.DEF"); },
       "linked.sys", false},
      {"open on a channel", [](FakeDos&, TextFiles& files) { files.open_for_reading("door.sys", 1); },
       "door.sys", false},
      {"standard output", [](FakeDos& dos, TextFiles&) { dos.set_standard_output("C:\\BBS\\DOOR.SYS"); },
       "door.sys", false},
      {"a device", [](FakeDos& dos, TextFiles&) { dos.add_character_device("C:\\BBS\\TTY", "x"); }, "tty",
       false},
      {"a built-in device", {}, "CONS:", false},
      {"missing", {}, "gone.sys", false},
      {"a bad name", {}, "door,sys", false},
      {"one the system refuses",
       [](FakeDos& dos, TextFiles&) { dos.fail_next(DosCall::EmptyExisting, dos_error::kAccessDenied); },
       "door.sys", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDos dos;
    TextFiles files(dos);
    dos.set_current_directory(3, "BBS");
    dos.add_file("C:\\BBS\\DOORWEFT.CFG", old);
    dos.add_file("C:\\BBS\\DORINFO1.DEF", old);
    dos.add_file("C:\\BBS\\DOOR.SYS", old);
    // A row without setup holds an empty std::function, which tests false here; calling it would
    // throw.
    if (c.setup) c.setup(dos, files);
    // Read and closed again, so no channel has it when the emptying is tried. It must be left
    // alone because it is remembered as read.
    files.open_for_reading("doorweft.cfg", 2);
    files.close_channel(2);
    // dorinfo1.def was never opened here and is protected by the keep list alone, under its own
    // name and through the link. No raised is used: a failure that got out would end the test as
    // failed.
    files.empty_if_present(c.door_sys, {"dorinfo1.def"});
    EXPECT_EQ(dos.contents("C:\\BBS\\DOOR.SYS"), c.emptied ? "" : old);
    EXPECT_EQ(dos.contents("C:\\BBS\\DOORWEFT.CFG"), old);
    EXPECT_EQ(dos.contents("C:\\BBS\\DORINFO1.DEF"), old);
    EXPECT_FALSE(dos.exists("C:\\BBS\\GONE.SYS"));
    EXPECT_EQ(dos.calls(DosCall::Create), 0);
    // The one handle allowed is the channel that a row's setup opened; emptying must leave none of
    // its own behind.
    EXPECT_EQ(dos.open_handles(), files.is_open(1) ? 1u : 0u);
    files.close_all_channels();
  }
}

TEST_F(TextFilesTest, CriticalErrors) {
  const struct {
    const char* what;
    DosCall call;
    CriticalError error;
    bool at_close;
    ErrorCode code;
  } cases[] = {
      {"drive not ready at open", DosCall::Open, {critical_error::kNotReady, true}, false,
       ErrorCode::DiskNotReady},
      {"device gone after open", DosCall::DeviceInformation, {critical_error::kGeneralFailure, true},
       false, ErrorCode::DeviceIOError},
      {"write-protected at close", DosCall::Write, {critical_error::kWriteProtected, true}, true,
       ErrorCode::PermissionDenied},
      {"media at close", DosCall::Close, {critical_error::kUnknownMedia, true}, true,
       ErrorCode::DiskMediaError},
      {"write fault at close", DosCall::Write, {critical_error::kWriteFault, true}, true,
       ErrorCode::DeviceFault},
      {"write-protected at the open's truncation", DosCall::Write, {critical_error::kWriteProtected, true},
       false, ErrorCode::PermissionDenied},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeDos dos;
    TextFiles files(dos);
    files.install_critical_error_handler();
    // Rows at the close get their channel and a held line before the error is armed. The others
    // arm it first, so it strikes somewhere within the open.
    if (c.at_close) {
      files.open_for_writing(kOut, 2);
      files.write_line(2, "held until the close");
    }
    dos.critical_next(c.call, c.error);
    EXPECT_EQ(raised([&] {
                if (!c.at_close) files.open_for_writing(kOut, 2);
                // Not reached when the open raises. For the rows at the close, this call is the
                // one that meets the error.
                files.close_channel(2);
              }),
              c.code);
    EXPECT_FALSE(files.is_open(2));
    EXPECT_EQ(dos.open_handles(), 0u);
    // A write-protected disk leads to exactly one disk reset, whether met at the truncation or at
    // the close. The other errors lead to none.
    EXPECT_EQ(dos.disk_resets(), c.error.number == critical_error::kWriteProtected ? 1 : 0);
  }
}

TEST_F(TextFilesTest, CriticalErrorWhileReadingLeavesTheChannelOpen) {
  dos_.add_file(kIn, "a\r\n");
  files_.open_for_reading(kIn, 1);
  dos_.critical_next(DosCall::Read, {critical_error::kReadFault, true});
  EXPECT_EQ(raised([&] { files_.read_line(1); }), ErrorCode::DeviceIOError);
  // The failed read took no byte and left the channel as it was, so repeating it gives the whole
  // line.
  EXPECT_EQ(std::string(files_.read_line(1).view()), "a");
}

TEST_F(TextFilesTest, WithoutTheHandlerACriticalErrorFailsTheCall) {
  files_.remove_critical_error_handler();
  dos_.add_file(kIn, "a\r\n");
  files_.open_for_reading(kIn, 1);
  dos_.critical_next(DosCall::Read, {critical_error::kNotReady, true});
  // The same kind of error that the handler turns into a code of its own, DiskNotReady, comes back
  // here as a plain failed read and gets the general code for files.
  EXPECT_EQ(raised([&] { files_.read_line(1); }), ErrorCode::PathFileAccessError);
}

// The same error 5 is judged by what the channel is on. For a device the extended error makes no
// difference and the code is DeviceIOError. For a file, sharing and lock violations give
// PermissionDenied, except with version 2.
TEST_F(TextFilesTest, TransferFailures) {
  const struct {
    DosCall call;
    bool device;
    int extended;
    int version;
    ErrorCode code;
  } cases[] = {
      {DosCall::Read, false, dos_error::kSharingViolation, 5, ErrorCode::PermissionDenied},
      {DosCall::Read, false, dos_error::kLockViolation, 5, ErrorCode::PermissionDenied},
      {DosCall::Read, false, dos_error::kAccessDenied, 5, ErrorCode::PathFileAccessError},
      {DosCall::Read, false, dos_error::kLockViolation, 2, ErrorCode::PathFileAccessError},
      {DosCall::Read, true, dos_error::kLockViolation, 5, ErrorCode::DeviceIOError},
      {DosCall::Write, false, dos_error::kLockViolation, 5, ErrorCode::PermissionDenied},
      {DosCall::Write, false, dos_error::kGeneralFailure, 5, ErrorCode::PathFileAccessError},
      {DosCall::Write, true, dos_error::kGeneralFailure, 5, ErrorCode::DeviceIOError},
      {DosCall::Close, false, dos_error::kSharingViolation, 5, ErrorCode::PermissionDenied},
      {DosCall::Close, false, dos_error::kInvalidHandle, 5, ErrorCode::PathFileAccessError},
      {DosCall::Close, true, dos_error::kInvalidHandle, 5, ErrorCode::DeviceIOError},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(row++);
    FakeDos dos;
    TextFiles files(dos);
    dos.set_version(c.version, 0);
    const char* name = c.device ? "C:\\DEV\\COM" : kIn;
    dos.add_character_device("C:\\DEV\\COM", "line\r\n");
    dos.add_file(kIn, "line\r\n");
    const bool reading = c.call == DosCall::Read;
    if (reading) {
      files.open_for_reading(name, 1);
    } else {
      files.open_for_writing(name, 1);
    }
    // Armed after the open, so that the truncation of a file opened for writing does not use up
    // the Write failure.
    dos.fail_next(c.call, 5, c.extended);
    EXPECT_EQ(raised([&] {
                if (reading) files.read_line(1);
                // A device raises here, before the close is reached. A file only holds the line,
                // so its failure comes from the close below, which frees the channel; the last
                // check depends on this difference.
                if (c.call == DosCall::Write) files.write_line(1, "x");
                files.close_channel(1);
              }),
              c.code);
    // A failed transfer keeps the channel; a failed close frees it.
    EXPECT_EQ(files.is_open(1), c.call != DosCall::Close && (reading || c.device));
  }
}

TEST_F(TextFilesTest, CloseAllClosesEveryChannelThenRaisesTheFirstFailure) {
  files_.open_for_writing("\\a", 1);
  files_.open_for_writing("\\b", 2);
  files_.write_line(1, "one");
  files_.write_line(2, "two");
  dos_.fail_next(DosCall::Write, 5, dos_error::kAccessDenied);  // the truncation of \A
  EXPECT_EQ(raised([&] { files_.close_all_channels(); }), ErrorCode::PathFileAccessError);
  EXPECT_FALSE(files_.is_open(1));
  EXPECT_FALSE(files_.is_open(2));
  // The second channel still gets its held line written and is closed properly, although the first
  // has already failed.
  EXPECT_EQ(dos_.contents("C:\\B"), "two\r\n");
  EXPECT_EQ(dos_.open_handles(), 0u);
}

TEST_F(TextFilesTest, BuiltInDevices) {
  Screen screen;
  files_.set_screen_output(&screen);
  dos_.add_host_device(HostDevice::Console, "");
  dos_.add_host_device(HostDevice::Printer1, "");
  dos_.add_host_device(HostDevice::Serial1, "AT\r");
  files_.open_for_writing("SCRN:", 1);
  files_.open_for_writing("cons:", 2);
  files_.open_for_writing("LPT1:", 3);
  files_.open_for_writing("LPT1:", 4);  // devices take no part in the same-file rule
  files_.open_for_reading("COM1:2400,N,8,1", 5);
  files_.open_for_writing("COM1:", 6);
  // Channel 5 is left out because it is open for reading. The line end depends on the device: the
  // screen and the serial port get a CR alone, the console and the printer CR LF. The 0x1A is
  // dropped on all four.
  for (int channel : {1, 2, 3, 6}) files_.write_line(channel, "hi\x1a");
  EXPECT_EQ(screen.shown, (std::vector<std::string>{"hi\r"}));
  EXPECT_EQ(dos_.device_output(HostDevice::Console), "hi\r\n");
  EXPECT_EQ(dos_.device_output(HostDevice::Printer1), "hi\r\n");
  EXPECT_EQ(dos_.device_output(HostDevice::Serial1), "hi\r");
  // The options stay part of the device's name: as a file name it would be refused.
  EXPECT_EQ(std::string(files_.read_line(5).view()), "AT");
  EXPECT_EQ(raised([&] { normalise_file_name(dos_, "COM1:2400,N,8,1"); }), ErrorCode::BadFileName);
  // The screen is local to this test and ends before files_ does, so the channels are closed while
  // it still exists.
  files_.close_all_channels();
  EXPECT_EQ(dos_.open_handles(), 0u);
}

TEST_F(TextFilesTest, ConsoleDeviceOnTheScreenGoesThroughIt) {
  Screen screen;
  screen.standard_output_is_screen = true;
  files_.set_screen_output(&screen);
  dos_.add_host_device(HostDevice::Console, "");
  files_.open_for_writing("CONS:", 2);
  files_.write_line(2, "\x1b[2Jname");
  files_.close_channel(2);
  // The whole line with its CR LF arrives in one piece, and the escape sequence in it is passed on
  // unchanged. A device on the host would have got it in a different way, and here it must get
  // nothing.
  EXPECT_EQ(screen.consoled, (std::vector<std::string>{"\x1b[2Jname\r\n"}));
  EXPECT_TRUE(screen.shown.empty());
  EXPECT_EQ(dos_.device_output(HostDevice::Console), "");
  EXPECT_EQ(dos_.open_handles(), 0u);
}

TEST_F(TextFilesTest, SerialLineEnds) {
  // Read as OK, NEXT, an empty line between the two CRs, LAST, an empty line between the two LFs,
  // and END. The LF after END's CR belongs to that line end, so the seventh read finds the end of
  // input and not another empty line.
  dos_.add_host_device(HostDevice::Serial1, "OK\r\nNEXT\r\rLAST\n\nEND\r\n");
  files_.open_for_reading("COM1:", 1);
  std::vector<std::string> lines;
  for (int i = 0; i < 6; ++i) lines.emplace_back(files_.read_line(1).view());
  EXPECT_EQ(lines, (std::vector<std::string>{"OK", "NEXT", "", "LAST", "", "END"}));
  EXPECT_EQ(raised([&] { files_.read_line(1); }), ErrorCode::InputPastEndOfFile);
}

TEST_F(TextFilesTest, BuiltInDeviceFailures) {
  // The direction is checked before the device is looked for: LPT2: is not on this host and SCRN:
  // has no screen, yet opening either for reading is BadFileMode. DeviceUnavailable is left for a
  // direction the device does have, and for PIPE: in both.
  const struct {
    const char* name;
    bool writing;
    ErrorCode code;
  } cases[] = {
      {"KYBD:", true, ErrorCode::BadFileMode},
      {"LPT2:", false, ErrorCode::BadFileMode},
      {"SCRN:", false, ErrorCode::BadFileMode},
      {"PIPE:", false, ErrorCode::DeviceUnavailable},
      {"PIPE:", true, ErrorCode::DeviceUnavailable},
      {"SCRN:", true, ErrorCode::DeviceUnavailable},  // no screen given
      {"LPT3:", true, ErrorCode::DeviceUnavailable},  // not on this host
      {"COM2:", false, ErrorCode::DeviceUnavailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(raised([&] {
                if (c.writing) {
                  files_.open_for_writing(c.name, 1);
                } else {
                  files_.open_for_reading(c.name, 1);
                }
              }),
              c.code);
    EXPECT_FALSE(files_.is_open(1));
  }
  // A device's name may run to 128 bytes, as a file's may, and no further.
  EXPECT_EQ(raised([&] { files_.open_for_writing(ByteString("LPT1:" + std::string(124, 'x')), 1); }),
            ErrorCode::BadFileName);
  // Added only now: the name of 5 + 124 = 129 bytes was refused for its length while the printer
  // was still absent. With 123 the name has exactly 128 bytes and opens.
  dos_.add_host_device(HostDevice::Printer1, "");
  files_.open_for_writing(ByteString("LPT1:" + std::string(123, 'x')), 1);
  EXPECT_TRUE(files_.is_open(1));
  files_.close_channel(1);
}

// Every device present: each opens in the directions it has and refuses the
// other with 54.
TEST_F(TextFilesTest, EachDeviceOpensOnlyInItsDirections) {
  Screen screen;
  files_.set_screen_output(&screen);
  // With all of them present and a screen set, a refusal below can come from the direction alone
  // and not from a missing device.
  for (const HostDevice host : {HostDevice::Keyboard, HostDevice::Console, HostDevice::Serial1, HostDevice::Serial2,
                                HostDevice::Printer1, HostDevice::Printer2, HostDevice::Printer3}) {
    dos_.add_host_device(host, "x\r");
  }
  const struct {
    const char* name;
    bool reads, writes;
  } devices[] = {{"KYBD:", true, false}, {"SCRN:", false, true}, {"CONS:", false, true},
                 {"COM1:", true, true},  {"COM2:", true, true},  {"LPT1:", false, true},
                 {"LPT2:", false, true}, {"LPT3:", false, true}};
  for (const auto& device : devices) {
    for (const bool writing : {false, true}) {
      SCOPED_TRACE(std::string(device.name) + (writing ? " for writing" : " for reading"));
      const auto open = [&] {
        if (writing) {
          files_.open_for_writing(device.name, 1);
        } else {
          files_.open_for_reading(device.name, 1);
        }
      };
      if (writing ? device.writes : device.reads) {
        open();
        EXPECT_TRUE(files_.is_open(1));
        // Frees channel 1 for the next round, which would otherwise fail with FileAlreadyOpen.
        files_.close_channel(1);
      } else {
        EXPECT_EQ(raised(open), ErrorCode::BadFileMode);
        EXPECT_FALSE(files_.is_open(1));
      }
    }
  }
}

// Channels 1 to 255 are there to use; any other, or one not open, raises 52.
TEST_F(TextFilesTest, ChannelNumbers) {
  dos_.add_file(kIn, "x\r\n");
  files_.open_for_reading(kIn, 1);
  // 2 and 255 are valid numbers with nothing open on them; 0, 256 and -1 are outside the range.
  // All five give the same code, and a number out of range must not reach the array of channels.
  for (const int channel : {0, 2, TextFiles::kLastChannel, TextFiles::kLastChannel + 1, -1}) {
    EXPECT_EQ(raised([&] { files_.read_line(channel); }), ErrorCode::BadFileNameOrNumber) << channel;
  }
  EXPECT_EQ(std::string(files_.read_line(1).view()), "x");
  files_.open_for_writing(kOut, TextFiles::kLastChannel);
  files_.write_line(TextFiles::kLastChannel, ByteString(std::string_view("last")));
  EXPECT_TRUE(files_.is_open(TextFiles::kLastChannel));
  files_.close_channel(TextFiles::kLastChannel);
  EXPECT_EQ(dos_.contents(kOut), "last\r\n");
  EXPECT_FALSE(files_.is_open(TextFiles::kLastChannel));
  // Closing them all reaches the last one too.
  files_.open_for_writing(kOut, TextFiles::kLastChannel);
  files_.write_line(TextFiles::kLastChannel, ByteString(std::string_view("again")));
  files_.close_all_channels();
  EXPECT_EQ(dos_.contents(kOut), "again\r\n");
  // Channel 1 has been open for reading since the start and is closed by the same call as channel
  // 255.
  EXPECT_FALSE(files_.is_open(1));
  EXPECT_EQ(dos_.open_handles(), 0u);
}

TEST_F(TextFilesTest, RawModeRefusedFreesTheChannel) {
  dos_.add_host_device(HostDevice::Keyboard, "x\r");
  // The keyboard itself opens, and the failure comes after that, when the device is switched to
  // raw mode. By then there is a handle to give back, which the checks below look for.
  dos_.fail_next(DosCall::SetDeviceInformation, 5);
  EXPECT_EQ(raised([&] { files_.open_for_reading("KYBD:", 1); }), ErrorCode::DeviceIOError);
  EXPECT_FALSE(files_.is_open(1));
  EXPECT_EQ(dos_.open_handles(), 0u);
  EXPECT_EQ(dos_.abandoned(), 1);
}

}  // namespace
}  // namespace doorweft
