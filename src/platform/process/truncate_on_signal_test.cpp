// Files open for writing when a signal ends the run: through the real file
// services and the real handlers, in a child the signal ends.
#include "platform/process/truncate_on_signal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "files/text_file.h"
#include "platform/files/dos_form.h"
#include "platform/files/posix_dos.h"
#include "platform/process/signals.h"
#include "support/child_process.h"
#include "support/scoped_temp_dir.h"
#include "support/timeouts.h"

namespace doorweft {
namespace {

enum class Use { Read, OpenForWriting, WriteHeld, WriteAndClose };

TEST(TruncateOnSignal, FilesOpenForWritingAreLeftEmpty) {
  const std::string old_content = "the previous caller\r\n";
  const std::string line(300, 'n');
  const struct {
    Use use;
    std::string left;
  } cases[] = {
      {Use::Read, old_content},
      {Use::OpenForWriting, ""},
      {Use::WriteHeld, ""},  // the new lines, held for the close, never reach it
      {Use::WriteAndClose, line + "\r\n" + line + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.use));
    testing::ScopedTempDir dir;
    std::string name = "C:";
    for (const auto& part : (dir.path() / "door.sys").relative_path()) {
      name.append("\\").append(dos_form(part.string()));
    }
    dir.write("door.sys", old_content);
    testing::ChildProcess child([&] {
      ProcessState state(testing::kTimeouts.output);
      install_signal_handlers(state);
      PosixDos dos(state, testing::kTimeouts);
      TextFiles files(dos);
      if (c.use == Use::Read) {
        files.open_for_reading(ByteString(name), 1);
      } else {
        files.open_for_writing(ByteString(name), 1);
        // Two lines, more than a buffer: still held for the close.
        for (int i = 0; c.use != Use::OpenForWriting && i < 2; ++i) files.write_line(1, ByteString(line));
        if (c.use == Use::WriteAndClose) files.close_channel(1);
      }
      ::raise(SIGTERM);
      return 0;
    });
    const int status = child.wait(std::chrono::seconds(10));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(dir.read("door.sys"), c.left);
  }
}

// A file removed from the record before the signal keeps its bytes, even
// while its descriptor is still open; the others recorded are still
// truncated.
TEST(TruncateOnSignal, ForgottenFileIsLeftAlone) {
  testing::ScopedTempDir dir;
  dir.write("forgotten", "kept\r\n");
  dir.write("registered", "truncated\r\n");
  testing::ChildProcess child([&] {
    ProcessState state(testing::kTimeouts.output);
    install_signal_handlers(state);
    FilesToTruncate& files = state.files_to_truncate();
    const int forgotten = ::open((dir.path() / "forgotten").c_str(), O_WRONLY);
    const int registered = ::open((dir.path() / "registered").c_str(), O_WRONLY);
    if (!files.add(forgotten) || !files.add(registered)) return 1;
    files.remove(forgotten);
    ::raise(SIGTERM);
    return 0;
  });
  const int status = child.wait(std::chrono::seconds(10));
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(dir.read("forgotten"), "kept\r\n");
  EXPECT_EQ(dir.read("registered"), "");
}

// The table is fixed, so it can fill: then a file is refused, not taken on
// without a slot, and a slot forgotten can be had again.
TEST(TruncateOnSignal, FullTableRefusesAFileUntilASlotIsFree) {
  FilesToTruncate files;
  int registered = 0;
  while (registered < 10000 && files.add(1000 + registered)) ++registered;
  ASSERT_LT(registered, 10000);
  files.remove(1000);
  EXPECT_TRUE(files.add(1000));
  EXPECT_FALSE(files.add(999));
}

// Any signal whose default action ends the run truncates the files, in a run with
// no terminal at all as in one with a terminal.
TEST(TruncateOnSignal, EveryEndingSignalTruncatesWithoutATerminal) {
  for (const int signal_number : {SIGXCPU, SIGVTALRM, SIGPWR, SIGABRT, SIGIO, SIGSYS, SIGRTMIN + 1}) {
    SCOPED_TRACE(signal_number);
    testing::ScopedTempDir dir;
    dir.write("door.sys", "the previous caller\r\n");
    testing::ChildProcess child([&] {
      // No controlling terminal, no standard streams, and no core to write.
      setsid();
      const int nowhere = ::open("/dev/null", O_RDWR);
      for (int fd = 0; fd <= 2; ++fd) dup2(nowhere, fd);
      const rlimit no_core{0, 0};
      setrlimit(RLIMIT_CORE, &no_core);
      ProcessState state(testing::kTimeouts.output);
      install_signal_handlers(state);
      if (!state.files_to_truncate().add(::open((dir.path() / "door.sys").c_str(), O_WRONLY))) return 1;
      ::raise(signal_number);
      return 0;
    });
    const int status = child.wait(std::chrono::seconds(10));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
    EXPECT_EQ(dir.read("door.sys"), "");
  }
}

}  // namespace
}  // namespace doorweft
