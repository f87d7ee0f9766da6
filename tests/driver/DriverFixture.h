#pragma once
// In-process driver fixture: a board bus of plain memory windows, a caller
// process that is this test process (its copies go through
// process_vm_readv/writev on our own pid, so a bad address fails instead of
// crashing; its views are real shared mappings of the block's memory file),
// and helpers that send open, close and control requests to the device.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Irp.h"
#include "PhysicalDevice.h"
#include "UserProcess.h"
#include "WdmRequest.h"
#include "vexoecatdevice.h"
#include "vexoecatdriver.h"

namespace drivertest {

class FakeBoard : public wdm::BoardBus {
 public:
  explicit FakeBoard(std::uint16_t subsysId);

  std::uint16_t ConfigRead16(std::uint32_t offset) override { return offset == 0x2E ? subsysId_ : 0; }
  std::size_t WindowSize(int window) const override;
  std::uint8_t Read8(int window, std::uint32_t offset) override { return Read<std::uint8_t>(window, offset); }
  std::uint16_t Read16(int window, std::uint32_t offset) override { return Read<std::uint16_t>(window, offset); }
  std::uint32_t Read32(int window, std::uint32_t offset) override { return Read<std::uint32_t>(window, offset); }
  void Write8(int window, std::uint32_t offset, std::uint8_t value) override { Write(window, offset, value); }
  void Write16(int window, std::uint32_t offset, std::uint16_t value) override { Write(window, offset, value); }
  void Write32(int window, std::uint32_t offset, std::uint32_t value) override { Write(window, offset, value); }
  void Attach(wdm::InterruptSink* line, wdm::DmaMemory*) override { line_ = line; }

  // Direct access for the test (not logged).
  std::uint8_t* Memory(int window, std::uint32_t offset) { return windows_[window].data() + offset; }
  void Poke32(int window, std::uint32_t offset, std::uint32_t value);
  std::uint32_t Peek32(int window, std::uint32_t offset);
  void SetLevel(bool asserted) { line_->SetLevel(asserted); }

  struct Access {
    bool write;
    int window;
    std::uint32_t offset;
    unsigned width;
  };
  std::vector<Access> TakeLog();
  // Called after each write of the driver (registers that act on a write).
  std::function<void(int window, std::uint32_t offset, unsigned width, std::uint32_t value)> onWrite;
  // Asked before each read of the driver: a value for registers whose
  // content is the board's state rather than what was written; none: memory.
  std::function<std::optional<std::uint32_t>(int window, std::uint32_t offset, unsigned width)> onRead;

 private:
  template <class T>
  T Read(int window, std::uint32_t offset);
  template <class T>
  void Write(int window, std::uint32_t offset, T value);

  std::uint16_t subsysId_;
  std::array<std::vector<std::uint8_t>, 4> windows_;
  std::mutex mutex_;
  std::vector<Access> log_;
  wdm::InterruptSink* line_ = nullptr;
};

class SelfProcess : public wdm::UserProcess {
 public:
  ~SelfProcess() override;
  bool CopyFromUser(void* destination, std::uint64_t userAddress, std::size_t length) override;
  bool CopyToUser(std::uint64_t userAddress, const void* source, std::size_t length) override;
  std::uint64_t MapBlock(const wdm::SharedBlock& block) override;
  void UnmapBlock(std::uint64_t userAddress) override;
  int ProcessId() const override;
  bool HasEnded(std::chrono::milliseconds) const override { return ended; }
  // The handle is an eventfd of this process: the driver gets a duplicate.
  std::unique_ptr<wdm::EventReference> ReferenceEvent(std::uint64_t handle) override;

  std::set<std::uint64_t> LiveViews() const { return std::set<std::uint64_t>(views_.begin(), views_.end()); }
  bool failMapping = false;
  bool ended = false;  // what HasEnded tells the driver

 private:
  std::vector<std::uint64_t> views_;
  std::vector<std::size_t> sizes_;
};

struct Reply {
  wdm::NTSTATUS status = 0;
  std::size_t information = 0;
  std::vector<std::uint8_t> buffer;
  std::int32_t Result() const;
  template <class T>
  T DataAt(std::size_t offset) const {
    T value{};
    std::memcpy(&value, buffer.data() + offset, sizeof value);
    return value;
  }
};

using Slots = std::vector<std::uint64_t>;

template <class T>
std::uint64_t Addr(T* pointer) {
  return reinterpret_cast<std::uint64_t>(pointer);
}

// A device on a started board.
class DriverFixture : public ::testing::Test {
 protected:
  void SetUp() override { MakeBoard(0xA552); }
  void TearDown() override;
  void MakeBoard(std::uint16_t subsysId);

  std::unique_ptr<wdm::FileObject> Open(SelfProcess& process, wdm::NTSTATUS* status = nullptr);
  void Close(std::unique_ptr<wdm::FileObject>& file);
  // One control request: `slots` in a block of `inputLength` bytes (default
  // 128), reply area of `outputLength` bytes.
  Reply Request(wdm::FileObject& file, const Slots& slots, std::uint32_t outputLength = 128,
                std::uint32_t inputLength = 128, std::uint32_t ioControlCode = vexo::kWdmIoctlCode);
  Reply RequestAndReply(wdm::FileObject& file, wdm::IrpMajor major, std::uint32_t length);

  FakeBoard* board_ = nullptr;
  std::unique_ptr<wdm::PhysicalDevice> pdo_;
  std::unique_ptr<vexo::VexoECATDriver> driver_;
  vexo::VexoECATDevice* device_ = nullptr;
  SelfProcess process_;
  std::unique_ptr<wdm::FileObject> file_;
};

}  // namespace drivertest
