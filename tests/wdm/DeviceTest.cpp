/*
 * Checks the device, driver, request queue, trace and request-completion code of the wdm layer,
 * with a NullBus under each physical device. Device events go into one shared string log, so a
 * test can compare the order of start, stop, remove and destruction across units. In the queue
 * tests the test code plays the part of the finishing hardware: it completes the running request
 * first and then calls StartNextPacket, which lets the next one start. The last test holds one
 * completion inside its handler while a second thread tries to complete the same request.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Driver.h"
#include "NullBus.h"
#include "RequestQueue.h"
#include "Trace.h"

namespace {

using wdm_tests::NullBus;

struct Events {
  std::vector<std::string> log;
};

// Overrides Create alone among the request kinds, so what Dispatch answers for the others comes
// from the base class. The log is held by reference and the destructor writes to it too, so Events
// must outlive the device.
class CreateOnlyDevice : public wdm::PnpDevice {
 public:
  CreateOnlyDevice(std::string name, wdm::PhysicalDevice& pdo, Events& events)
      : PnpDevice(std::move(name), pdo), events_(events) {}
  ~CreateOnlyDevice() override { events_.log.push_back("destroyed " + Name()); }

 protected:
  wdm::NTSTATUS Create(wdm::Irp& irp) override { return CompleteRequest(irp, wdm::STATUS_SUCCESS); }
  wdm::NTSTATUS OnStartDevice() override {
    events_.log.push_back("start " + Name());
    return wdm::STATUS_SUCCESS;
  }
  wdm::NTSTATUS OnStopDevice() override {
    events_.log.push_back("stop " + Name());
    return wdm::STATUS_SUCCESS;
  }
  wdm::NTSTATUS OnRemoveDevice() override {
    events_.log.push_back("remove " + Name());
    return wdm::STATUS_SUCCESS;
  }

 private:
  Events& events_;
};

class TestDriver : public wdm::Driver {
 public:
  explicit TestDriver(Events& events) : events_(events) {}
  wdm::NTSTATUS AddDevice(wdm::PhysicalDevice& pdo) override {
    // The driver takes ownership here. Numbers follow the order of the AddDevice calls, from 0:
    // the first device becomes Test0, the second Test1.
    AdoptDevice(std::make_unique<CreateOnlyDevice>(wdm::UnitName("Test", unit_++), pdo, events_));
    return wdm::STATUS_SUCCESS;
  }

 private:
  Events& events_;
  std::uint32_t unit_ = 0;
};

TEST(PnpDeviceTest, RoutesHandledKindsAndRefusesTheRestWithNotImplemented) {
  Events events;
  wdm::PhysicalDevice pdo(std::make_unique<NullBus>());
  CreateOnlyDevice device("Test0", pdo, events);
  for (auto major : {wdm::IrpMajor::Create, wdm::IrpMajor::Close, wdm::IrpMajor::Cleanup, wdm::IrpMajor::Read,
                     wdm::IrpMajor::Write, wdm::IrpMajor::DeviceControl, wdm::IrpMajor::Pnp, wdm::IrpMajor::Power,
                     wdm::IrpMajor::SystemControl}) {
    // Counted afresh for each kind: a refused request must also be completed, and exactly once,
    // just like one that succeeds.
    int completions = 0;
    wdm::Irp irp(major, nullptr, [&](wdm::Irp&) { ++completions; });
    const wdm::NTSTATUS expected = major == wdm::IrpMajor::Create ? wdm::STATUS_SUCCESS : wdm::STATUS_NOT_IMPLEMENTED;
    EXPECT_EQ(device.Dispatch(irp), expected);
    EXPECT_EQ(irp.Status(), expected);
    EXPECT_EQ(completions, 1);
  }
}

TEST(PnpDeviceTest, DriverNamesUnitsInOrderAndUnloadStopsRemovesAndDestroys) {
  Events events;
  // Declared outside the block, as the log is, because the driver's devices refer to both until
  // they are destroyed.
  wdm::PhysicalDevice pdo0(std::make_unique<NullBus>());
  wdm::PhysicalDevice pdo1(std::make_unique<NullBus>());
  {
    TestDriver driver(events);
    ASSERT_EQ(driver.DriverEntry(), wdm::STATUS_SUCCESS);
    driver.AddDevice(pdo0);
    driver.AddDevice(pdo1);
    auto devices = driver.Devices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0]->Name(), "Test0");
    EXPECT_EQ(devices[1]->Name(), "Test1");
    EXPECT_EQ(driver.FindDevice("Test1"), devices[1]);
    EXPECT_EQ(devices[0]->Start(), wdm::STATUS_SUCCESS);
    EXPECT_EQ(devices[0]->Start(), wdm::STATUS_SUCCESS);  // already started: no second OnStartDevice
    driver.Unload();
    EXPECT_TRUE(driver.Devices().empty());
  }
  // Unload takes the units last to first and finishes one, destruction included, before it touches
  // the next. Test1 was never started, so it has no stop entry; Test0 has a single start entry for
  // its two Start calls.
  const std::vector<std::string> expected = {"start Test0", "remove Test1", "destroyed Test1",
                                             "stop Test0",  "remove Test0", "destroyed Test0"};
  EXPECT_EQ(events.log, expected);
}

// By default StartIo only notes the request and leaves it running, so the test decides when it
// ends.
class RecordingQueue : public wdm::RequestQueue {
 public:
  std::vector<wdm::Irp*> started;
  bool completeAtOnce = false;

 protected:
  void StartIo(wdm::Irp& irp) override {
    started.push_back(&irp);
    if (completeAtOnce) {
      irp.Complete(wdm::STATUS_SUCCESS, 0);
      // Called from within StartIo, so the queue must cope with being re-entered before StartIo
      // has returned.
      StartNextPacket();
    }
  }
};

TEST(RequestQueueTest, StartsOneAtATimeAndCleanUpCancelsOnlyThatFilesWaitingRequests) {
  RecordingQueue queue;
  // Made-up addresses with no object behind them: they only tell one file from another and must
  // not be dereferenced.
  wdm::FileObject* fileA = reinterpret_cast<wdm::FileObject*>(0x10);
  wdm::FileObject* fileB = reinterpret_cast<wdm::FileObject*>(0x20);
  wdm::Irp first(wdm::IrpMajor::Read, fileA, nullptr), second(wdm::IrpMajor::Read, fileA, nullptr),
      third(wdm::IrpMajor::Read, fileB, nullptr);
  EXPECT_EQ(queue.QueueIrp(first), wdm::STATUS_PENDING);
  queue.QueueIrp(second);
  queue.QueueIrp(third);
  ASSERT_EQ(queue.started.size(), 1u);
  EXPECT_TRUE(first.IsPending());
  // Both first and second belong to fileA, but first has already been handed to StartIo, so only
  // second is cancelled. The request of fileB keeps its place.
  queue.CleanUp(fileA);
  EXPECT_EQ(second.Status(), wdm::STATUS_CANCELLED);
  EXPECT_EQ(first.Status(), wdm::STATUS_PENDING);  // running, not touched
  first.Complete(wdm::STATUS_SUCCESS, 0);
  // Skips the cancelled second: the requests started are first, then third.
  queue.StartNextPacket();
  ASSERT_EQ(queue.started.size(), 2u);
  EXPECT_EQ(queue.started[1], &third);
  third.Complete(wdm::STATUS_SUCCESS, 0);
  queue.StartNextPacket();
  EXPECT_FALSE(queue.Busy());
}

TEST(RequestQueueTest, RequestsCompletedInsideStartIoDrainTheQueue) {
  RecordingQueue queue;
  queue.completeAtOnce = true;
  std::vector<std::unique_ptr<wdm::Irp>> irps;
  for (int i = 0; i < 100; ++i) {
    irps.push_back(std::make_unique<wdm::Irp>(wdm::IrpMajor::Write, nullptr, nullptr));
    // Each request ends inside its own QueueIrp call, so the queue is idle again before the next
    // one arrives.
    queue.QueueIrp(*irps.back());
  }
  EXPECT_EQ(queue.started.size(), 100u);
  EXPECT_FALSE(queue.Busy());
  for (auto& irp : irps) EXPECT_EQ(irp->Status(), wdm::STATUS_SUCCESS);
}

TEST(TraceTest, CaptureSeesChannelAndDebugLinesWithTheirLevels) {
  wdm::TraceCapture capture;
  wdm::TraceLine(3, "Device %d failed status %x\n", 2, 0xC000009Au);
  wdm::DebugPrint("PCI-Memory%d Init OK!\n", 1);
  auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].output, wdm::TraceOutput::Channel);
  EXPECT_EQ(lines[0].level, 3);
  EXPECT_EQ(lines[0].text, "Device 2 failed status c000009a\n");
  EXPECT_EQ(lines[1].output, wdm::TraceOutput::Debug);
  EXPECT_TRUE(capture.Contains("PCI-Memory1"));
}

}  // namespace

// The first completion wins; a later one, from any thread, changes nothing
// and returns only once the first has left its completion handler (the host
// frees a request after such a call).
TEST(IrpCompletionTest, FirstCompletionWinsAndLaterCallsWaitForItsHandler) {
  std::atomic<bool> inHandler{false};
  std::atomic<bool> release{false};
  std::atomic<bool> handlerLeft{false};
  int handlerRuns = 0;
  wdm::Irp irp(wdm::IrpMajor::DeviceControl, nullptr, [&](wdm::Irp&) {
    ++handlerRuns;
    inHandler = true;
    while (!release) std::this_thread::yield();
    handlerLeft = true;
  });
  irp.outputLength = 4;
  std::thread first([&] { irp.Complete(wdm::STATUS_SUCCESS, 99); });
  while (!inHandler) std::this_thread::yield();

  std::atomic<bool> laterReturned{false};
  // Started only once the handler is known to be running, so this call is certain to be the later
  // of the two.
  std::thread later([&] {
    irp.Complete(wdm::STATUS_CANCELLED, 0);
    EXPECT_TRUE(handlerLeft.load());
    laterReturned = true;
  });
  // Holds whether or not the thread has reached Complete yet; the check of handlerLeft inside the
  // thread is what shows that the call waited.
  EXPECT_FALSE(laterReturned.load());
  // Must come before the joins: the first thread spins in the handler until this is set.
  release = true;
  first.join();
  later.join();
  EXPECT_TRUE(laterReturned.load());
  EXPECT_EQ(handlerRuns, 1);
  EXPECT_EQ(irp.Status(), wdm::STATUS_SUCCESS);
  EXPECT_EQ(irp.Information(), 4u);  // clamped to the output length
}
