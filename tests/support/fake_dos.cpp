/*
 * Plays a DOS file system from maps in memory. Names lead to shared nodes holding the bytes, and
 * handles lead to a node plus a position of their own, so links and repeated opens see the same
 * content. Most calls that work on files or devices first pass through scripted, which counts
 * them, runs a requested wait and takes the next queued answer; only when that gives 0 does the
 * real work follow. Failures normally leave their extended code in extended_ for extended_error to
 * return.
 */
#include "support/fake_dos.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <utility>

namespace doorweft::testing {
namespace {

// Keeps the closing backslash, the form in which directories_ stores its entries: C:\A\B gives
// C:\A\. A name without a backslash gives an empty string.
std::string parent_of(const std::string& name) {
  const std::size_t separator = name.find_last_of('\\');
  return separator == std::string::npos ? std::string() : name.substr(0, separator + 1);
}

}  // namespace

void FakeDos::set_current_directory(int drive, std::string directory) {
  directories_of_drives_[drive] = std::move(directory);
}

void FakeDos::add_directory(const std::string& name) {
  std::string path = name.back() == '\\' ? name : name + '\\';
  while (path.size() > 3) {
    directories_.insert(path);
    path = parent_of(path.substr(0, path.size() - 1));
  }
  directories_.insert(path);
}

void FakeDos::add_file(const std::string& name, std::string bytes) {
  add_directory(parent_of(name));
  auto node = new_node();
  node->bytes = std::move(bytes);
  files_[name] = node;
}

void FakeDos::add_link(const std::string& name, const std::string& existing) {
  add_directory(parent_of(name));
  // Both names share one node, so a write through either shows in both and identify gives them the
  // same identity. An existing name that is unknown throws std::out_of_range.
  files_[name] = files_.at(existing);
}

void FakeDos::add_endless_file(const std::string& name, char byte) {
  add_file(name, std::string(1, byte));
  files_[name]->endless = true;
}

void FakeDos::add_character_device(const std::string& name, std::string input,
                                   std::uint16_t information) {
  // The node starts with empty bytes, which for a character device collect what is written to it;
  // what it gives to reading is kept apart in input.
  add_file(name, "");
  auto& node = *files_[name];
  node.character = true;
  node.input = std::move(input);
  node.information = information;
}

void FakeDos::add_host_device(HostDevice device, std::string input, std::uint16_t information) {
  auto node = new_node();
  // The information word decides the kind: without the character bit the node is read and written
  // like a disk file, and its input is not used.
  node->character = (information & device_info::kCharacterDevice) != 0;
  node->input = std::move(input);
  node->information = information;
  host_devices_[device] = node;
}

void FakeDos::fail_next(DosCall call, int error, int extended_error) {
  // An extended error of 0 stands for the error itself, so failing with 5 alone queues 5 and 5.
  // Answers queue per kind of call and are used in the order they were added.
  script_[call].push_back({error, extended_error == 0 ? error : extended_error, std::nullopt, std::nullopt});
}

void FakeDos::succeed_next(DosCall call) {
  // An error of 0 uses up one turn in the queue and lets the work go on. Queued before a failure,
  // it moves that failure to the second call; it also sets extended_ to 0.
  script_[call].push_back({0, 0, std::nullopt, std::nullopt});
}

void FakeDos::critical_next(DosCall call, CriticalError error, int extended_error) {
  script_[call].push_back({0, extended_error, error, std::nullopt});
}

void FakeDos::short_next_write(std::size_t written) {
  script_[DosCall::Write].push_back({0, 0, std::nullopt, written});
}

std::string FakeDos::contents(const std::string& name) const { return files_.at(name)->bytes; }

std::string FakeDos::device_output(HostDevice device) const {
  return host_devices_.at(device)->bytes;
}

std::uint16_t FakeDos::device_information_set(const std::string& name) const {
  return files_.at(name)->information_set;
}

int FakeDos::calls(DosCall call) const {
  const auto it = calls_.find(call);
  return it == calls_.end() ? 0 : it->second;
}

int FakeDos::total_calls() const {
  // Only calls that pass through scripted are counted, so abandon, identify, current_directory and
  // extended_error are not in the sum.
  return std::accumulate(calls_.begin(), calls_.end(), 0,
                         [](int sum, const auto& entry) { return sum + entry.second; });
}

std::shared_ptr<FakeDos::Node> FakeDos::new_node() {
  auto node = std::make_shared<Node>();
  node->id = next_id_++;
  return node;
}

// The order matters: the call is counted even if it then fails, and the wait handler runs before
// the scripted answer is taken. One answer is used per call; an empty queue means do the work.
int FakeDos::scripted(DosCall call, std::optional<std::size_t>* written) {
  ++calls_[call];
  // One pending wait is used per call and is spent even when no handler is set.
  if (waits_[call] > 0) {
    --waits_[call];
    if (wait_handler_ != nullptr) wait_handler_->before_waiting();
  }
  auto& answers = script_[call];
  if (answers.empty()) return 0;
  const Answer answer = answers.front();
  answers.pop_front();
  // A short write is not a failure: the limit goes back through the pointer and 0 tells write to
  // carry on.
  if (answer.written) {
    if (written != nullptr) *written = answer.written;
    return 0;
  }
  if (answer.critical) {
    // Set before the handler runs, so a handler that asks for the extended error gets the one of
    // this failure.
    extended_ = answer.extended;
    if (handler_ != nullptr) handler_->on_critical_error(*answer.critical);
    return dos_error::kCriticalErrorFailed;
  }
  return fail(answer.error, answer.extended);
}

int FakeDos::fail(int error, int extended) {
  extended_ = extended;
  return error;
}

DosHandle FakeDos::new_handle(std::shared_ptr<Node> node) {
  // Handle numbers only go up and are not used again, so a closed handle stays unknown instead of
  // reaching a file opened later.
  const DosHandle handle = next_handle_++;
  handles_[handle] = OpenFile{std::move(node), 0};
  return handle;
}

FakeDos::OpenFile* FakeDos::find(DosHandle handle) {
  const auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &it->second;
}

DosResult<std::string> FakeDos::current_directory(int drive) {
  const auto it = directories_of_drives_.find(drive);
  if (it == directories_of_drives_.end()) return {.error = dos_error::kInvalidDrive};
  return {.value = it->second};
}

DosResult<DosHandle> FakeDos::open(const DosName& name, DosAccess) {
  if (const int error = scripted(DosCall::Open)) return {.error = error};
  const std::string key(name.full);
  const auto it = files_.find(key);
  if (it != files_.end()) return {.value = new_handle(it->second)};
  // Directories are stored with a closing backslash, so the name is tried as given and with one
  // added; opening a directory is refused as access denied.
  if (directories_.count(key) != 0 || directories_.count(key + '\\') != 0) {
    return {.error = fail(dos_error::kAccessDenied, dos_error::kAccessDenied)};
  }
  // A missing file in a known directory and a missing directory are different errors to the
  // caller.
  const int error = directories_.count(parent_of(key)) != 0 ? dos_error::kFileNotFound
                                                             : dos_error::kPathNotFound;
  return {.error = fail(error, error)};
}

DosResult<DosHandle> FakeDos::create(const DosName& name) {
  if (const int error = scripted(DosCall::Create)) return {.error = error};
  const std::string key(name.full);
  if (directories_.count(parent_of(key)) == 0) {
    return {.error = fail(dos_error::kPathNotFound, dos_error::kPathNotFound)};
  }
  auto& node = files_[key];
  // An existing node is emptied, not replaced: its identity stays, and its links and open handles
  // see the file become empty.
  if (!node) node = new_node();
  node->bytes.clear();
  return {.value = new_handle(node)};
}

DosResult<void> FakeDos::close(DosHandle handle) {
  // The handle is gone whatever the close answers.
  const bool known = handles_.erase(handle) != 0;
  // A scripted failure is answered before an unknown handle is noticed, though the handle has been
  // erased by then.
  if (const int error = scripted(DosCall::Close)) return {.error = error};
  if (!known) return {.error = fail(dos_error::kInvalidHandle, dos_error::kInvalidHandle)};
  return {};
}

void FakeDos::abandon(DosHandle handle) noexcept {
  // Bypasses the script, so it neither counts as a close nor uses up an answer queued for one; an
  // unknown handle is ignored.
  if (handles_.erase(handle) != 0) ++abandoned_;
}

DosRead FakeDos::read(DosHandle handle, std::span<unsigned char> into) {
  if (const int error = scripted(DosCall::Read)) return {.error = error};
  // Comes after the script, so a read that fails by script leaves the interruption pending for the
  // next one.
  if (reads_to_interrupt_ > 0) {
    --reads_to_interrupt_;
    return {.interrupted = true};
  }
  OpenFile* file = find(handle);
  if (file == nullptr) return {.error = fail(dos_error::kInvalidHandle, dos_error::kInvalidHandle)};
  Node& node = *file->node;
  std::size_t n = 0;
  if (node.endless) {
    n = into.size();
    std::fill(into.begin(), into.end(), static_cast<unsigned char>(node.bytes[0]));
  } else {
    const std::string& source = node.character ? node.input : node.bytes;
    // A device's input position belongs to the node, so its handles draw from one stream; a disk
    // file's position belongs to the handle.
    std::size_t& position = node.character ? node.input_position : file->position;
    // With 10 bytes, position 8 and room for 4, n is 2; at the end it is 0 with no error. Limiting
    // the position to the size keeps the unsigned subtraction from wrapping after the file was
    // shortened.
    n = std::min(into.size(), source.size() - std::min(position, source.size()));
    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(position), n, into.begin());
    position += n;
  }
  bytes_read_ += n;
  return {.count = n};
}

DosResult<std::size_t> FakeDos::write(DosHandle handle, std::span<const unsigned char> bytes) {
  // Recorded before the script runs, so writes that fail are listed too, with the size asked for
  // and not the size written.
  write_sizes_.push_back(bytes.size());
  std::optional<std::size_t> written;
  if (const int error = scripted(DosCall::Write, &written)) return {.error = error};
  OpenFile* file = find(handle);
  if (file == nullptr) return {.error = fail(dos_error::kInvalidHandle, dos_error::kInvalidHandle)};
  const std::size_t n = std::min(bytes.size(), written.value_or(bytes.size()));
  Node& node = *file->node;
  // Devices come before the empty check: a write of no bytes to a device appends nothing, where on
  // a disk file it sets the length.
  if (node.character) {
    node.bytes.append(reinterpret_cast<const char*>(bytes.data()), n);
    return {.value = n};
  }
  if (bytes.empty()) {
    // As in DOS, a write of no bytes makes the file end at the handle's position, cutting it or,
    // if it was shorter, filling with zero bytes.
    node.bytes.resize(file->position);
    return {.value = 0};
  }
  // Grows the file only as far as needed: 10 bytes, position 8 and 5 to write give 13. A write
  // inside the file overwrites and keeps the tail.
  if (node.bytes.size() < file->position + n) node.bytes.resize(file->position + n);
  std::copy_n(bytes.begin(), n, node.bytes.begin() + static_cast<std::ptrdiff_t>(file->position));
  file->position += n;
  return {.value = n};
}

DosResult<std::uint16_t> FakeDos::device_information(DosHandle handle) {
  if (const int error = scripted(DosCall::DeviceInformation)) return {.error = error};
  OpenFile* file = find(handle);
  if (file == nullptr) return {.error = fail(dos_error::kInvalidHandle, dos_error::kInvalidHandle)};
  // A disk file on drive C: gives its drive number.
  return {.value = file->node->character ? file->node->information : std::uint16_t{2}};
}

DosResult<void> FakeDos::set_device_information(DosHandle handle, std::uint16_t information) {
  if (const int error = scripted(DosCall::SetDeviceInformation)) return {.error = error};
  OpenFile* file = find(handle);
  if (file == nullptr) return {.error = fail(dos_error::kInvalidHandle, dos_error::kInvalidHandle)};
  // Kept apart from information, so a test can see what was set while device_information goes on
  // giving the word the device was added with.
  file->node->information_set = information;
  return {};
}

int FakeDos::extended_error() {
  ++extended_error_queries_;
  // Asking an older system is an error of the code under test, so it throws instead of answering;
  // the query has been counted by then.
  if (version_.major < 3) throw std::logic_error("extended error asked of a system older than 3");
  return extended_;
}

DosResult<DosHandle> FakeDos::open_device(HostDevice device, DosAccess) {
  if (const int error = scripted(DosCall::OpenDevice)) return {.error = error};
  const auto it = host_devices_.find(device);
  // A device the test has not added meets a critical error: the handler, if set, is told of an
  // unknown unit before the call fails.
  if (it == host_devices_.end()) {
    extended_ = 0;
    if (handler_ != nullptr) handler_->on_critical_error({critical_error::kUnknownUnit, false});
    return {.error = dos_error::kCriticalErrorFailed};
  }
  return {.value = new_handle(it->second)};
}

std::optional<FileIdentity> FakeDos::identify(const DosName& name) {
  const auto it = files_.find(std::string(name.full));
  if (it == files_.end() || it->second->character) return std::nullopt;
  // The node's number makes the identity, so two names linked to one file compare equal; devices
  // and unknown names have none.
  return FileIdentity{1, it->second->id};
}

std::optional<FileIdentity> FakeDos::identify(DosHandle handle) {
  // Standard output is not in the handle table; it is identified by the node given to
  // set_standard_output.
  if (handle == kStandardOutputHandle) {
    if (!standard_output_) return std::nullopt;
    return FileIdentity{1, standard_output_->id};
  }
  OpenFile* file = find(handle);
  if (file == nullptr || file->node->character) return std::nullopt;
  return FileIdentity{1, file->node->id};
}

DosResult<void> FakeDos::empty_existing(const DosName& name) {
  if (const int error = scripted(DosCall::EmptyExisting)) return {.error = error};
  const auto it = files_.find(std::string(name.full));
  // Unlike create, a missing file is not made. The two refusals here leave extended_ as it was.
  if (it == files_.end()) return {.error = dos_error::kFileNotFound};
  if (it->second->character) return {.error = dos_error::kAccessDenied};
  it->second->bytes.clear();
  return {};
}

}  // namespace doorweft::testing
