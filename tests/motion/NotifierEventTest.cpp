// The compare notifier's event after the application closed its number and
// made an eventfd of its own there: the worker takes nothing from the
// application's event and ends, the next registration makes a new event
// that works, and the application's event stays open with its signal.

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

#include "CmpOneNoti.h"
#include "WaitUntil.h"

namespace {

std::atomic<int> g_calls{0};
void Count(std::uint64_t) { ++g_calls; }

// Sets the event open at `fd` as the driver does (its own reference).
void Signal(int fd) {
    const std::uint64_t one = 1;
    ASSERT_EQ(::write(fd, &one, sizeof one), static_cast<ssize_t>(sizeof one));
}

TEST(NotifierEvent, AnEventfdTheApplicationMadeAtTheEventsNumberKeepsItsSignal) {
    CCmpOneNoti notifier;
    notifier.SetHandler(vexo::kCmpHandlerFunction, reinterpret_cast<std::intptr_t>(&Count), 0, 0);
    ASSERT_TRUE(notifier.CreateEvent());
    ASSERT_TRUE(notifier.StartWorker());
    const int number = static_cast<int>(notifier.EventHandle());
    const int driversReference = ::dup(number);
    ASSERT_GE(driversReference, 0);

    // The application's own event, signalled, at the event's number.
    const int application = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ASSERT_EQ(::dup2(application, number), number);
    ::close(application);
    Signal(number);
    // The driver sets the notifier's event, which wakes the worker.
    Signal(driversReference);

    // A new registration makes a new event, whose signals are delivered.
    ASSERT_TRUE(notifier.CreateEvent());
    ASSERT_TRUE(notifier.StartWorker());
    ASSERT_NE(notifier.EventHandle(), number);
    Signal(static_cast<int>(notifier.EventHandle()));
    EXPECT_TRUE(fixtures::WaitUntil([] { return g_calls == 1; }));
    notifier.Close();
    EXPECT_EQ(g_calls, 1) << "the application's signal was taken for the notifier's";

    std::uint64_t value = 0;
    EXPECT_EQ(::read(number, &value, sizeof value), static_cast<ssize_t>(sizeof value)) << "closed, or emptied";
    EXPECT_EQ(value, 1u);
    ::close(number);
    ::close(driversReference);
}

}  // namespace
