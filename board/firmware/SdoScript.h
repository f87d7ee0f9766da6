#pragma once
// The test script interface of a board's CoE transfers: an SDO transfer
// (upload or download) that the slave aborts, and uploads that the board
// answers late, as deferred answers. Safe from any thread.

#include <cstdint>
#include <map>
#include <mutex>

namespace sim {

class SdoScript {
 public:
  // The k-th SDO transfer on `network` from now on (k from 1; commands 47
  // and 48 counted together) is aborted with `abortCode`, whatever the
  // slave's dictionary holds; the transfer changes nothing. A new call
  // replaces the one waiting.
  void AbortNthTransfer(int network, std::uint32_t k, std::uint32_t abortCode);
  // Uploads on `network` are answered `cycles` of its cycles late (0: at once).
  void DelayUploads(int network, std::uint32_t cycles);
  void Clear();

  // --- The firmware's side, once per transfer: the abort code to answer, or 0.
  std::uint32_t TakeTransferFault(int network);
  std::uint32_t UploadDelay(int network) const;

 private:
  struct Fault {
    std::uint32_t remaining;  // transfers until the aborted one, that one included
    std::uint32_t abortCode;
  };

  mutable std::mutex mutex_;
  std::map<int, Fault> faults_;
  std::map<int, std::uint32_t> uploadDelays_;
};

}  // namespace sim
