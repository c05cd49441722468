// Giving the terminal back when a signal ends or stops the run.
#ifndef DOORWEFT_PLATFORM_SIGNALS_H_
#define DOORWEFT_PLATFORM_SIGNALS_H_

#include <string_view>

namespace doorweft {

// Handles the signals that a user's keys, a board or a timer send to end a
// run (SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM), each
// only if it is at its default action when we start. Their handler writes
// out the held standard output, puts back every recorded terminal setting,
// writes the display's give-back bytes to the terminal and then ends the
// process by the same signal. SIGTSTP gives the terminal back the same way,
// stops, and on SIGCONT takes the settings again and has the screen drawn
// again (see catch_up_after_stop). SIGPIPE is ignored, so that a reader that
// went away costs the bytes we send it and nothing else. Call once, before
// the console starts.
void install_signal_handlers();

// Once the run has a terminal: the same handler for every other signal whose
// default action ends the process (faults and real-time signals included),
// so that nothing leaves the terminal raw or its cursor hidden.
void handle_every_ending_signal();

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
