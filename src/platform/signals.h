// Giving the terminal back when a signal ends the run.
#ifndef DOORWEFT_PLATFORM_SIGNALS_H_
#define DOORWEFT_PLATFORM_SIGNALS_H_

#include <string_view>

namespace doorweft {

// Installs handlers for SIGTERM, SIGHUP and SIGINT (those not ignored when
// we start) that put back every recorded terminal setting, write the
// display's give-back bytes to the terminal and then end the process by the
// same signal. SIGPIPE is ignored, so that a reader that went away costs the
// bytes we send it and nothing else. Call once, before the console starts.
void install_signal_handlers();

// The bytes a handler writes to the terminal descriptor; replaced whenever
// the display changes. Longer sequences than the handler can hold are cut.
void set_signal_give_back(int fd, std::string_view bytes);
void clear_signal_give_back();

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_SIGNALS_H_
