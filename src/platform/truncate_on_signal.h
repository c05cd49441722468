// The files a signal that ends the run must leave empty: a file open for
// writing holds either its old bytes or a part of the new ones until it is
// closed, and neither may be taken for a complete file afterwards.
#ifndef DOORWEFT_PLATFORM_TRUNCATE_ON_SIGNAL_H_
#define DOORWEFT_PLATFORM_TRUNCATE_ON_SIGNAL_H_

namespace doorweft {

// Records a descriptor to cut; false when the table is full.
bool register_file_to_cut(int fd);
// Call before the descriptor is closed: from then on the file stays.
void forget_file_to_cut(int fd);
// Cuts every recorded file to nothing, unless another run of ours is
// writing it. Async-signal-safe: only fcntl and ftruncate.
void cut_registered_files();

}  // namespace doorweft

#endif  // DOORWEFT_PLATFORM_TRUNCATE_ON_SIGNAL_H_
