#include "platform/files/posix_dos.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/call_faults.h"
#include "support/child_process.h"
#include "support/dos_path.h"
#include "support/handshake.h"
#include "support/lock_holder.h"
#include "support/planted_link.h"
#include "support/raised.h"
#include "support/read_to_end.h"
#include "support/scoped_temp_dir.h"
#include "support/timeouts.h"
#include "files/file_name.h"
#include "platform/files/file_locks.h"
#include "platform/process/held_output.h"
#include "files/text_file.h"

namespace doorweft {
namespace {

using testing::dos_name;
using testing::in_child;
using testing::LockHolder;
using testing::raised;
using testing::read_lock;
using testing::write_lock;
using testing::ScopedTempDir;
namespace fs = std::filesystem;

std::string first_line(PosixDos& dos, const std::string& name) {
  TextFiles files(dos);
  files.open_for_reading(ByteString(name), 1);
  return std::string(files.read_line(1).view());
}

class PosixDosTest : public ::testing::Test {
 protected:
  std::string dos(std::string_view relative) const { return dos_name(dir_.path() / relative); }
  ScopedTempDir dir_;
  ProcessState state_{testing::kTimeouts.output};
  PosixDos dos_{state_, testing::kTimeouts};
};

TEST_F(PosixDosTest, ResolvesNamesWithoutRegardToCase) {
  dir_.write("Bbs/Node1/DorInfo1.Def", "caller\r\n");
  dir_.write("Bbs/longfilename", "long\r\n");
  dir_.write("Bbs/a.txt", "lower\r\n");
  dir_.write("Bbs/A.TXT", "exact\r\n");
  dir_.write("Bbs/b.txt", "lower\r\n");
  dir_.write("Bbs/B.txt", "mixed\r\n");
  dir_.write("Bbs/c.TXT", "second\r\n");
  dir_.write("Bbs/C.txt", "first\r\n");
  const struct {
    std::string name;
    std::string line;
  } cases[] = {
      {dos("") + "\\BBS\\NODE1\\DORINFO1.DEF", "caller"},
      {dos("") + "/bbs/node1/dorinfo1.def", "caller"},
      {dos("") + "\\BBS\\LONGFILE.NAME", "long"},
      {dos("") + "\\BBS\\A.TXT", "exact"},  // an exact spelling wins
      {dos("") + "\\BBS\\B.TXT", "lower"},  // then the lower-case spelling
      {dos("") + "\\BBS\\C.TXT", "first"},  // else the first in byte order
      {"C:\\\\" + dos("").substr(3) + "\\\\BBS\\A.TXT", "exact"},  // doubled separators
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(first_line(dos_, c.name), c.line);
  }
}

// A file made gets its last component's DOS form, each letter in the case
// written; an existing one, found under any spelling, keeps its name.
TEST_F(PosixDosTest, CreatesInTheCaseWrittenAndKeepsAnExistingName) {
  const struct {
    const char* written;
    const char* made;  // null for none: the existing Old.Sys is written
  } cases[] = {
      {"DOOR.SYS", "DOOR.SYS"},
      {"door.sys", "door.sys"},
      {"Door.Sys", "Door.Sys"},
      {"DOORFILES", "DOORFILE.S"},
      {"DoorFiles", "DoorFile.s"},
      {"OLD.SYS", nullptr},
      {"old.sys", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    ScopedTempDir node;
    if (c.made == nullptr) node.write("Old.Sys", "old\r\n");
    ProcessState dos_state(testing::kTimeouts.output);
    PosixDos dos(dos_state, testing::kTimeouts);  // with no listing of the directory kept from another case
    TextFiles files(dos);
    files.open_for_writing(ByteString(dos_name(node.path()) + "\\" + c.written), 2);
    files.write_line(2, "new");
    files.close_all_channels();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(node.path())) names.push_back(entry.path().filename());
    ASSERT_EQ(names, std::vector<std::string>{c.made != nullptr ? c.made : "Old.Sys"});
    EXPECT_EQ(node.read(names.front()), "new\r\n");
  }
}

// A file or a device never takes a standard descriptor that was closed at start: what
// the console writes there must not land in it.
TEST_F(PosixDosTest, FilesTakeNoFreeStandardDescriptor) {
  // Names one directory apart: the walk ends holding descriptor 0 for one of
  // them and leaves 0 free for the file of the other.
  const std::string name = dos("door.sys");
  const std::string deeper = dos("node/door.sys");
  fs::create_directory(dir_.path() / "node");
  EXPECT_EQ(in_child([&] {
              ::close(STDIN_FILENO);
              ::close(STDOUT_FILENO);
              ::close(STDERR_FILENO);
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              TextFiles files(dos);
              files.open_for_writing(ByteString(name), 2);
              files.write_line(2, "door");
              files.open_for_writing(ByteString(deeper), 3);
              files.write_line(3, "deeper");
              // A device opened by its path as well.
              PosixDevicePaths paths;
              paths.printer = {"/dev/null", "/dev/null", "/dev/null"};
              ProcessState devices_state(testing::kTimeouts.output);
              PosixDos devices(devices_state, testing::kTimeouts, paths);
              TextFiles printer(devices);
              printer.open_for_writing("LPT1:", 1);
              printer.write_line(1, "printed");
              for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                if (::write(standard, "stray", 5) >= 0) return 1;
              }
              files.close_all_channels();
              printer.close_all_channels();
              // Nor is one left held by the walks of the names.
              for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
                if (fcntl(standard, F_GETFD) != -1) return 3;
              }
              return 0;
            }),
            0);
  EXPECT_EQ(dir_.read("DOOR.SYS"), "door\r\n");
  EXPECT_EQ(dir_.read("node/DOOR.SYS"), "deeper\r\n");
}

// A write the file takes a byte of at a time still counts each byte.
TEST_F(PosixDosTest, WriteOfOneByteCounts) {
  const auto created = dos_.create(dos("one.sys"));
  ASSERT_FALSE(created.failed());
  const unsigned char byte = 'x';
  EXPECT_EQ(dos_.write(created.value, std::span<const unsigned char>(&byte, 1)).value, 1u);
  EXPECT_FALSE(dos_.close(created.value).failed());
  EXPECT_EQ(dir_.read("ONE.SYS"), "x");
}

// A write that fails is the failure it is, not a full medium: /proc/self/mem
// gives EIO at address 0, as a failing disk would.
TEST_F(PosixDosTest, FailingWriteIsAWriteFault) {
  const auto opened = dos_.open("C:\\PROC\\SELF\\MEM", DosAccess::WriteOnly);
  ASSERT_FALSE(opened.failed()) << opened.error;
  const unsigned char byte = 'x';
  EXPECT_EQ(dos_.write(opened.value, std::span<const unsigned char>(&byte, 1)).error,
            dos_error::kCriticalErrorFailed);
  EXPECT_EQ(dos_.extended_error(), 19 + critical_error::kWriteFault);
  dos_.abandon(opened.value);
}

// Every name walked closes the descriptors of its walk, and so does
// every open refused or abandoned.
TEST_F(PosixDosTest, NamesWalkedCloseTheirDescriptors) {
  dir_.write("a/b/c/file", "x\r\n");
  const std::string name = dos("a/b/c/file");
  const std::string directory = dos("a/b/c");
  EXPECT_EQ(in_child([&] {
              const rlimit few{64, 64};
              if (setrlimit(RLIMIT_NOFILE, &few) != 0) return testing::child_call_failed("setrlimit");
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              for (int i = 0; i < 200; ++i) {
                const auto opened = dos.open(name, DosAccess::ReadOnly);
                if (opened.failed()) return 1;
                if (dos.close(opened.value).failed()) return 2;
                if (dos.open(directory, DosAccess::ReadOnly).error != dos_error::kAccessDenied) return 3;
                const auto abandoned = dos.open(name, DosAccess::ReadOnly);
                if (abandoned.failed()) return 4;
                dos.abandon(abandoned.value);
              }
              return 0;
            }),
            0);
}

// A run killed before its first write-out must not leave the previous caller.
TEST_F(PosixDosTest, AnExistingFileIsCutAtTheOpen) {
  dir_.write("door.sys", std::string(2000, 'o'));
  dir_.write("empty.sys", "old\r\n");
  TextFiles files(dos_);
  files.open_for_writing(ByteString(dos("door.sys")), 2);
  EXPECT_EQ(dir_.read("door.sys"), "");
  files.open_for_writing(ByteString(dos("empty.sys")), 3);
  files.write_line(2, ByteString(std::string(298, 'n')));
  EXPECT_EQ(dir_.read("door.sys"), "");
  files.close_all_channels();
  EXPECT_EQ(dir_.read("door.sys"), std::string(298, 'n') + "\r\n");
  EXPECT_EQ(dir_.read("empty.sys"), "");
}

TEST_F(PosixDosTest, HostErrorsGiveDosErrors) {
  dir_.write("file", "x");
  dir_.write("sub/locked", "x");
  // A target that ends in a slash names a directory, as it does for the kernel.
  fs::create_symlink("file/", dir_.path() / "slashed");
  const struct {
    std::string name;
    DosAccess access;
    int error;
  } cases[] = {
      {dos("missing"), DosAccess::ReadOnly, dos_error::kFileNotFound},
      {dos("nodir") + "\\x", DosAccess::ReadOnly, dos_error::kPathNotFound},
      {dos("file") + "\\x", DosAccess::WriteOnly, dos_error::kPathNotFound},
      {dos("sub"), DosAccess::ReadOnly, dos_error::kAccessDenied},
      {dos("sub"), DosAccess::WriteOnly, dos_error::kAccessDenied},
      {dos("sub") + "\\", DosAccess::ReadOnly, dos_error::kAccessDenied},
      {"D:\\x", DosAccess::ReadOnly, dos_error::kPathNotFound},
      {"C:\\", DosAccess::ReadOnly, dos_error::kAccessDenied},  // the root is a directory too
      {dos("slashed"), DosAccess::ReadOnly, dos_error::kPathNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dos_.open(c.name, c.access).error, c.error);
    EXPECT_EQ(dos_.extended_error(), c.error);
  }
}

// What the channels do before a wait: the screen's held output goes out.
class ReleaseBeforeWaiting : public WaitHandler {
 public:
  explicit ReleaseBeforeWaiting(HeldOutput& held) : held_(held) {}
  void before_waiting() override { held_.release(testing::kTimeouts.output); }

 private:
  HeldOutput& held_;
};

// Another program's lock at the open, of every kind, is waited for as long as
// the run is told, with the wait handler told first: one let go
// meanwhile lets the open go on, one kept gives its violation, and one that
// does not keep this access out is not waited for.
TEST_F(PosixDosTest, LocksOfOtherProgramsAreWaitedForAtTheOpen) {
  const fs::path file = dir_.write("locked", "x");
  const std::string name = dos("locked");
  constexpr auto wait = std::chrono::milliseconds(300);
  const struct {
    const char* name;
    std::function<bool(int)> take;  // on a descriptor open for reading and writing
    bool keeps_readers_out;
    int violation;
  } cases[] = {
      {"fcntl write lock", [](int fd) { return write_lock(fd, F_SETLK); }, true, dos_error::kLockViolation},
      {"fcntl read lock", [](int fd) { return read_lock(fd, F_SETLK); }, false, dos_error::kLockViolation},
      {"range lock", [](int fd) { return write_lock(fd, F_SETLK, 1, 1); }, true, dos_error::kLockViolation},
      {"description lock", [](int fd) { return write_lock(fd, F_OFD_SETLK); }, true, dos_error::kLockViolation},
      {"shared flock", [](int fd) { return flock(fd, LOCK_SH) == 0; }, false, dos_error::kSharingViolation},
      {"exclusive flock", [](int fd) { return flock(fd, LOCK_EX) == 0; }, true, dos_error::kSharingViolation},
  };
  for (const auto& c : cases) {
    for (const DosAccess access : {DosAccess::ReadOnly, DosAccess::WriteOnly}) {
      SCOPED_TRACE(std::string(c.name) + (access == DosAccess::WriteOnly ? ", writing" : ", reading"));
      const bool kept_out = access == DosAccess::WriteOnly || c.keeps_readers_out;
      {
        const LockHolder holder([&] { return c.take(::open(file.c_str(), O_RDWR)); });
        ASSERT_TRUE(holder.holding());
        ProcessState dos_state(testing::kTimeouts.output);
        PosixDos dos(dos_state, testing::with_lock_timeout(wait));
        const auto start = std::chrono::steady_clock::now();
        const auto opened = dos.open(name, access);
        const auto waited = std::chrono::steady_clock::now() - start;
        if (!kept_out) {
          EXPECT_FALSE(opened.failed());
          EXPECT_LT(waited, wait);
          continue;
        }
        EXPECT_EQ(opened.error, dos_error::kAccessDenied);
        EXPECT_EQ(dos.extended_error(), c.violation);
        EXPECT_GE(waited, wait);
        EXPECT_LT(waited, std::chrono::seconds(3));
      }
      // The screen's output tells that the run waits; then the lock goes.
      std::optional<LockHolder> holder(std::in_place, [&] { return c.take(::open(file.c_str(), O_RDWR)); });
      ASSERT_TRUE(holder->holding());
      int screen[2];
      ASSERT_EQ(pipe2(screen, O_CLOEXEC), 0);
      testing::ChildProcess waiter([&] {
        dup2(screen[1], STDOUT_FILENO);
        HeldOutput title;
        title.hold("title\r\n", testing::kTimeouts.output);
        ReleaseBeforeWaiting release(title);
        ProcessState state(testing::kTimeouts.output);
        PosixDos dos(state, testing::with_lock_timeout(std::chrono::seconds(20)));
        dos.set_wait_handler(&release);
        return dos.open(name, access).failed() ? 1 : 0;
      });
      ::close(screen[1]);
      EXPECT_EQ(testing::read_to_end(screen[0], 10000, 7), "title\r\n") << "nothing shown before the wait";
      holder.reset();
      EXPECT_EQ(testing::exit_code_of(waiter.wait(std::chrono::seconds(10))), 0);
      ::close(screen[0]);
    }
  }
}

// A run of ours that holds the check is waited for as long as the run is
// told, and no longer, asleep: a wait that polls hard costs a board's nodes
// their processors, and shows as thousands of context switches a second.
TEST_F(PosixDosTest, StuckRunOfOursIsWaitedForTheWaitGiven) {
  const fs::path file = dir_.write("door.sys", "whole\r\n");
  const LockHolder holder([&] { return write_lock(::open(file.c_str(), O_WRONLY), F_OFD_SETLK, kOwnLocksStart, 1); });
  ASSERT_TRUE(holder.holding());
  ProcessState dos_state(testing::kTimeouts.output);
  PosixDos dos(dos_state, testing::with_lock_timeout(std::chrono::milliseconds(1000)));
  TextFiles files(dos);
  const auto switches = [] {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
  };
  const long switches_before = switches();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(raised([&] { files.open_for_writing(ByteString(dos_name(file)), 2); }), ErrorCode::PermissionDenied);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(1000));
  EXPECT_LT(waited, std::chrono::seconds(4));
  // Pauses that grow to 50 ms take about 25 in the second.
  EXPECT_LT(switches() - switches_before, 60);
}

// Lock and truncate calls that fail: one cut short by a signal is made
// again, one that says the file system has no such locks lets the open go on
// without them, and any other failure refuses the file, never taken for one
// without locks. The holder shows which: a run of ours at the check lock
// byte, or another program's fcntl() or flock() lock.
TEST_F(PosixDosTest, FailedLockCallsAreMadeAgainOrRefuseTheFile) {
  using testing::CallFault;
  using testing::FaultyCall;
  enum class Holder { None, RunOfOurs, Fcntl, Flock };
  const struct {
    const char* name;
    CallFault fault;
    Holder holder;
    DosAccess access;
    int violation;  // 0: opened
  } cases[] = {
      {"own lock cut short", {FaultyCall::Fcntl, F_OFD_SETLK, EINTR, 1}, Holder::RunOfOurs, DosAccess::ReadOnly,
       dos_error::kSharingViolation},
      {"own lock cut short, writing", {FaultyCall::Fcntl, F_OFD_SETLK, EINTR, 1}, Holder::RunOfOurs,
       DosAccess::WriteOnly, dos_error::kSharingViolation},
      {"own lock, I/O error", {FaultyCall::Fcntl, F_OFD_SETLK, EIO}, Holder::None, DosAccess::ReadOnly,
       dos_error::kLockViolation},
      {"own lock, deadlock", {FaultyCall::Fcntl, F_OFD_SETLK, EDEADLK}, Holder::None, DosAccess::WriteOnly,
       dos_error::kLockViolation},
      {"own lock, bad descriptor", {FaultyCall::Fcntl, F_OFD_SETLK, EBADF}, Holder::None, DosAccess::WriteOnly,
       dos_error::kLockViolation},
      {"own lock, no locks", {FaultyCall::Fcntl, F_OFD_SETLK, ENOLCK}, Holder::None, DosAccess::ReadOnly, 0},
      {"own lock, not supported", {FaultyCall::Fcntl, F_OFD_SETLK, EOPNOTSUPP}, Holder::None, DosAccess::WriteOnly,
       0},
      {"own lock, no description locks", {FaultyCall::Fcntl, F_OFD_SETLK, EINVAL}, Holder::None,
       DosAccess::WriteOnly, 0},
      {"holder of our byte, I/O error", {FaultyCall::Fcntl, F_OFD_GETLK, EIO}, Holder::RunOfOurs,
       DosAccess::WriteOnly, dos_error::kLockViolation},
      {"others' locks cut short", {FaultyCall::Fcntl, F_GETLK, EINTR, 1}, Holder::Fcntl, DosAccess::WriteOnly,
       dos_error::kLockViolation},
      {"others' locks, I/O error", {FaultyCall::Fcntl, F_GETLK, EIO}, Holder::None, DosAccess::ReadOnly,
       dos_error::kLockViolation},
      {"others' locks, no locks", {FaultyCall::Fcntl, F_GETLK, ENOLCK}, Holder::None, DosAccess::WriteOnly, 0},
      {"flock cut short", {FaultyCall::Flock, 0, EINTR, 1}, Holder::Flock, DosAccess::ReadOnly,
       dos_error::kSharingViolation},
      {"flock, bad descriptor", {FaultyCall::Flock, 0, EBADF}, Holder::None, DosAccess::WriteOnly,
       dos_error::kLockViolation},
      {"flock, no locks", {FaultyCall::Flock, 0, ENOLCK}, Holder::None, DosAccess::ReadOnly, 0},
  };
  const fs::path file = dir_.write("door.sys", "the previous caller\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LockHolder holder([&] {
      const int fd = ::open(file.c_str(), O_RDWR);
      switch (c.holder) {
        case Holder::None: return true;
        case Holder::RunOfOurs: return write_lock(fd, F_OFD_SETLK, kOwnLocksStart, 1);
        case Holder::Fcntl: return write_lock(fd, F_SETLK);
        case Holder::Flock: return flock(fd, LOCK_EX) == 0;
      }
      return false;
    });
    ASSERT_TRUE(holder.holding());
    ProcessState opener_state(testing::kTimeouts.output);
    PosixDos opener(opener_state, testing::with_lock_timeout(std::chrono::milliseconds(100)));
    DosResult<DosHandle> opened;
    {
      const testing::InjectedFault fault(c.fault);
      opened = opener.open(dos("door.sys"), c.access);
      EXPECT_GT(fault.failed(), 0) << "the call was never made";
    }
    if (c.violation == 0) {
      EXPECT_FALSE(opened.failed());
    } else {
      EXPECT_EQ(opened.error, dos_error::kAccessDenied);
      EXPECT_EQ(opener.extended_error(), c.violation);
    }
  }
  // Emptying the previous caller is made again too.
  const testing::InjectedFault cut_short({FaultyCall::Ftruncate, 0, EINTR, 1});
  TextFiles files(dos_);
  files.open_for_writing(ByteString(dos("door.sys")), 2);
  files.write_line(2, "the caller");
  files.close_channel(2);
  EXPECT_EQ(cut_short.failed(), 1);
  EXPECT_EQ(dir_.read("door.sys"), "the caller\r\n");
}

// Another run of ours that is stopped while it checks or writes the file:
// this one waits a bounded time, then fails at the open as for another's
// lock, since the file is emptied there under its write lock byte.
TEST_F(PosixDosTest, StuckRunOfOursEndsTheWaitWithALockFailure) {
  const fs::path file = dir_.write("door.sys", "whole\r\n");
  const struct {
    const char* name;
    std::function<bool(int)> hold;  // on a descriptor open for writing
  } cases[] = {
      {"checking", [](int fd) { return write_lock(fd, F_OFD_SETLK, kOwnLocksStart, 1); }},
      // The write lock byte is the byte after, so that runs of every version agree.
      {"writing", [](int fd) { return write_lock(fd, F_OFD_SETLK, kOwnLocksStart + 1, 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LockHolder holder([&] { return c.hold(::open(file.c_str(), O_WRONLY)); });
    ASSERT_TRUE(holder.holding());
    ProcessState dos_state(testing::kTimeouts.output);
    PosixDos dos(dos_state, testing::with_lock_timeout(std::chrono::milliseconds(200)));
    TextFiles files(dos);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(raised([&] { files.open_for_writing(ByteString(dos_name(file)), 2); }),
              ErrorCode::PermissionDenied);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(dir_.read("door.sys"), "whole\r\n");
  }
  // A process's lock on just the byte of our check is another program's,
  // not a run of ours: it is not waited for.
  ProcessState dos_state(testing::kTimeouts.output);
  PosixDos dos(dos_state, testing::with_lock_timeout(std::chrono::seconds(30)));
  TextFiles files(dos);
  const fs::path second = dir_.write("door2.sys", "whole\r\n");
  const LockHolder process_lock([&] {
    return write_lock(::open(second.c_str(), O_RDWR), F_SETLK, kOwnLocksStart, 1);
  });
  ASSERT_TRUE(process_lock.holding());
  const auto start = std::chrono::steady_clock::now();
  files.open_for_writing(ByteString(dos_name(second)), 2);
  files.write_line(2, "newer");
  files.close_channel(2);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(dir_.read("door2.sys"), "newer\r\n");
}

// The check lock byte is let go after the check: once it has written, a
// writer holds its write lock byte alone, so that another run's check is
// not held up by it.
TEST_F(PosixDosTest, WriterHoldsItsWriteLockByteAloneOnceItWrites) {
  const fs::path file = dir_.write("door.sys", "the previous caller\r\n");
  TextFiles files(dos_);
  files.open_for_writing(ByteString(dos_name(file)), 2);
  const int other = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(other, 0);
  const auto holder_of = [other](off_t byte) {
    struct flock asked {};
    asked.l_type = F_WRLCK;
    asked.l_whence = SEEK_SET;
    asked.l_start = byte;
    asked.l_len = 1;
    EXPECT_EQ(fcntl(other, F_OFD_GETLK, &asked), 0);
    return asked;
  };
  EXPECT_EQ(holder_of(kOwnLocksStart).l_type, F_UNLCK);
  const struct flock write = holder_of(kOwnLocksStart + 1);
  EXPECT_EQ(write.l_type, F_WRLCK);
  EXPECT_EQ(write.l_start, kOwnLocksStart + 1);
  EXPECT_EQ(write.l_len, 1);
  EXPECT_EQ(write.l_pid, -1);
  ::close(other);
  files.close_channel(2);
}

// A run of ours that reads a file holds it until it closes it: another run
// waits to write it, and does not meanwhile change what the first one reads.
// Runs that read it together do not wait for each other, and a file being
// written is not read before the writer closes it.
TEST_F(PosixDosTest, FileReadByARunOfOursIsNotWrittenUntilItsClose) {
  const fs::path file = dir_.write("shared.def", "the caller\r\n");
  TextFiles reader(dos_);
  reader.open_for_reading(ByteString(dos_name(file)), 1);
  ProcessState other_state(testing::kTimeouts.output);
  PosixDos other(other_state, testing::with_lock_timeout(std::chrono::milliseconds(200)));
  TextFiles second_reader(other);
  second_reader.open_for_reading(ByteString(dos_name(file)), 1);
  second_reader.close_channel(1);
  TextFiles writer(other);
  EXPECT_EQ(raised([&] { writer.open_for_writing(ByteString(dos_name(file)), 2); }), ErrorCode::PermissionDenied);
  EXPECT_EQ(reader.read_line(1).str(), "the caller");
  reader.close_channel(1);
  writer.open_for_writing(ByteString(dos_name(file)), 2);
  writer.write_line(2, "another");
  ProcessState late_state(testing::kTimeouts.output);
  PosixDos late(late_state, testing::with_lock_timeout(std::chrono::milliseconds(200)));
  TextFiles late_reader(late);
  EXPECT_EQ(raised([&] { late_reader.open_for_reading(ByteString(dos_name(file)), 1); }),
            ErrorCode::PermissionDenied);
  writer.close_channel(2);
  EXPECT_EQ(dir_.read("shared.def"), "another\r\n");
  late_reader.open_for_reading(ByteString(dos_name(file)), 1);
  EXPECT_EQ(late_reader.read_line(1).str(), "another");
}

// Another program that locks the file after our open: its lock is found
// again before the write, and the new content is not written under it. One on
// the whole file cannot even be had while the file is open for writing here.
TEST_F(PosixDosTest, LockOfAnotherProgramAfterTheOpenStopsTheWrite) {
  const struct {
    const char* name;
    off_t length;
    bool taken;
  } cases[] = {
      {"every byte of content", kOwnLocksStart, true},
      {"the whole file", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = dir_.write("door.sys", "the previous caller\r\n");
    TextFiles files(dos_);
    files.open_for_writing(ByteString(dos_name(file)), 2);
    const LockHolder other([&] { return write_lock(::open(file.c_str(), O_RDWR), F_SETLK, 0, c.length); });
    EXPECT_EQ(other.holding(), c.taken);
    files.write_line(2, "new");
    if (other.holding()) {
      EXPECT_EQ(raised([&] { files.close_channel(2); }), ErrorCode::PermissionDenied);
      EXPECT_EQ(dir_.read("door.sys"), "");
    } else {
      files.close_channel(2);
      EXPECT_EQ(dir_.read("door.sys"), "new\r\n");
    }
    EXPECT_FALSE(files.is_open(2));
  }
}

TEST_F(PosixDosTest, RefusedPermissionAndNoFreeHandle) {
  const fs::path file = dir_.write("private", "x");
  fs::permissions(file, fs::perms::none);
  // Searchable by others, so that only the file itself refuses.
  fs::permissions(dir_.path(), fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
  const std::string name = dos("private");
  EXPECT_EQ(in_child([&] {
              // Root ignores permission bits.
              if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return testing::child_call_failed("setuid");
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              TextFiles files(dos);
              if (dos.open(name, DosAccess::ReadOnly).error != dos_error::kAccessDenied) return 1;
              if (raised([&] { files.open_for_writing(ByteString(name), 2); }) !=
                  ErrorCode::PathFileAccessError) {
                return 2;
              }
              return 0;
            }),
            0);
  EXPECT_EQ(in_child([&] {
              fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              TextFiles files(dos);
              files.install_critical_error_handler();
              // The same calls once with descriptors to spare, so that the
              // sanitizers have checked them before none are left.
              files.open_for_reading(ByteString(name), 1);
              files.open_for_writing(ByteString(name + "2"), 2);
              files.close_all_channels();
              if (raised([&] { files.read_line(1); }) != ErrorCode::BadFileNameOrNumber) {
                return testing::child_failure("a channel closed by close_all_channels could still be read");
              }
              const rlimit few{64, 64};
              if (setrlimit(RLIMIT_NOFILE, &few) != 0) return testing::child_call_failed("setrlimit");
              while (::open("/dev/null", O_RDONLY) >= 0) {
              }
              if (dos.open(name, DosAccess::ReadOnly).error != dos_error::kNoFreeHandle) return 1;
              if (raised([&] { files.open_for_reading(ByteString(name), 1); }) != ErrorCode::FileNotFound) {
                return 2;
              }
              if (raised([&] { files.open_for_writing(ByteString(name), 1); }) != ErrorCode::TooManyFiles) {
                return 3;
              }
              // The devices that copy a standard descriptor run out the same way.
              if (raised([&] { files.open_for_writing("CONS:", 1); }) != ErrorCode::TooManyFiles) return 4;
              if (raised([&] { files.open_for_reading("KYBD:", 1); }) != ErrorCode::FileNotFound) return 5;
              return 0;
            }),
            0);
}

TEST_F(PosixDosTest, DirectoryThatMayNotBeSearchedRefusesAccess) {
  dir_.write("closed/file", "x\r\n");
  dir_.write("closed/sub/file", "x\r\n");
  fs::permissions(dir_.path() / "closed", fs::perms::none);
  fs::permissions(dir_.path(), fs::perms::others_exec, fs::perm_options::add);
  const struct {
    std::string name;
    bool writing;
  } cases[] = {
      {dos("closed") + "\\FILE", false},
      {dos("closed") + "\\SUB\\FILE", false},
      {dos("closed") + "\\MISSING", false},
      {dos("closed") + "\\FILE", true},
      {dos("closed") + "\\NEW", true},
      {dos("closed") + "\\SUB\\NEW", true},
  };
  EXPECT_EQ(in_child([&] {
              if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return testing::child_call_failed("setuid");
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              TextFiles files(dos);
              int row = 0;
              for (const auto& c : cases) {
                ++row;
                const ErrorCode code = raised([&] {
                  if (c.writing) {
                    files.open_for_writing(ByteString(c.name), 2);
                  } else {
                    files.open_for_reading(ByteString(c.name), 1);
                  }
                });
                if (code != ErrorCode::PathFileAccessError) return row;
              }
              return 0;
            }),
            0);
  fs::permissions(dir_.path() / "closed", fs::perms::owner_all);  // so that it can be removed
}

// The file-size limit is a full medium: the file gets none of its bytes,
// and its channel is freed.
TEST_F(PosixDosTest, FullMediumLeavesTheFileEmptyAndFreesTheChannel) {
  const std::string name = dos("door.sys");
  dir_.write("door.sys", "the previous caller\r\n");
  EXPECT_EQ(in_child([&] {
              signal(SIGXFSZ, SIG_IGN);
              const rlimit limit{1000, 1000};
              if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return testing::child_call_failed("setrlimit");
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              TextFiles files(dos);
              files.open_for_writing(ByteString(name), 2);
              for (int i = 0; i < 100; ++i) files.write_line(2, ByteString(std::string(98, 'f')));
              if (raised([&] { files.close_channel(2); }) != ErrorCode::DiskFull) return 1;
              if (files.is_open(2)) return 2;
              files.close_channel(2);
              return 0;
            }),
            0);
  EXPECT_EQ(dir_.read("door.sys"), "");
}

// Emptying by name happens at once or not at all: never to a file another
// run of ours reads or writes, never to anything but a regular file, and
// never by creating one. Another program's lock does not keep the previous
// caller in it.
TEST_F(PosixDosTest, EmptyExistingNeverWaitsNorCreates) {
  const std::string old = "the previous caller\r\n";
  const fs::path file = dir_.path() / "door.sys";
  struct Case {
    const char* name;
    std::string dos_name;
    std::function<bool(int)> hold;  // by another process, on a descriptor open for both
    int error;
  };
  const std::vector<Case> cases = {
      {"a file", dos("DOOR.SYS"), {}, 0},
      {"missing", dos("GONE.SYS"), {}, dos_error::kFileNotFound},
      {"a directory", dos("sub"), {}, dos_error::kAccessDenied},
      {"a FIFO", dos("fifo"), {}, dos_error::kAccessDenied},
      {"a record lock of another program", dos("DOOR.SYS"), [](int fd) { return write_lock(fd, F_SETLK); }, 0},
      {"a flock() of another program", dos("DOOR.SYS"), [](int fd) { return flock(fd, LOCK_EX) == 0; }, 0},
      {"a run of ours checking it before its write", dos("DOOR.SYS"),
       [](int fd) { return write_lock(fd, F_OFD_SETLK, kOwnLocksStart, 1); }, 0},
      {"a run of ours writing it", dos("DOOR.SYS"),
       [](int fd) { return write_lock(fd, F_OFD_SETLK, kOwnLocksStart + 1, 1); }, dos_error::kAccessDenied},
      {"a run of ours reading it", dos("DOOR.SYS"),
       [](int fd) {
         struct flock both {};
         both.l_type = F_RDLCK;
         both.l_start = kOwnLocksStart;
         both.l_len = 2;
         return fcntl(fd, F_OFD_SETLK, &both) == 0;
       },
       dos_error::kAccessDenied},
  };
  dir_.write("sub/keep", "");
  ASSERT_EQ(mkfifo((dir_.path() / "fifo").c_str(), 0600), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.write("door.sys", old);
    std::optional<LockHolder> holder;
    if (c.hold) {
      holder.emplace([&] { return c.hold(::open(file.c_str(), O_RDWR)); });
      ASSERT_TRUE(holder->holding());
    }
    // Its wait for locks is far longer than the test allows.
    ProcessState dos_state(testing::kTimeouts.output);
    PosixDos dos(dos_state, testing::with_lock_timeout(std::chrono::seconds(30)));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(dos.empty_existing(c.dos_name).error, c.error);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(dir_.read("door.sys"), c.error == 0 ? "" : old);
    EXPECT_FALSE(fs::exists(dir_.path() / "gone.sys"));
  }
  // Another user's file where others may write is refused, as every open
  // of it is.
  if (geteuid() != 0) return;
  const fs::path shared = dir_.path() / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(dir_.path(), fs::perms::others_exec, fs::perm_options::add);
  testing::plant_file(shared / "door.sys", old);
  EXPECT_EQ(dos_.empty_existing(dos("shared") + "\\DOOR.SYS").error, dos_error::kAccessDenied);
  EXPECT_EQ(dir_.read("shared/door.sys"), old);
}

// As many links as the kernel follows in one name, and not one more; a
// target may be a single character.
TEST_F(PosixDosTest, LinksAreFollowedUpToTheKernelsLimit) {
  dir_.write("f", "end\r\n");
  fs::create_symlink("f", dir_.path() / "l0");
  for (int i = 1; i <= 40; ++i) {
    const std::string link = std::string("l").append(std::to_string(i));
    const std::string target = std::string("l").append(std::to_string(i - 1));
    fs::create_symlink(target, dir_.path() / link);
  }
  EXPECT_EQ(first_line(dos_, dos("l39")), "end");
  EXPECT_EQ(dos_.open(dos("l40"), DosAccess::ReadOnly).error, dos_error::kPathNotFound);
}

// A read-only medium is a write-protected disk: a critical error, whose
// extended error is its number plus 19.
TEST_F(PosixDosTest, ReadOnlyMediumIsWriteProtected) {
  constexpr int kCannotMount = testing::kChildFailed + 1;
  const fs::path medium = dir_.path() / "medium";
  fs::create_directory(medium);
  const std::string name = dos("medium") + "\\DOOR.SYS";
  const int code = in_child([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("doorweft-test", medium.c_str(), "tmpfs", MS_RDONLY, nullptr) != 0) {
      return kCannotMount;
    }
    ProcessState dos_state(testing::kTimeouts.output);
    PosixDos dos(dos_state, testing::kTimeouts);
    TextFiles files(dos);
    files.install_critical_error_handler();
    if (raised([&] { files.open_for_writing(ByteString(name), 2); }) != ErrorCode::PermissionDenied) return 1;
    if (dos.extended_error() != 19) return 2;
    if (files.is_open(2)) return 3;
    return 0;
  });
  if (code == kCannotMount) GTEST_SKIP() << "mounting a read-only medium needs root";
  EXPECT_EQ(code, 0);
}

// A shell hands a file over as /dev/fd/N, a link of /proc that leads to a
// pipe rather than to a name: it is opened through the link.
TEST_F(PosixDosTest, PipeHandedOverByItsDescriptorNameIsRead) {
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  const std::string text = "caller\r\n";
  ASSERT_EQ(::write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(ends[1]);
  TextFiles files(dos_);
  files.open_for_reading(ByteString("C:\\PROC\\SELF\\FD\\" + std::to_string(ends[0])), 1);
  EXPECT_EQ(std::string(files.read_line(1).view()), "caller");
  files.close_all_channels();
  ::close(ends[0]);
}

// A writer that stalls: each read waits at most the timeout given, counted
// from the last byte that came, so a slow trickle is read whole and a stall
// ends in a device timeout. The same for a pipe opened by its name and for one
// shared with others, as a keyboard on standard input is.
TEST_F(PosixDosTest, StalledWriterEndsInDeviceTimeout) {
  constexpr auto timeout = std::chrono::milliseconds(500);
  const fs::path fifo = dir_.path() / "dorinfo1.def";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* name;
    bool by_name;
  } cases[] = {{"FIFO by its name", true}, {"keyboard on a shared pipe", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(in_child([&] {
                int writer = -1;
                PosixDevicePaths paths;
                if (c.by_name) {
                  writer = ::open(fifo.c_str(), O_RDWR);
                } else {
                  int ends[2];
                  if (pipe(ends) != 0) return testing::child_call_failed("pipe");
                  writer = ends[1];
                  paths.keyboard = (dir_.path() / "no such terminal").string();
                  paths.keyboard_fallback_fd = ends[0];
                }
                // A byte every 50 ms, longer in all than the timeout but each
                // well inside it however busy the machine, then nothing more
                // while the end stays open. A thread, so that a kill after a
                // hang leaves nothing.
                std::thread trickle([writer] {
                  for (const char byte : std::string("a slower line\r\n")) {
                    if (::write(writer, &byte, 1) != 1) return;
                    usleep(50'000);
                  }
                });
                struct Join {
                  std::thread& thread;
                  ~Join() { thread.join(); }
                } join{trickle};
                ProcessState dos_state(testing::kTimeouts.output);
                PosixDos dos(dos_state, testing::with_input_timeout(timeout), paths);
                TextFiles files(dos);
                files.install_critical_error_handler();
                files.open_for_reading(ByteString(c.by_name ? dos_name(fifo) : "KYBD:"), 1);
                if (files.read_line(1).view() != "a slower line") return 1;
                const auto stalled = std::chrono::steady_clock::now();
                if (raised([&] { files.read_line(1); }) != ErrorCode::DeviceTimeout) return 2;
                const auto waited = std::chrono::steady_clock::now() - stalled;
                return waited >= timeout && waited < std::chrono::seconds(3) ? 0 : 3;
              }),
              0);
  }
}

// A FIFO that no writer has opened yet reads as ended at once: its first
// read waits for a writer as for a stalled one. A writer that comes is read;
// one that comes and goes without a byte is the end of the file.
TEST_F(PosixDosTest, FifoWithoutAWriterYetIsWaitedFor) {
  constexpr auto timeout = std::chrono::milliseconds(500);
  const fs::path fifo = dir_.path() / "dorinfo1.def";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  enum class Writer { Never, Writes, ComesAndGoes };
  const struct {
    const char* name;
    Writer writer;
    std::optional<ErrorCode> raised;  // none: the line is read
  } cases[] = {
      {"no writer", Writer::Never, ErrorCode::DeviceTimeout},
      {"a writer comes", Writer::Writes, std::nullopt},
      {"a writer comes and goes", Writer::ComesAndGoes, ErrorCode::InputPastEndOfFile},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(in_child([&] {
                const pid_t reader = getpid();
                // Comes once the reader sleeps in its wait; a thread, so that
                // a kill after a hang leaves nothing.
                std::thread writer([&] {
                  if (c.writer == Writer::Never || !testing::eventually([&] { return testing::asleep(reader); })) {
                    return;
                  }
                  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (c.writer == Writer::Writes) (void)!::write(fd, "caller\r\n", 8);
                  ::close(fd);
                });
                struct Join {
                  std::thread& thread;
                  ~Join() { thread.join(); }
                } join{writer};
                ProcessState dos_state(testing::kTimeouts.output);
                PosixDos dos(dos_state, testing::with_input_timeout(timeout));
                TextFiles files(dos);
                files.install_critical_error_handler();
                files.open_for_reading(ByteString(dos_name(fifo)), 1);
                if (!c.raised) return files.read_line(1).view() == "caller" ? 0 : 1;
                const auto start = std::chrono::steady_clock::now();
                if (raised([&] { files.read_line(1); }) != c.raised) return 2;
                const auto waited = std::chrono::steady_clock::now() - start;
                if (c.writer == Writer::Never && (waited < timeout || waited > std::chrono::seconds(3))) return 3;
                return 0;
              }),
              0);
  }
}

TEST_F(PosixDosTest, OneFileUnderTwoNamesIsNotOpenedForWriting) {
  dir_.write("bbs/dorinfo1.def", "caller\r\n");
  fs::create_symlink(dir_.path() / "bbs/dorinfo1.def", dir_.path() / "symlink.def");
  fs::create_hard_link(dir_.path() / "bbs/dorinfo1.def", dir_.path() / "hardlink.def");
  TextFiles files(dos_);
  files.open_for_reading(ByteString(dos("bbs") + "\\DORINFO1.DEF"), 1);
  // /dev/stdin and its kind lead through the links of /proc.
  const int held = ::open((dir_.path() / "bbs/dorinfo1.def").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  const std::string by_descriptor = "C:\\PROC\\SELF\\FD\\" + std::to_string(held);
  for (const std::string& name :
       {dos("bbs") + "/DORINFO1.DEF", dos("symlink.def"), dos("hardlink.def"), by_descriptor}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(raised([&] { files.open_for_writing(ByteString(name), 2); }), ErrorCode::FileAlreadyOpen);
  }
  files.close_all_channels();
  ::close(held);
  EXPECT_EQ(dir_.read("bbs/dorinfo1.def"), "caller\r\n");
}

// Standard output has handle 1 from the start, and a file behind it is
// known by what it is; a pipe is no file.
TEST_F(PosixDosTest, StandardOutputIsIdentifiedAsTheFileBehindIt) {
  dir_.write("out.txt", "");
  const std::string name = dos("out.txt");
  const fs::path file = dir_.path() / "out.txt";
  EXPECT_EQ(in_child([&] {
              const int out = ::open(file.c_str(), O_WRONLY);
              if (out < 0 || dup2(out, STDOUT_FILENO) != STDOUT_FILENO) return testing::child_call_failed("open or dup2");
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              const std::optional<FileIdentity> identity = dos.identify(kStandardOutputHandle);
              if (!identity || identity != dos.identify(DosName(name))) return 1;
              return 0;
            }),
            0);
  EXPECT_EQ(in_child([&] {
              int ends[2];
              if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) != STDOUT_FILENO) return testing::child_call_failed("pipe or dup2");
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              return dos.identify(kStandardOutputHandle) ? 1 : 0;
            }),
            0);
}

// Someone who may write a node directory that others may write too can point
// a name there at a file only root may read or write. Such a link is followed
// only when its owner is trusted: us, root, or the directory's owner.
TEST_F(PosixDosTest, LinksPlantedByOthersInWorldWritableDirectoriesAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  using testing::kOtherUser;
  using testing::plant_link;
  const fs::path root = dir_.path();
  const fs::path secret = dir_.write("secret", "root only\r\n");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  dir_.write("elsewhere/file", "elsewhere\r\n");
  const auto folder = [&](const char* name, fs::perms perms, uid_t owner, gid_t group) {
    fs::create_directory(root / name);
    ASSERT_EQ(chown((root / name).c_str(), owner, group), 0);
    fs::permissions(root / name, perms);
  };
  const fs::perms everyone = fs::perms::all;
  folder("shared", everyone | fs::perms::sticky_bit, 0, 0);
  folder("open", everyone, 0, 0);
  folder("theirs", everyone | fs::perms::sticky_bit, kOtherUser, testing::kOtherGroup);
  folder("group", fs::perms::owner_all | fs::perms::group_all | fs::perms::others_exec, 0,
         testing::kOtherGroup);
  folder("private", fs::perms::owner_all, 0, 0);
  fs::permissions(root, fs::perms::others_exec, fs::perm_options::add);

  plant_link(secret, root / "shared/door.sys");
  plant_link(secret, root / "shared/dorinfo1.def");
  plant_link(root / "created.sys", root / "shared/dangling.sys");
  plant_link(secret, root / "open/dorinfo1.def");
  plant_link(root / "elsewhere", root / "shared/sub");
  plant_link("../secret", root / "shared/evil.def");
  plant_link("../shared/evil.def", root / "private/sysop.def", 0, 0);
  plant_link(secret, root / "shared/root.def", 0, 0);
  plant_link(secret, root / "theirs/dorinfo1.def");
  plant_link(secret, root / "theirs/stranger.def", kOtherUser - 1, testing::kOtherGroup);
  plant_link(secret, root / "group/dorinfo1.def");
  plant_link(root / "target.sys", root / "shared/mine.sys", 0, 0);
  plant_link(secret, root / "private/roots.def", 0, 0);
  // A second name of the link itself, which link(2) does not follow.
  fs::create_hard_link(root / "private/roots.def", root / "shared/twice.def");

  const struct {
    const char* name;
    bool writing;
    const char* line;  // what is read, or null for "Path/File access error"
  } cases[] = {
      {"shared/door.sys", true, nullptr},
      {"shared/dorinfo1.def", false, nullptr},
      {"shared/dangling.sys", true, nullptr},
      {"open/dorinfo1.def", false, nullptr},      // not sticky: the same rule
      {"shared/sub/file", false, nullptr},        // a directory on the way
      {"private/sysop.def", false, nullptr},      // a link inside a trusted link
      {"theirs/stranger.def", false, nullptr},
      {"shared/root.def", false, "root only"},
      {"theirs/dorinfo1.def", false, "root only"},  // the directory's owner
      {"group/dorinfo1.def", false, nullptr},       // the group may write there
      {"shared/twice.def", false, nullptr},         // a second name of root's link
      {"shared/mine.sys", true, "new"},             // our own link, even dangling
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextFiles files(dos_);
    const ByteString name(dos(c.name));
    const auto use = [&] {
      if (!c.writing) {
        files.open_for_reading(name, 1);
        EXPECT_EQ(std::string(files.read_line(1).view()), c.line != nullptr ? c.line : "");
        return;
      }
      files.open_for_writing(name, 2);
      files.write_line(2, "new");
      files.close_all_channels();
    };
    if (c.line == nullptr) {
      EXPECT_EQ(raised(use), ErrorCode::PathFileAccessError);
    } else {
      use();
    }
  }
  EXPECT_EQ(dir_.read("secret"), "root only\r\n");
  EXPECT_FALSE(fs::exists(root / "created.sys"));
  EXPECT_EQ(dir_.read("target.sys"), "new\r\n");

  // Root's links are trusted by everyone, not only by root.
  plant_link(root / "elsewhere/file", root / "theirs/roots.def", 0, 0);
  const std::string roots = dos("theirs/roots.def");
  EXPECT_EQ(in_child([&] {
              if (setgid(testing::kOtherGroup - 2) != 0 || setuid(kOtherUser - 2) != 0) return testing::child_call_failed("setuid");
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              return first_line(dos, roots) == "elsewhere" ? 0 : 1;
            }),
            0);
}

// The same rule holds for every kind of entry, on the way and at the end,
// reading and writing: another user's file, folder or FIFO in a directory
// others may write (anyone, its group, or a user an ACL names) is refused,
// and nothing of it is read, written or waited for; so is a file with a
// second name there, whoever owns it. Where anyone may write without the
// sticky bit, nothing is used, not even root's, and nothing is made.
TEST_F(PosixDosTest, EntriesPlantedByOthersInDirectoriesOthersMayWriteAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's entries needs root";
  using testing::kBoardGroup;
  using testing::kBoardUser;
  using testing::kOtherUser;
  const fs::path root = dir_.path();
  const auto folder = [&](const char* name, fs::perms perms, uid_t owner, gid_t group) {
    fs::create_directory(root / name);
    ASSERT_EQ(chown((root / name).c_str(), owner, group), 0);
    fs::permissions(root / name, perms);
  };
  const fs::perms everyone = fs::perms::all;
  const fs::perms rwxr_xr_x = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec;
  folder("shared", everyone | fs::perms::sticky_bit, 0, 0);
  folder("open", everyone, 0, 0);
  folder("theirs", everyone | fs::perms::sticky_bit, kOtherUser, testing::kOtherGroup);
  // A node directory of the board's user that its group may write.
  folder("group", rwxr_xr_x | fs::perms::group_write | fs::perms::set_gid, kBoardUser, kBoardGroup);
  folder("acl", rwxr_xr_x, kBoardUser, kBoardGroup);
  folder("mine", rwxr_xr_x, 0, 0);
  const bool acls = testing::grant_by_acl(root / "acl", kOtherUser);
  fs::permissions(root, fs::perms::others_exec, fs::perm_options::add);
  const std::string planted = "planted\r\n";
  testing::plant_file(root / "shared/door.sys", planted);
  testing::plant_file(root / "shared/dorinfo1.def", planted);
  testing::plant_file(root / "open/door.sys", planted);
  testing::plant_file(root / "theirs/dorinfo1.def", planted);
  testing::plant_fifo(root / "shared/fifo.def");
  testing::plant_directory(root / "shared/NODE7");
  testing::plant_file(root / "shared/NODE7/dorinfo1.def", planted);
  testing::plant_file(root / "group/door.sys", planted);
  testing::plant_directory(root / "group/sub");
  if (acls) testing::plant_file(root / "acl/dorinfo1.def", planted);
  dir_.write("shared/node7/dorinfo1.def", "sysop\r\n");
  dir_.write("shared/root.def", "root\r\n");
  dir_.write("open/root.def", "root\r\n");
  const fs::path boards = dir_.write("group/board.def", "board\r\n");
  ASSERT_EQ(chown(boards.c_str(), kBoardUser, kBoardGroup), 0);
  // Second names, of root's file and of the board's, that only root could
  // make under protected_hardlinks.
  const fs::path secret = dir_.write("secret", "root only\r\n");
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  fs::create_hard_link(secret, root / "shared/linked.sys");
  fs::create_hard_link(secret, root / "mine/linked.def");
  const fs::path elsewhere = dir_.write("board.txt", "the board's\r\n");
  ASSERT_EQ(chown(elsewhere.c_str(), kBoardUser, kBoardGroup), 0);
  fs::create_hard_link(elsewhere, root / "group/linked.def");

  const struct {
    const char* name;
    bool writing;
    const char* line;  // what is read, or null for "Path/File access error"
  } cases[] = {
      {"shared/door.sys", true, nullptr},
      {"shared/dorinfo1.def", false, nullptr},
      {"shared/fifo.def", false, nullptr},
      {"shared/NODE7/dorinfo1.def", false, nullptr},  // a folder on the way
      {"shared/NODE7/", true, nullptr},
      {"shared/node7/dorinfo1.def", false, "sysop"},  // the sysop's own folder
      {"shared/root.def", false, "root"},
      {"shared/linked.sys", true, nullptr},
      {"theirs/dorinfo1.def", false, "planted"},  // the directory's owner
      {"group/door.sys", true, nullptr},
      {"group/sub/", true, nullptr},
      {"group/board.def", false, "board"},
      {"group/linked.def", false, nullptr},
      {"acl/dorinfo1.def", false, nullptr},
      {"mine/linked.def", false, "root only"},  // no one else may write there
      // Not sticky: anyone may rename any entry into place.
      {"open/door.sys", true, nullptr},
      {"open/root.def", false, nullptr},
      {"open/new.sys", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!acls && std::string_view(c.name).starts_with("acl/")) continue;
    // The node directory is named as the user wrote it, case and all.
    const std::string name = dos("") + "\\" + c.name;
    // The code raised, 0 for none, or 1 for another line than the case's.
    const int code = in_child([&] {
      alarm(10);  // a FIFO opened and read would wait for ever
      ProcessState dos_state(testing::kTimeouts.output);
      PosixDos dos(dos_state, testing::kTimeouts);
      TextFiles files(dos);
      try {
        if (!c.writing) {
          files.open_for_reading(ByteString(name), 1);
          return c.line != nullptr && std::string(files.read_line(1).view()) == c.line ? 0 : 1;
        }
        files.open_for_writing(ByteString(name), 2);
        files.write_line(2, "new");
        files.close_all_channels();
      } catch (const Failure& failure) {
        return static_cast<int>(failure.code());
      }
      return 0;
    });
    EXPECT_EQ(code, c.line == nullptr ? static_cast<int>(ErrorCode::PathFileAccessError) : 0);
  }
  EXPECT_EQ(dir_.read("shared/door.sys"), planted);
  EXPECT_EQ(dir_.read("open/door.sys"), planted);
  EXPECT_EQ(dir_.read("group/door.sys"), planted);
  EXPECT_EQ(dir_.read("secret"), "root only\r\n");
  EXPECT_FALSE(fs::exists(root / "open/new.sys"));
}

// A file planted in the place of the checked entry between the look-up and
// the open is refused too: the descriptor opened is checked against the
// entry the walk checked, so the planted file is neither used nor emptied.
TEST_F(PosixDosTest, FileSwappedInAfterTheWalkIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's file needs root";
  const fs::path shared = dir_.path() / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(dir_.path(), fs::perms::others_exec, fs::perm_options::add);
  const fs::path door = dir_.write("shared/door.sys", "ours\r\n");
  const std::string planted = "planted\r\n";
  testing::plant_file(shared / "spare", planted);
  const auto swap = [&] {
    return renameat2(AT_FDCWD, door.c_str(), AT_FDCWD, (shared / "spare").c_str(), RENAME_EXCHANGE) == 0;
  };
  if (!swap() || !swap()) GTEST_SKIP() << "this file system cannot exchange two names";
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    while (!done) swap();
  });
  std::vector<int> other_errors;
  int refused = 0;
  for (int i = 0; i < 2000; ++i) {
    const auto opened = i % 2 == 0 ? dos_.open(dos("shared/door.sys"), DosAccess::WriteOnly)
                                   : dos_.create(dos("shared/door.sys"));
    if (!opened.failed()) {
      dos_.close(opened.value);
    } else if (opened.error == dos_error::kAccessDenied) {
      ++refused;
    } else {
      other_errors.push_back(opened.error);
    }
  }
  done = true;
  swapper.join();
  EXPECT_GT(refused, 0);
  EXPECT_TRUE(other_errors.empty()) << other_errors.size() << " opens failed otherwise, the first with "
                                    << other_errors.front();
  const fs::path planted_now = fs::file_size(door) == planted.size() ? door : shared / "spare";
  EXPECT_EQ(dir_.read(planted_now.lexically_relative(dir_.path()).string()), planted);
}

// A name found missing is created in the directory held since its look-up;
// what another user put there in between is not taken for ours: their file,
// or a second name of root's. In a directory the group may write, so that
// the kernel's protected_regular has no say.
TEST_F(PosixDosTest, EntryPutInPlaceBeforeTheCreationIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's file needs root";
  const fs::path shared = dir_.path() / "shared";
  fs::create_directory(shared);
  ASSERT_EQ(chown(shared.c_str(), 0, testing::kBoardGroup), 0);
  fs::permissions(shared, fs::perms::owner_all | fs::perms::group_all);
  fs::permissions(dir_.path(), fs::perms::others_exec, fs::perm_options::add);
  const fs::path secret = dir_.write("secret", "root only\r\n");
  const struct {
    const char* name;
    std::function<void(const fs::path&)> put;
  } cases[] = {
      {"a file of another user", [](const fs::path& at) { testing::plant_file(at, "planted\r\n"); }},
      {"a second name", [&](const fs::path& at) { fs::create_hard_link(secret, at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(shared / "DOOR.SYS");
    const std::string name = dos("shared/door.sys");
    ASSERT_EQ(dos_.open(name, DosAccess::WriteOnly).error, dos_error::kFileNotFound);
    c.put(shared / "DOOR.SYS");
    const std::string before = dir_.read("shared/DOOR.SYS");
    EXPECT_EQ(dos_.create(name).error, dos_error::kAccessDenied);
    EXPECT_EQ(dir_.read("shared/DOOR.SYS"), before);
  }
  EXPECT_EQ(dir_.read("secret"), "root only\r\n");
}

// A planted link that takes a checked entry's place after the walk is not
// followed: the open fails as for a link the walk saw, and the file the link
// points at is neither read nor emptied.
TEST_F(PosixDosTest, LinkSwappedInAfterTheWalkIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
  const fs::path secret = dir_.write("secret", "root only\r\n");
  const fs::path shared = dir_.path() / "shared";
  fs::create_directory(shared);
  fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
  fs::permissions(dir_.path(), fs::perms::others_exec, fs::perm_options::add);
  const fs::path door = dir_.write("shared/door.sys", "ours\r\n");
  testing::plant_link(secret, shared / "spare");
  const auto swap = [&] {
    return renameat2(AT_FDCWD, door.c_str(), AT_FDCWD, (shared / "spare").c_str(), RENAME_EXCHANGE) == 0;
  };
  if (!swap()) GTEST_SKIP() << "this file system cannot exchange two names";
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    while (!done) swap();
  });
  std::vector<int> other_errors;
  for (int i = 0; i < 2000; ++i) {
    const auto opened = i % 2 == 0 ? dos_.open(dos("shared/door.sys"), DosAccess::ReadOnly)
                                   : dos_.create(dos("shared/door.sys"));
    if (!opened.failed()) {
      dos_.close(opened.value);
    } else if (opened.error != dos_error::kAccessDenied) {
      other_errors.push_back(opened.error);
    }
  }
  done = true;
  swapper.join();
  EXPECT_TRUE(other_errors.empty()) << other_errors.size() << " opens failed otherwise, the first with "
                                    << other_errors.front();
  EXPECT_EQ(dir_.read("secret"), "root only\r\n");
}

// A read that fails is reported, not tried again: /proc/self/mem gives EIO
// at address 0, as a failing disk would.
TEST_F(PosixDosTest, FailingReadIsAReadFault) {
  EXPECT_EQ(in_child([] {
              alarm(20);  // a read tried again for ever would never end
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              TextFiles files(dos);
              files.install_critical_error_handler();
              files.open_for_reading("C:\\PROC\\SELF\\MEM", 1);
              return static_cast<int>(raised([&] { files.read_line(1); }));
            }),
            static_cast<int>(ErrorCode::DeviceIOError));
}

TEST_F(PosixDosTest, EndlessZeroBytesEndAsALongLine) {
  const fs::path sparse = dir_.path() / "sparse.def";
  ASSERT_EQ(::truncate(dir_.write("sparse.def", "").c_str(), 1 << 30), 0);
  for (const std::string& name : {std::string("C:\\DEV\\ZERO"), dos_name(sparse)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(in_child([&] {
                alarm(10);  // reading that never ends
                ProcessState dos_state(testing::kTimeouts.output);
                PosixDos dos(dos_state, testing::kTimeouts);
                TextFiles files(dos);
                files.open_for_reading(ByteString(name), 1);
                return raised([&] { files.read_line(1); }) == ErrorCode::OutOfStringSpace ? 0 : 1;
              }),
              0);
  }
}

TEST_F(PosixDosTest, CurrentDirectoryOfDriveC) {
  dir_.write("bbs/longdirectory/dorinfo1.def", "here\r\n");
  const fs::path where = dir_.path() / "bbs/longdirectory";
  const std::string expected = dos_name(where).substr(3);
  EXPECT_EQ(in_child([&] {
              if (chdir(where.c_str()) != 0) return testing::child_call_failed("chdir");
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              if (dos.default_drive() != 2) return 1;
              const auto directory = dos.current_directory(3);
              if (directory.failed() || directory.value != expected) return 2;
              if (!dos.current_directory(4).failed() || !dos.current_directory(1).failed()) return 3;
              if (first_line(dos, "dorinfo1.def") != "here") return 4;
              if (first_line(dos, "..\\LONGDIRE.CTORY\\DORINFO1.DEF") != "here") return 5;
              return 0;
            }),
            0);
}

// A relative name starts at the working directory as it is, held open from
// its first use: a twin spelled in another case, which anyone may make beside
// it in /tmp, is never reached, nor is a directory that takes its name later.
// Each component is tried as written, then in its DOS form, then case-blind.
TEST_F(PosixDosTest, RelativeNamesStartAtTheWorkingDirectoryItself) {
  dir_.write("node7/doorweft.cfg", "ours\r\n");
  dir_.write("NODE7/DOORWEFT.CFG", "twin\r\n");
  dir_.write("node7/Spelled/Door.Sys", "as written\r\n");
  dir_.write("node7/Spelled/DOOR.SYS", "dos form\r\n");
  dir_.write("node7/Spelled/door.sys", "lower case\r\n");
  dir_.write("node7/Blind/Door.sys", "case-blind\r\n");
  dir_.write("node7/Longdirectory/x", "long\r\n");
  const fs::path node = dir_.path() / "node7";
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"DOORWEFT.CFG", "ours"},
      {"..\\NODE7\\DOORWEFT.CFG", "twin"},  // named, not started in
      {"x\\..\\doorweft.cfg", "ours"},
      {"Spelled\\Door.Sys", "as written"},
      {"Spelled\\door.SYS", "dos form"},
      {"spelled\\dOOR.sYS", "dos form"},
      {"BLIND\\DOOR.SYS", "case-blind"},
      {"LONGDIRECTORY\\X", "long"},
  };
  EXPECT_EQ(in_child([&] {
              if (chdir(node.c_str()) != 0) return testing::child_call_failed("chdir");
              ProcessState dos_state(testing::kTimeouts.output);
              PosixDos dos(dos_state, testing::kTimeouts);
              for (std::size_t i = 0; i < std::size(cases); ++i) {
                if (first_line(dos, cases[i].name) != cases[i].line) return static_cast<int>(i) + 1;
              }
              TextFiles files(dos);
              files.open_for_writing("DOOR.SYS", 2);
              files.write_line(2, "written");
              files.close_all_channels();
              // The directory started in is held, whatever takes its name.
              fs::rename(node, node.parent_path() / "moved");
              fs::create_directory(node);
              return first_line(dos, "doorweft.cfg") == "ours" ? 0 : 50;
            }),
            0);
  EXPECT_EQ(dir_.read("moved/DOOR.SYS"), "written\r\n");
  EXPECT_FALSE(fs::exists(dir_.path() / "NODE7/DOOR.SYS"));
}

TEST_F(PosixDosTest, DeviceInformation) {
  const auto file = dos_.open(dos_name(dir_.write("f", "")), DosAccess::ReadOnly);
  const auto null = dos_.open("C:\\DEV\\NULL", DosAccess::WriteOnly);
  ASSERT_FALSE(file.failed());
  ASSERT_FALSE(null.failed());
  EXPECT_EQ(dos_.device_information(file.value).value, 2);  // a file on drive C:
  EXPECT_EQ(dos_.device_information(null.value).value, device_info::kCharacterDevice);
  EXPECT_EQ(dos_.write(null.value, std::span<const unsigned char>()).value, 0u);
  // A device created by its file name is written as it is, never emptied.
  const auto created = dos_.create("C:\\DEV\\NULL");
  ASSERT_FALSE(created.failed()) << created.error;
  const unsigned char byte = 'x';
  EXPECT_EQ(dos_.write(created.value, std::span<const unsigned char>(&byte, 1)).value, 1u);
}

}  // namespace
}  // namespace doorweft
