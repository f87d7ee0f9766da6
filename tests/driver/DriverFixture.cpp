/*
 * Backs the driver tests with a board made of plain byte arrays, and drives the device under test
 * through the same requests a system would send. MakeBoard hands the board to a physical device,
 * loads the driver on it, starts the device and opens a first file; Open, Close, Request and
 * RequestAndReply then build one request each and pass it to the device's Dispatch. Register
 * accesses by the driver land in FakeBoard's Read and Write, which log them and consult the test's
 * hooks, while Peek32 and Poke32 reach the same bytes unlogged under the same lock. TearDown
 * undoes this in reverse order.
 */
#include "DriverFixture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <limits>

namespace drivertest {

namespace {
constexpr std::array<std::size_t, 4> kWindowSizes = {0x100, 0x10000, 0x10000, 0x1000};
}

FakeBoard::FakeBoard(std::uint16_t subsysId) : subsysId_(subsysId) {
  for (int w = 0; w < 4; ++w) windows_[w].assign(kWindowSizes[w], 0);
}

std::size_t FakeBoard::WindowSize(int window) const {
  return window >= 0 && window < 4 ? windows_[window].size() : 0;
}

template <class T>
T FakeBoard::Read(int window, std::uint32_t offset) {
  // The hook runs before mutex_ is taken. The DMA test's hooks take a lock of their own, and its
  // write hook calls Peek32 while holding it, so calling out with mutex_ held could deadlock two
  // threads.
  if (onRead) {
    if (const std::optional<std::uint32_t> modelled = onRead(window, offset, sizeof(T))) {
      std::lock_guard lock(mutex_);
      log_.push_back({false, window, offset, sizeof(T)});
      return static_cast<T>(*modelled);
    }
  }
  std::lock_guard lock(mutex_);
  log_.push_back({false, window, offset, sizeof(T)});
  T value{};
  // An access that does not fit whole is logged but reads as 0: four bytes at 0xFE of window 0
  // would end at 0x102, past its 0x100 bytes.
  if (window >= 0 && window < 4 && offset + sizeof(T) <= windows_[window].size())
    std::memcpy(&value, windows_[window].data() + offset, sizeof value);
  return value;
}

template <class T>
void FakeBoard::Write(int window, std::uint32_t offset, T value) {
  {
    std::lock_guard lock(mutex_);
    log_.push_back({true, window, offset, sizeof(T)});
    if (window >= 0 && window < 4 && offset + sizeof(T) <= windows_[window].size())
      std::memcpy(windows_[window].data() + offset, &value, sizeof value);
  }
  // Called after the lock is released, because hooks use Peek32 and Poke32, which take it again.
  // The hook already finds the new value in memory and may overwrite it.
  if (onWrite) onWrite(window, offset, sizeof(T), value);
}

void FakeBoard::Poke32(int window, std::uint32_t offset, std::uint32_t value) {
  std::lock_guard lock(mutex_);
  std::memcpy(windows_[window].data() + offset, &value, sizeof value);
}

std::uint32_t FakeBoard::Peek32(int window, std::uint32_t offset) {
  std::lock_guard lock(mutex_);
  std::uint32_t value;
  std::memcpy(&value, windows_[window].data() + offset, sizeof value);
  return value;
}

std::vector<FakeBoard::Access> FakeBoard::TakeLog() {
  std::lock_guard lock(mutex_);
  return std::exchange(log_, {});
}

SelfProcess::~SelfProcess() {
  for (std::size_t i = 0; i < views_.size(); ++i) ::munmap(reinterpret_cast<void*>(views_[i]), sizes_[i]);
}

bool SelfProcess::CopyFromUser(void* destination, std::uint64_t userAddress, std::size_t length) {
  iovec local{destination, length};
  iovec remote{reinterpret_cast<void*>(userAddress), length};
  // A short copy counts as failure too, though its first bytes may already have been written.
  return ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

bool SelfProcess::CopyToUser(std::uint64_t userAddress, const void* source, std::size_t length) {
  iovec local{const_cast<void*>(source), length};
  iovec remote{reinterpret_cast<void*>(userAddress), length};
  return ::process_vm_writev(::getpid(), &local, 1, &remote, 1, 0) == static_cast<ssize_t>(length);
}

std::uint64_t SelfProcess::MapBlock(const wdm::SharedBlock& block) {
  if (failMapping) return 0;
  void* view = ::mmap(nullptr, block.MappedSize(), PROT_READ | PROT_WRITE, MAP_SHARED, block.Fd(), 0);
  if (view == MAP_FAILED) return 0;
  // views_ and sizes_ run in parallel: munmap needs the length again, so both must grow and shrink
  // at the same index.
  views_.push_back(reinterpret_cast<std::uint64_t>(view));
  sizes_.push_back(block.MappedSize());
  return views_.back();
}

void SelfProcess::UnmapBlock(std::uint64_t userAddress) {
  for (std::size_t i = 0; i < views_.size(); ++i) {
    if (views_[i] != userAddress) continue;
    ::munmap(reinterpret_cast<void*>(userAddress), sizes_[i]);
    views_.erase(views_.begin() + static_cast<std::ptrdiff_t>(i));
    sizes_.erase(sizes_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  ADD_FAILURE() << "unmapping an address that is not a view";
}

int SelfProcess::ProcessId() const { return ::getpid(); }

std::unique_ptr<wdm::EventReference> SelfProcess::ReferenceEvent(std::uint64_t handle) {
  // The cast to int would otherwise cut a large handle down to some valid descriptor: 0x100000003
  // would become 3.
  if (handle > static_cast<std::uint64_t>(std::numeric_limits<int>::max())) return nullptr;
  const int duplicate = ::fcntl(static_cast<int>(handle), F_DUPFD_CLOEXEC, 0);
  return duplicate < 0 ? nullptr : wdm::EventReference::FromEventFd(duplicate);
}

std::int32_t Reply::Result() const { return DataAt<std::int32_t>(0); }

void DriverFixture::MakeBoard(std::uint16_t subsysId) {
  // Lets a test that SetUp has already given a board call this again with another subsystem id.
  if (driver_) TearDown();
  auto board = std::make_unique<FakeBoard>(subsysId);
  // Taken before the move; pdo_ receives the board, so this pointer is good only while that device
  // exists.
  board_ = board.get();
  pdo_ = std::make_unique<wdm::PhysicalDevice>(std::move(board));
  driver_ = std::make_unique<vexo::VexoECATDriver>();
  ASSERT_EQ(driver_->DriverEntry(), wdm::STATUS_SUCCESS);
  ASSERT_EQ(driver_->AddDevice(*pdo_), wdm::STATUS_SUCCESS);
  device_ = static_cast<vexo::VexoECATDevice*>(driver_->Devices().at(0));
  ASSERT_EQ(device_->Start(), wdm::STATUS_SUCCESS);
  file_ = Open(process_);
}

void DriverFixture::TearDown() {
  // The file goes first because closing it still dispatches to device_, which Unload ends. Both
  // checks allow for a MakeBoard that stopped at a failed assertion.
  if (file_) Close(file_);
  if (driver_) driver_->Unload();
  driver_.reset();
  pdo_.reset();
  device_ = nullptr;
}

std::unique_ptr<wdm::FileObject> DriverFixture::Open(SelfProcess& process, wdm::NTSTATUS* status) {
  auto file = std::make_unique<wdm::FileObject>(process);
  wdm::Irp irp(wdm::IrpMajor::Create, file.get(), nullptr);
  const wdm::NTSTATUS result = device_->Dispatch(irp);
  if (status != nullptr) *status = result;
  EXPECT_EQ(irp.Status(), result);
  return file;
}

void DriverFixture::Close(std::unique_ptr<wdm::FileObject>& file) {
  wdm::Irp cleanup(wdm::IrpMajor::Cleanup, file.get(), nullptr);
  EXPECT_EQ(device_->Dispatch(cleanup), wdm::STATUS_SUCCESS);
  wdm::Irp close(wdm::IrpMajor::Close, file.get(), nullptr);
  EXPECT_EQ(device_->Dispatch(close), wdm::STATUS_SUCCESS);
  file.reset();
}

Reply DriverFixture::Request(wdm::FileObject& file, const Slots& slots, std::uint32_t outputLength,
                             std::uint32_t inputLength, std::uint32_t ioControlCode) {
  wdm::Irp irp(wdm::IrpMajor::DeviceControl, &file, nullptr);
  irp.ioControlCode = ioControlCode;
  irp.inputLength = inputLength;
  irp.outputLength = outputLength;
  // One buffer carries input and reply, so it has the larger size. The 0xEE fill makes reply bytes
  // beyond the input that the driver left alone recognisable.
  irp.systemBuffer.assign(std::max(inputLength, outputLength), 0xEE);
  for (std::size_t i = 0; i < slots.size() && (i + 1) * 8 <= inputLength; ++i)
    std::memcpy(irp.systemBuffer.data() + 8 * i, &slots[i], 8);
  // Two slots in a 128-byte input leave bytes 16 to 127 as zeros, so unset arguments read as 0 and
  // not as the fill.
  if (slots.size() * 8 < inputLength)
    std::memset(irp.systemBuffer.data() + slots.size() * 8, 0, inputLength - slots.size() * 8);
  Reply reply;
  reply.status = device_->Dispatch(irp);
  EXPECT_EQ(irp.Status(), reply.status);
  reply.information = irp.Information();
  reply.buffer = irp.systemBuffer;
  return reply;
}

Reply DriverFixture::RequestAndReply(wdm::FileObject& file, wdm::IrpMajor major, std::uint32_t length) {
  wdm::Irp irp(major, &file, nullptr);
  irp.length = length;
  Reply reply;
  // The outcome is taken from the request itself. The reply's buffer stays empty, so Result and
  // DataAt must not be used on it.
  device_->Dispatch(irp);
  reply.status = irp.Status();
  reply.information = irp.Information();
  return reply;
}

}  // namespace drivertest
