#pragma once
// The step each forked child of a peer has come to, in memory the children
// share with the parent: a child that hangs is reported at its step.

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <new>

namespace load_test {

class SharedSteps {
 public:
    explicit SharedSteps(int children) : size_(sizeof(std::atomic<int>) * static_cast<std::size_t>(children)) {
        void* memory = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        steps_ = memory != MAP_FAILED ? static_cast<std::atomic<int>*>(memory) : nullptr;
        for (int c = 0; steps_ != nullptr && c < children; ++c) new (&steps_[c]) std::atomic<int>(-1);
    }
    ~SharedSteps() {
        if (steps_ != nullptr) ::munmap(steps_, size_);
    }
    SharedSteps(const SharedSteps&) = delete;
    SharedSteps& operator=(const SharedSteps&) = delete;

    bool Valid() const { return steps_ != nullptr; }
    void Set(int child, int step) { steps_[child].store(step); }
    int Get(int child) const { return steps_[child].load(); }

 private:
    std::size_t size_;
    std::atomic<int>* steps_;
};

}  // namespace load_test
