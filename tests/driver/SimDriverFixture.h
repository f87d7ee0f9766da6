#pragma once
// A started device on a simulated board with the small test firmware, one
// open handle, and helpers to send board commands (request 500) and to
// watch what the driver publishes. Requests that may stay pending are owned
// by the fixture, so they outlive the device whatever a test does.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "hw/Board.h"
#include "DriverFixture.h"
#include "MiniFirmware.h"

namespace drivertest {

// Runs `condition` until it holds or the deadline passes.
template <class Condition>
bool Eventually(Condition condition, std::chrono::milliseconds deadline = std::chrono::milliseconds(5000)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

// One board command as the library sends it: a 24-byte header buffer and
// the payload.
struct BoardCommand {
  int net = 0;
  std::uint16_t code = 10;
  std::uint16_t flags = 0;
  std::uint16_t target = vexo::kDspTargetNet;
  std::uint16_t param = 1000;
  Bytes payload;
  std::optional<std::uint16_t> dataLen;  // a header length other than the payload's

  BoardCommand& Net(int value) { net = value; return *this; }
  BoardCommand& Flags(std::uint16_t value) { flags = value; return *this; }
  BoardCommand& Target(std::uint16_t value) { target = value; return *this; }
  BoardCommand& Param(std::uint16_t value) { param = value; return *this; }
  BoardCommand& Payload(Bytes value) { payload = std::move(value); return *this; }
  BoardCommand& DataLen(std::uint16_t value) { dataLen = value; return *this; }
};

inline BoardCommand Cmd(std::uint16_t code) {
  BoardCommand command;
  command.code = code;
  return command;
}

// A request 500 that may complete on another thread.
class CommandRequest {
 public:
  CommandRequest(wdm::FileObject& file, const BoardCommand& command, std::uint32_t outputLength);
  ~CommandRequest();

  wdm::NTSTATUS Dispatch(vexo::VexoECATDevice& device);
  bool WaitDone(std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));
  bool Done() const;
  std::int32_t Result() const;
  Bytes Data() const;  // reply bytes after the result

 private:
  std::uint8_t header_[vexo::kDspCmdSendBufSize] = {};
  Bytes payload_;
  mutable std::mutex mutex_;
  std::condition_variable done_;
  bool completed_ = false;
  wdm::Irp irp_;
};

// The driver's millisecond clock stands still in these tests (see
// wdm::Clock::FreezeMilliseconds): a test moves it with the offset, or
// thaws it to see a limit pass in real time.
class SimDriverFixture : public ::testing::Test {
 protected:
  void SetUp() override { Build(2); }
  void TearDown() override;
  void Build(int networks);

  std::unique_ptr<wdm::FileObject> Open();
  void Close(std::unique_ptr<wdm::FileObject>& file);

  // Sends and waits for the request to complete (it may have gone pending).
  CommandRequest& Send(const BoardCommand& command, wdm::FileObject* file = nullptr);
  // Sends; returns once the handler returned (the request may be pending).
  CommandRequest& Start(const BoardCommand& command, wdm::FileObject* file = nullptr,
                        wdm::NTSTATUS* status = nullptr);
  // Any other request of the control code, answered at once.
  Reply Request(const Slots& slots, std::uint32_t outputLength = 128, std::uint32_t inputLength = 128);
  // The same on another open handle.
  Reply Request(wdm::FileObject& file, const Slots& slots, std::uint32_t outputLength = 128,
                std::uint32_t inputLength = 128);

  // Returns once the DPC run under way, if any, has finished (the DPC's
  // work after a request's completion or an image's copy is done then).
  void AwaitDpc() { device_->DpcForIsr(0, 0); }

  WdmNetCtxt& Ctx(int net) { return device_->NetCtxt(static_cast<unsigned>(net)); }
  // `PendCmdIdx` as far as `NumPendCmds` reaches, sorted.
  std::vector<std::uint16_t> Published(int net);
  std::uint32_t PendingCount();  // request 3

  std::unique_ptr<wdm::PhysicalDevice> pdo_;
  sim::Board* board_ = nullptr;
  std::unique_ptr<vexo::VexoECATDriver> driver_;
  vexo::VexoECATDevice* device_ = nullptr;
  std::unique_ptr<MiniFirmware> firmware_;
  SelfProcess process_;
  std::unique_ptr<wdm::FileObject> file_;
  std::deque<std::unique_ptr<CommandRequest>> requests_;
  std::size_t poolBaseline_ = 0;
};

}  // namespace drivertest
