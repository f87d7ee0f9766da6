/*
 * Builds a simulated board, loads the driver on it, serves the device through an embedded host and
 * opens one handle for the tests to send commands through. A command is packed into a block of
 * 64-bit slots, started as an asynchronous control request, and its reply split into a result and
 * data. Build and TearDown bracket this state: each layer refers to the one below, so they go up
 * in one order and come down in nearly the reverse. Pending indexes are read straight from the
 * handle's mapped views.
 */
#include "HostedSimBoard.h"

#include <algorithm>
#include <cstring>

#include "Clock.h"
#include "DspCmdHdr.h"
#include "SharedWord.h"
#include "WdmRequest.h"

namespace e2e {

namespace {

// The block carries the addresses of header and payload, not their bytes, so both buffers must
// stay in place until the request completes. An empty payload is sent as address 0 with length 0.
void FillBlock(std::uint64_t (&block)[16], const CommandSpec& command, std::uint8_t (&header)[24], Bytes& payload) {
  DspCmdHdr hdr{};
  hdr.SetFlags(command.flags);
  hdr.SetTarget(vexo::kDspTargetNet);
  hdr.Code = command.code;
  hdr.Param = command.param;
  hdr.DataLen = static_cast<std::uint16_t>(payload.size());
  std::memcpy(header, &hdr, sizeof hdr);
  block[0] = static_cast<std::uint64_t>(WdmReqCode::CommandToDsp);
  block[1] = static_cast<std::uint64_t>(command.net);
  block[2] = reinterpret_cast<std::uintptr_t>(header);
  block[3] = payload.empty() ? 0 : reinterpret_cast<std::uintptr_t>(payload.data());
}

// The first four reply bytes are the result and the rest is data: 7 bytes give the result and 3
// data bytes. A failed or shorter completion leaves result 0 and no data.
CommandResult ResultOf(const win::IoCompletion& done, const std::uint8_t* reply) {
  CommandResult result;
  result.error = done.error;
  if (done.error == win::IoError::kSuccess && done.bytes >= 4) {
    std::memcpy(&result.result, reply, 4);
    result.data.assign(reply + 4, reply + done.bytes);
  }
  return result;
}

}  // namespace

CommandResult SendCommand(win::DeviceHandle& handle, const CommandSpec& command) {
  CommandInFlight request(handle, command);
  return request.Wait();
}

CommandInFlight::CommandInFlight(win::DeviceHandle& handle, const CommandSpec& command)
    : handle_(handle), payload_(command.payload) {
  // Passes the member copy of the payload, since the caller's command may be gone before the
  // request completes.
  FillBlock(block_, command, header_, payload_);
  started_ = handle_.StartIoControl(vexo::kWdmIoctlCode, block_, sizeof block_, reply_, sizeof reply_, io_);
}

CommandResult CommandInFlight::Wait() {
  if (started_ != win::IoError::kIoPending) return {started_, 0, {}};
  return ResultOf(handle_.Wait(io_), reply_);
}

void HostedSimBoard::Build(int networks) {
  // A test may call Build again for another port count. The old set goes first, and since TearDown
  // thaws the clock, the freeze must follow it.
  if (driver_) TearDown();
  // The driver's time limits pass only when a test moves its clock: a
  // loaded machine that is slow to run the firmware costs no command its
  // answer.
  wdm::Clock::FreezeMilliseconds();
  root_ = std::make_unique<testing_support::ScopedInstanceRoot>();
  sim::BoardDescription description;
  description.networkCount = networks;
  board_ = std::make_unique<sim::SimulatedBoard>(description);
  pdo_ = std::make_unique<wdm::PhysicalDevice>(std::make_unique<host::BoardBusLink>(board_->Hardware()));
  driver_ = std::make_unique<vexo::VexoECATDriver>();
  ASSERT_EQ(driver_->DriverEntry(), wdm::STATUS_SUCCESS);
  ASSERT_EQ(driver_->AddDevice(*pdo_), wdm::STATUS_SUCCESS);
  device_ = static_cast<vexo::VexoECATDevice*>(driver_->Devices().at(0));
  ASSERT_EQ(device_->Start(), wdm::STATUS_SUCCESS);
  host_ = std::make_unique<host::DeviceHost>(root_->Path());
  host_->Serve(*device_);
  handle_ = OpenHandle();
  ASSERT_TRUE(handle_);
}

std::unique_ptr<win::DeviceHandle> HostedSimBoard::OpenHandle() {
  win::DWORD error = 0;
  auto handle = win::DeviceHandle::Open((host_->InterfaceFolder() / device_->Name()).string(), error);
  EXPECT_TRUE(handle) << "open failed: " << error;
  return handle;
}

// The null checks let this run after a Build that stopped at a failed assertion.
void HostedSimBoard::TearDown() {
  wdm::Clock::ThawMilliseconds();  // the stop's own time limits run on it
  if (handle_) handle_->Close();
  handle_.reset();
  if (host_) host_->Stop();
  if (board_) board_->StopCycles();
  if (driver_) driver_->Unload();
  host_.reset();
  driver_.reset();
  device_ = nullptr;
  pdo_.reset();
  board_.reset();
  root_.reset();
  // The offset is static, so it would otherwise carry over into the next test.
  wdm::Clock::SetMillisecondOffset(0);
}

std::uint32_t HostedSimBoard::PendingCount() {
  std::uint64_t block[16] = {static_cast<std::uint64_t>(WdmReqCode::GetDebugData)};
  std::uint8_t reply[8] = {};
  const win::IoCompletion done = handle_->IoControl(vexo::kWdmIoctlCode, block, sizeof block, reply, sizeof reply);
  std::uint32_t count = 0;
  // The count follows the four-byte result; a failed or short reply reads as 0.
  if (done.error == win::IoError::kSuccess && done.bytes == sizeof reply) std::memcpy(&count, reply + 4, sizeof count);
  return count;
}

const WdmNetCtxt& HostedSimBoard::Ctx(int net) const {
  // The views in the driver's order: context, input image, output image per network.
  return *reinterpret_cast<const WdmNetCtxt*>(handle_->Views()[static_cast<std::size_t>(3 * net)].Data());
}

std::vector<std::uint16_t> HostedSimBoard::Published(int net) const {
  const WdmNetCtxt& ctx = Ctx(net);
  // Bounds the loop by the array size whatever count the shared memory holds.
  const unsigned count = std::min<unsigned>(vexo::LoadShared(ctx.NumPendCmds), vexo::kMaxPendCmds);
  std::vector<std::uint16_t> published;
  for (unsigned i = 0; i < count; ++i) published.push_back(vexo::LoadShared(ctx.PendCmdIdx[i]));
  std::sort(published.begin(), published.end());
  return published;
}

}  // namespace e2e
