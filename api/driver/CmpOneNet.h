#pragma once
// The compare notifications of one network: every application's objects in
// creation order, one per application and axis, with the lock that guards
// them. An object holds the one-shot compare condition of its axis in
// counts (the application hands it over with the condition it gives the
// board), the enable the application's board command switches, and the
// event the application waits on.
//
// In every input cycle each enabled object with an event takes the axis's
// command or feedback count from the new input image and, from its third
// sample on, tests the last two against its reference position; when the
// test holds the event is set. Nothing is tested while the axis's slave is
// not in OP.
//
// Every call but Prepare runs under `Lock`. Nodes are made before the lock
// is taken and linked by splicing; removed nodes and released events are
// handed back to the caller, which frees them after the lock is released,
// so nothing under the lock allocates or frees.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <optional>

#include "DriverPool.h"
#include "EventReference.h"
#include "SpinLock.h"
#include "WdmNetCtxt.h"

namespace vexo {

struct CmpOne {
  std::uint8_t Enable = 0;
  std::uint8_t CmpCntrType = 0;  // 0 command count, else feedback count
  std::uint8_t CmpMethod = 0;    // 0-6, any other value never fires
  std::int32_t CmpRefPos = 0;    // counts
  std::int32_t PrvActPos = 0;
  std::int32_t CurActPos = 0;
  std::uint32_t SampleCount = 0;  // positions taken since the handler or enable changed
  std::int32_t Owner = 0;         // application number of the handle
  std::uint16_t Axis = 0;
  std::uint8_t HandlerType = 0;  // 0: no notification
  std::unique_ptr<wdm::EventReference> NotiEvent;

  // One input cycle; true when the event was set.
  bool Check(const WdmNetCtxt& ctx, const std::uint8_t* image, std::uint32_t imageSize);
};

// Whether compare method `method` holds for a count moving from `previous` to `current`.
bool CmpOneFires(std::uint8_t method, std::int32_t previous, std::int32_t current, std::int32_t reference);

// Whether the axis's slave is in OP: the slave the host tables give the
// axis, else the first drive slave whose station address's low byte is the
// axis number plus 1.
bool CmpOneAxisReady(const WdmNetCtxt& ctx, unsigned axis);

class CmpOneNet {
 public:
  using Objects = std::list<CmpOne, DriverPoolAllocator<CmpOne>>;

  // Objects per network, so that the per-cycle walk stays bounded.
  static constexpr std::size_t kMaxObjects = 1024;

  // A one-entry node; nothing when memory is short. No lock held.
  static std::optional<Objects> Prepare();

  wdm::SpinLock Lock{wdm::LockRank::ServiceTable, "compare notifications"};

  // The application's object of the axis: found, or linked from `node`
  // (filled with the owner and axis); null when none exists and none can be
  // linked (no node, network full).
  CmpOne* FindOrLink(std::int32_t owner, std::uint16_t axis, std::optional<Objects>& node);
  Objects TakeOf(std::int32_t owner);
  Objects TakeAll();

  // Returns how many events were set.
  std::size_t OnInPDO(const WdmNetCtxt& ctx, const std::uint8_t* image, std::uint32_t imageSize);
  std::size_t Count() const { return objects_.size(); }

 private:
  Objects objects_;
};

}  // namespace vexo
