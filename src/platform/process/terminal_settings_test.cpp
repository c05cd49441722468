// The record of terminal settings that every ending puts back.
#include "platform/process/terminal_settings.h"

#include <termios.h>

#include <gtest/gtest.h>

#include "platform/process/signals.h"
#include "support/pty.h"
#include "support/timeouts.h"

namespace doorweft {
namespace {

// Nested changes of one terminal: the settings from before the first change
// are the ones put back.
TEST(TerminalSettings, FirstRecordOfADescriptorIsTheOnePutBack) {
  testing::Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const termios original = pty.settings();
  ASSERT_NE(original.c_lflag & ECHO, 0u);
  TerminalSettings settings;
  ASSERT_TRUE(settings.remember(pty.slave(), original));
  termios changed = original;
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &changed), 0);
  EXPECT_TRUE(settings.remember(pty.slave(), changed));

  settings.restore(pty.slave());
  EXPECT_NE(pty.settings().c_lflag & ECHO, 0u);
  // Forgotten once put back: an ending now leaves the terminal as it is.
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &changed), 0);
  settings.restore_all();
  EXPECT_EQ(pty.settings().c_lflag & ECHO, 0u);
}

// The normal end restores what is still recorded, as a handler would: a
// terminal left raw by a path that never restored it is not left so.
TEST(TerminalSettings, NormalEndRestoresWhatIsStillRecorded) {
  testing::Pty pty;
  if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  const termios original = pty.settings();
  ASSERT_NE(original.c_lflag & ECHO, 0u);
  ProcessState state(testing::kTimeouts.output);
  ASSERT_TRUE(state.terminal_settings().remember(pty.slave(), original));
  termios changed = original;
  changed.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &changed), 0);
  state.restore_terminal();
  EXPECT_NE(pty.settings().c_lflag & ECHO, 0u);
}

}  // namespace
}  // namespace doorweft
