// Files open for writing when a signal ends the run: through the real file
// services and the real handlers, in a child the signal ends.
#include "platform/truncate_on_signal.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "files/text_file.h"
#include "platform/dos_form.h"
#include "platform/posix_dos.h"
#include "platform/signals.h"
#include "support/scoped_temp_dir.h"

namespace doorweft {
namespace {

enum class Use { Read, OpenForWriting, WriteOutPart, WriteAndClose };

TEST(TruncateOnSignal, FilesOpenForWritingAreLeftEmpty) {
  const std::string old_content = "the previous caller\r\n";
  const std::string line(300, 'n');
  const struct {
    Use use;
    std::string left;
  } cases[] = {
      {Use::Read, old_content},
      {Use::OpenForWriting, ""},
      {Use::WriteOutPart, ""},  // a part of the new content reached the file
      {Use::WriteAndClose, line + "\r\n" + line + "\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.use));
    testing::ScopedTempDir dir;
    std::string name = "C:";
    for (const auto& part : (dir.path() / "door.sys").relative_path()) name += "\\" + dos_form(part.string());
    dir.write("door.sys", old_content);
    const pid_t child = fork();
    if (child == 0) {
      install_signal_handlers();
      PosixDos dos;
      TextFiles files(dos);
      if (c.use == Use::Read) {
        files.open_for_reading(ByteString(name), 1);
      } else {
        files.open_for_writing(ByteString(name), 1);
        // Two lines: the first buffer is written out before the second fits.
        for (int i = 0; c.use != Use::OpenForWriting && i < 2; ++i) files.write_line(1, ByteString(line));
        if (c.use == Use::WriteAndClose) files.close_channel(1);
      }
      ::raise(SIGTERM);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(dir.read("door.sys"), c.left);
  }
}

}  // namespace
}  // namespace doorweft
