/*
 * Runs the driver on a simulated board with a small firmware and sends it requests through file
 * handles. Build sets up board, firmware, driver and a first handle in that order; TearDown takes
 * them down and compares the driver's pool use with the count taken before. Board commands may
 * complete later on another thread, so each is an object kept in requests_ until the driver is
 * gone. Direct requests use a local IRP and must be complete when Dispatch returns.
 */
#include "SimDriverFixture.h"

#include <algorithm>

#include "Clock.h"
#include "DriverPool.h"
#include "WdmRequest.h"

namespace drivertest {

// The request block holds the addresses of header_ and payload_, and the completion routine holds
// this object's own, so the object must not move or die while the driver has the IRP.
CommandRequest::CommandRequest(wdm::FileObject& file, const BoardCommand& command, std::uint32_t outputLength)
    : payload_(command.payload), irp_(wdm::IrpMajor::DeviceControl, &file, [this](wdm::Irp&) {
        // Notifying under the lock keeps a waiter from going on before the notification is done.
        std::lock_guard lock(mutex_);
        completed_ = true;
        done_.notify_all();
      }) {
  DspCmdHdr hdr{};
  hdr.SetFlags(command.flags);
  hdr.SetTarget(command.target);
  hdr.Code = command.code;
  hdr.Param = command.param;
  // A command may state a length that differs from its payload; without one the payload's size is
  // used.
  hdr.DataLen = command.dataLen.value_or(static_cast<std::uint16_t>(payload_.size()));
  std::memcpy(header_, &hdr, sizeof hdr);

  WdmReqBlock block{};
  block.SetReqCode(WdmReqCode::CommandToDsp);
  block.SetValue(1, static_cast<std::uint32_t>(command.net));
  block.SetAddress(2, header_);
  block.SetAddress(3, payload_.empty() ? nullptr : payload_.data());
  irp_.ioControlCode = vexo::kWdmIoctlCode;
  irp_.inputLength = sizeof block;
  irp_.outputLength = outputLength;
  // One buffer carries the block in and the reply out, so it needs the larger of both sizes.
  irp_.systemBuffer.assign(std::max<std::size_t>(sizeof block, outputLength), 0);
  std::memcpy(irp_.systemBuffer.data(), &block, sizeof block);
}

CommandRequest::~CommandRequest() {
  // Returns only once a completion running on another thread has finished.
  irp_.Complete(wdm::STATUS_SUCCESS, 0);
}

wdm::NTSTATUS CommandRequest::Dispatch(vexo::VexoECATDevice& device) { return device.Dispatch(irp_); }

bool CommandRequest::WaitDone(std::chrono::milliseconds deadline) {
  std::unique_lock lock(mutex_);
  // The condition also covers a completion that came before the wait. The deadline runs in real
  // time, even with the driver's clock frozen.
  return done_.wait_for(lock, deadline, [this] { return completed_; });
}

bool CommandRequest::Done() const {
  std::lock_guard lock(mutex_);
  return completed_;
}

std::int32_t CommandRequest::Result() const {
  std::lock_guard lock(mutex_);
  return vexo::ReplyResult(std::as_bytes(std::span(irp_.systemBuffer.data(), std::min<std::size_t>(irp_.Information(), irp_.systemBuffer.size()))));
}

Bytes CommandRequest::Data() const {
  std::lock_guard lock(mutex_);
  const std::size_t information = std::min<std::size_t>(irp_.Information(), irp_.systemBuffer.size());
  // Four bytes or fewer hold no data after the result.
  if (information <= 4) return {};
  return Bytes(irp_.systemBuffer.begin() + 4, irp_.systemBuffer.begin() + static_cast<std::ptrdiff_t>(information));
}

void SimDriverFixture::Build(int networks) {
  if (driver_) TearDown();
  // The driver's time limits pass only when a test moves the clock: a
  // loaded machine that is slow to run the firmware's thread costs no
  // command its answer.
  wdm::Clock::FreezeMilliseconds();
  // Taken before the driver exists, so that TearDown counts only what the driver left behind.
  poolBaseline_ = wdm::Pool::UsageOf(vexo::kDriverPoolTag).allocations;
  sim::BoardDescription description;
  description.networkCount = networks;
  auto board = std::make_unique<sim::Board>(description);
  // The device object takes over the board below; this plain pointer is good until pdo_ is reset.
  board_ = board.get();
  pdo_ = std::make_unique<wdm::PhysicalDevice>(std::move(board));
  firmware_ = std::make_unique<MiniFirmware>(*board_);
  driver_ = std::make_unique<vexo::VexoECATDriver>();
  ASSERT_EQ(driver_->DriverEntry(), wdm::STATUS_SUCCESS);
  ASSERT_EQ(driver_->AddDevice(*pdo_), wdm::STATUS_SUCCESS);
  device_ = static_cast<vexo::VexoECATDevice*>(driver_->Devices().at(0));
  ASSERT_EQ(device_->Start(), wdm::STATUS_SUCCESS);
  file_ = Open();
}

void SimDriverFixture::TearDown() {
  wdm::Clock::ThawMilliseconds();  // the stop's own time limits run on it
  // Closing goes through device_, so it must come before the unload. The checks on both pointers
  // allow for a Build that stopped early.
  if (file_) Close(file_);
  if (driver_) driver_->Unload();
  driver_.reset();
  device_ = nullptr;
  // Every request the driver kept has been completed by now.
  for (const auto& request : requests_) EXPECT_TRUE(request->Done());
  // The requests are freed only after the driver, which may still complete them while it unloads.
  requests_.clear();
  firmware_.reset();
  pdo_.reset();
  wdm::Clock::SetMillisecondOffset(0);
  EXPECT_EQ(wdm::Pool::UsageOf(vexo::kDriverPoolTag).allocations, poolBaseline_) << "driver pool memory leaked";
}

// TearDown closes only file_; a test closes the other handles it opens.
std::unique_ptr<wdm::FileObject> SimDriverFixture::Open() {
  auto file = std::make_unique<wdm::FileObject>(process_);
  wdm::Irp irp(wdm::IrpMajor::Create, file.get(), nullptr);
  EXPECT_EQ(device_->Dispatch(irp), wdm::STATUS_SUCCESS);
  return file;
}

void SimDriverFixture::Close(std::unique_ptr<wdm::FileObject>& file) {
  wdm::Irp cleanup(wdm::IrpMajor::Cleanup, file.get(), nullptr);
  EXPECT_EQ(device_->Dispatch(cleanup), wdm::STATUS_SUCCESS);
  wdm::Irp close(wdm::IrpMajor::Close, file.get(), nullptr);
  EXPECT_EQ(device_->Dispatch(close), wdm::STATUS_SUCCESS);
  file.reset();
}

// The request is stored before it is dispatched, so it outlives a pending command. The reference
// stays valid when the vector grows, because the vector holds only pointers.
CommandRequest& SimDriverFixture::Start(const BoardCommand& command, wdm::FileObject* file, wdm::NTSTATUS* status) {
  requests_.push_back(std::make_unique<CommandRequest>(file != nullptr ? *file : *file_, command,
                                                       4 + vexo::kDspMaxAnswerData));
  const wdm::NTSTATUS result = requests_.back()->Dispatch(*device_);
  if (status != nullptr) *status = result;
  return *requests_.back();
}

CommandRequest& SimDriverFixture::Send(const BoardCommand& command, wdm::FileObject* file) {
  CommandRequest& request = Start(command, file);
  EXPECT_TRUE(request.WaitDone()) << "board command " << command.code << " never completed";
  return request;
}

Reply SimDriverFixture::Request(const Slots& slots, std::uint32_t outputLength, std::uint32_t inputLength) {
  return Request(*file_, slots, outputLength, inputLength);
}

Reply SimDriverFixture::Request(wdm::FileObject& file, const Slots& slots, std::uint32_t outputLength,
                                std::uint32_t inputLength) {
  wdm::Irp irp(wdm::IrpMajor::DeviceControl, &file, nullptr);
  irp.ioControlCode = vexo::kWdmIoctlCode;
  irp.inputLength = inputLength;
  irp.outputLength = outputLength;
  irp.systemBuffer.assign(std::max(inputLength, outputLength), 0);
  // Only slots that fit whole are copied: an input length of 24 carries slots 0 to 2, and one of 2
  // carries none.
  for (std::size_t i = 0; i < slots.size() && (i + 1) * 8 <= inputLength; ++i)
    std::memcpy(irp.systemBuffer.data() + 8 * i, &slots[i], 8);
  Reply reply;
  reply.status = device_->Dispatch(irp);
  reply.information = irp.Information();
  reply.buffer = irp.systemBuffer;
  return reply;
}

std::vector<std::uint16_t> SimDriverFixture::Published(int net) {
  const WdmNetCtxt& ctx = Ctx(net);
  // The limit keeps the loop inside the index list whatever the shared count says.
  const unsigned count = std::min<unsigned>(vexo::LoadShared(ctx.NumPendCmds), vexo::kMaxPendCmds);
  std::vector<std::uint16_t> published;
  for (unsigned i = 0; i < count; ++i) published.push_back(vexo::LoadShared(ctx.PendCmdIdx[i]));
  std::sort(published.begin(), published.end());
  return published;
}

std::uint32_t SimDriverFixture::PendingCount() {
  const Reply reply = Request({3});
  return reply.DataAt<std::uint32_t>(4);
}

}  // namespace drivertest
