// The two channels of a run: the files read on 1, DOOR.SYS written on 2.
#ifndef DOORWEFT_CONVERSION_CHANNELS_H_
#define DOORWEFT_CONVERSION_CHANNELS_H_

namespace doorweft {

inline constexpr int input_channel = 1;
inline constexpr int door_sys_channel = 2;

}  // namespace doorweft

#endif  // DOORWEFT_CONVERSION_CHANNELS_H_
