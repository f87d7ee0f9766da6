#pragma once
// The CoE side of a slave's mailbox: its object dictionary and the SDO
// Information exchange in progress (one per slave). The mailbox works in
// PRE-OP, SAFE-OP and OP; a slave in INIT (or BOOT, where only file access
// runs) or absent answers no CoE request. Not thread-safe: the slave's
// network guards it.

#include <cstdint>
#include <utility>

#include "slaves/AlState.h"
#include "slaves/CoeDictionary.h"
#include "slaves/SdoInfo.h"

namespace sim {

class CoeMailbox {
 public:
  explicit CoeMailbox(CoeDictionary dictionary = {}) : dictionary_(std::move(dictionary)) {}

  static constexpr bool Available(std::uint8_t alState) {
    const std::uint8_t state = alState & al::kStateMask;
    return state == al::kPreOp || state == al::kSafeOp || state == al::kOp;
  }

  CoeDictionary& Dictionary() { return dictionary_; }
  const CoeDictionary& Dictionary() const { return dictionary_; }
  sdoinfo::Exchange& InfoExchange() { return exchange_; }
  const sdoinfo::Exchange& InfoExchange() const { return exchange_; }

  // The slave powered up: every entry back to its default value, no
  // exchange in progress.
  void PowerUp() {
    dictionary_.RestoreDefaults();
    exchange_.Drop();
  }
  // The slave's link came back: its entries keep their values, no exchange
  // is in progress.
  void LinkRestored() { exchange_.Drop(); }

 private:
  CoeDictionary dictionary_;
  sdoinfo::Exchange exchange_;
};

}  // namespace sim
