// Giving the terminal back when a signal ends or stops the run.
#ifndef DOORWEFT_PLATFORM_SIGNALS_H_
#define DOORWEFT_PLATFORM_SIGNALS_H_

#include <string_view>

namespace doorweft {

// Handles every signal whose default action ends the process (those a
// user's keys, a board or a timer send, faults and real-time signals
// included), each only if it is at its default action when we start. Their
// handler empties the files open for writing, puts back every recorded
// terminal setting, writes the display's give-back bytes to the terminal,
// writes out the held standard output and then ends the process by the same
// signal, so that no end leaves an old or partial DOOR.SYS, a raw terminal or
// a hidden cursor. SIGTSTP gives the terminal back the same way, stops, and
// on SIGCONT takes the settings again and has the screen drawn again (see
// catch_up_after_stop). SIGPIPE is ignored, so that a reader that went away
// costs the bytes we send it and nothing else. Call once, before the first
// file is opened and before the console starts.
void install_signal_handlers();

// The bytes a handler writes to the terminal descriptor; replaced whenever
// the display changes. Longer sequences than the handler can hold are cut.
void set_signal_give_back(int fd, std::string_view bytes);
void clear_signal_give_back();

// What draws the screen again after the run was stopped and continued.
class StopListener {
 public:
  virtual ~StopListener() = default;
  virtual void continued_after_stop() = 0;
};
void set_stop_listener(StopListener* listener);
// In normal code, where a wait or a drawing goes on: tells the listener once
// if the run was stopped and continued since the last call.
void catch_up_after_stop();

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_SIGNALS_H_
