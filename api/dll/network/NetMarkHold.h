#pragma once
// A hold of one of a network's owned marks (NetMarks.h: the download of a
// configuration file, the house-keeping's download of the saved
// configuration, a distributed-clock set-up) for the life of the object.
// The driver keeps the hold for this process and ends it should the process
// end first, so a mark never outlives the work it guards.

#include <cstdint>

namespace vexo {

class NetMarkHold {
 public:
    enum class Kind {
        Shared,     // taken beside other holders; the mark stays set until the last gives it back
        Exclusive,  // refused while the mark is set (by whoever set it)
    };

    NetMarkHold(int net, std::uint32_t mark, Kind kind);
    ~NetMarkHold() { Release(); }
    NetMarkHold(const NetMarkHold&) = delete;
    NetMarkHold& operator=(const NetMarkHold&) = delete;

    // False when the mark was refused or could not be asked for.
    bool Held() const { return held_; }
    // Gives the mark back now; nothing when it is not held.
    void Release();

 private:
    const int net_;
    const std::uint32_t mark_;
    bool held_;
};

}  // namespace vexo
