// Test double for Dos: files and devices in memory, and a script of answers
// for the failures a real system cannot be made to give on demand.
#ifndef DOORWEFT_TESTS_SUPPORT_FAKE_DOS_H_
#define DOORWEFT_TESTS_SUPPORT_FAKE_DOS_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/files/dos.h"

namespace doorweft::testing {

enum class DosCall {
  Open,
  Create,
  Close,
  Read,
  Write,
  DeviceInformation,
  SetDeviceInformation,
  OpenDevice,
  EmptyExisting,
};

class FakeDos final : public Dos {
 public:
  // Version 5.0; only drive C:, the default, whose current directory is the root.
  FakeDos() = default;

  void set_version(int major, int minor) { version_ = {major, minor}; }
  // Makes the drive exist (1 = A) with that current directory.
  void set_current_directory(int drive, std::string directory);
  // name is a full name as normalisation gives it, with backslashes; its
  // directories come into being.
  void add_file(const std::string& name, std::string bytes);
  // A second name for an existing file (a link).
  void add_link(const std::string& name, const std::string& existing);
  // A file whose reading never ends.
  void add_endless_file(const std::string& name, char byte);
  void add_directory(const std::string& name);
  // A character device under a file name, or behind a built-in device.
  void add_character_device(const std::string& name, std::string input,
                            std::uint16_t information = device_info::kCharacterDevice);
  void add_host_device(HostDevice device, std::string input,
                       std::uint16_t information = device_info::kCharacterDevice);
  // Standard output goes to that file (kStandardOutputHandle identifies it).
  void set_standard_output(const std::string& name) { standard_output_ = files_.at(name); }

  // The next call of that kind fails with the error instead of doing its
  // work; extended_error is what extended_error() then gives (default: the error).
  void fail_next(DosCall call, int error, int extended_error = 0);
  // The next call of that kind does its work: lets a scripted failure wait
  // for a later call.
  void succeed_next(DosCall call);
  // The next call of that kind meets a critical error.
  void critical_next(DosCall call, CriticalError error, int extended_error = 0);
  // The next write writes only that many bytes.
  void short_next_write(std::size_t written);
  // The next read is cut short by a signal before any byte comes.
  void interrupt_next_read() { ++reads_to_interrupt_; }
  // The next call of that kind waits for a lock once, telling the wait
  // handler, before it does its work.
  void wait_in_next(DosCall call) { ++waits_[call]; }

  bool exists(const std::string& name) const { return files_.count(name) != 0; }
  std::string contents(const std::string& name) const;
  std::string device_output(HostDevice device) const;
  std::uint16_t device_information_set(const std::string& name) const;
  std::size_t bytes_read() const { return bytes_read_; }
  int calls(DosCall call) const;
  int total_calls() const;
  // The size of every write asked for, in order (0 for a truncation).
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }
  std::size_t open_handles() const { return handles_.size(); }
  int abandoned() const { return abandoned_; }
  int disk_resets() const { return disk_resets_; }
  int extended_error_queries() const { return extended_error_queries_; }

  DosVersion version() override { return version_; }
  int default_drive() override { return 2; }
  DosResult<std::string> current_directory(int drive) override;
  DosResult<DosHandle> open(const DosName& name, DosAccess access) override;
  DosResult<DosHandle> create(const DosName& name) override;
  DosResult<void> close(DosHandle handle) override;
  void abandon(DosHandle handle) noexcept override;
  DosRead read(DosHandle handle, std::span<unsigned char> into) override;
  DosResult<std::size_t> write(DosHandle handle, std::span<const unsigned char> bytes) override;
  DosResult<std::uint16_t> device_information(DosHandle handle) override;
  DosResult<void> set_device_information(DosHandle handle, std::uint16_t information) override;
  int extended_error() override;
  void disk_reset() override { ++disk_resets_; }
  void set_critical_error_handler(CriticalErrorHandler* handler) override { handler_ = handler; }
  void set_wait_handler(WaitHandler* handler) override { wait_handler_ = handler; }
  DosResult<DosHandle> open_device(HostDevice device, DosAccess access) override;
  std::optional<FileIdentity> identify(const DosName& name) override;
  std::optional<FileIdentity> identify(DosHandle handle) override;
  DosResult<void> empty_existing(const DosName& name) override;

 private:
  struct Node {
    std::uint64_t id = 0;
    std::string bytes;  // a file's content, a device's output
    std::string input;  // what a device gives to reading
    std::size_t input_position = 0;
    bool endless = false;
    bool character = false;
    std::uint16_t information = 0;
    std::uint16_t information_set = 0;
  };
  struct OpenFile {
    std::shared_ptr<Node> node;
    std::size_t position = 0;
  };
  struct Answer {
    int error = 0;
    int extended = 0;
    std::optional<CriticalError> critical;
    std::optional<std::size_t> written;
  };

  std::shared_ptr<Node> new_node();
  // Runs the scripted answer of the call, if any: gives the error to fail
  // with (0: do the work), or calls the handler.
  int scripted(DosCall call, std::optional<std::size_t>* written = nullptr);
  int fail(int error, int extended);
  DosHandle new_handle(std::shared_ptr<Node> node);
  OpenFile* find(DosHandle handle);

  DosVersion version_{5, 0};
  std::map<int, std::string> directories_of_drives_{{3, ""}};
  std::set<std::string> directories_{"C:\\"};
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::map<HostDevice, std::shared_ptr<Node>> host_devices_;
  std::shared_ptr<Node> standard_output_;
  std::map<DosHandle, OpenFile> handles_;
  std::map<DosCall, std::deque<Answer>> script_;
  std::map<DosCall, int> calls_;
  std::vector<std::size_t> write_sizes_;
  CriticalErrorHandler* handler_ = nullptr;
  WaitHandler* wait_handler_ = nullptr;
  std::map<DosCall, int> waits_;
  int reads_to_interrupt_ = 0;
  std::uint64_t next_id_ = 1;
  DosHandle next_handle_ = 5;
  int extended_ = 0;
  std::size_t bytes_read_ = 0;
  int abandoned_ = 0;
  int disk_resets_ = 0;
  int extended_error_queries_ = 0;
};

}  // namespace doorweft::testing

#endif  // DOORWEFT_TESTS_SUPPORT_FAKE_DOS_H_
