// The one write primitive against a reader that takes a page now and then:
// normal code waits for as long as the reader keeps taking bytes, a signal
// handler's writes end at one deadline for all of them.
#include "platform/process/descriptor_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/full_pipe.h"

namespace doorweft {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kPage = 4096;

TEST(WriteOutput, TrickleKeepsNormalCodeWritingButEndsAHandlersWrites) {
  const struct {
    const char* name;
    bool in_all;
    OutputEnd end;
  } cases[] = {
      {"after each byte", false, OutputEnd::Written},
      {"in all", true, OutputEnd::TimedOut},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    testing::fill_pipe(ends[1], /*blocking=*/false);
    // A page every 100 ms: each wait is shorter than the timeout, all of
    // them together longer.
    std::atomic<bool> done_reading{false};
    std::thread reader([&] {
      char page[kPage];
      while (!done_reading) {
        std::this_thread::sleep_for(100ms);
        if (read(ends[0], page, sizeof page) <= 0) return;
      }
    });
    const std::string bytes(10 * kPage, 'b');
    std::size_t done = 0;
    OutputDeadline deadline =
        c.in_all ? OutputDeadline::in_all(300ms) : OutputDeadline::after_each_byte(300ms);
    const OutputResult result = write_output(ends[1], bytes.data(), bytes.size(), done, deadline,
                                             OutputPieces::NeverBlock);
    done_reading = true;
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(result.end, c.end);
    if (c.in_all) {
      EXPECT_LT(done, bytes.size() / 2) << "the handler's writes went on past their deadline";
    } else {
      EXPECT_EQ(done, bytes.size());
    }
  }
}

}  // namespace
}  // namespace doorweft
