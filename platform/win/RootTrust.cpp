// The root this process holds, kept for the environment that named it and
// the ids the process runs as: checked the first time it is asked for,
// handed out from then on, and let go once it was removed.

#include "RootTrust.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "ForkSafeLock.h"
#include "RootTrustInternal.h"

namespace win {
namespace {

// What a root is held for: the ids this process runs as and the variable
// that names the root (VEXOECAT_ROOT, else the XDG_RUNTIME_DIR the rule
// reads), as the environment has them now; the text views the environment.
struct Environment {
  std::uint64_t ids;
  bool named;  // by VEXOECAT_ROOT
  std::string_view text;
};

// The root held for the environment that named it and the ids this process
// runs as.
struct Held {
  std::uint64_t ids = 0;
  bool named = false;
  std::string text;
  std::shared_ptr<const TrustedRoot> root;
  std::vector<vexo::PassedOverRoot> passedOver;

  bool For(const Environment& environment) const {
    return root != nullptr && ids == environment.ids && named == environment.named && text == environment.text;
  }
};

constinit ForkSafeMutex g_heldLock(kHeldRootLock);

// Made before anything else of the library and ended after it (as the
// library is unloaded): what is ended then finds no root held any more and
// checks its own.
class HeldStore {
 public:
  constexpr HeldStore() = default;
  ~HeldStore() {
    std::lock_guard guard(g_heldLock);
    held_.reset();
    ended_ = true;
  }
  HeldStore(const HeldStore&) = delete;
  HeldStore& operator=(const HeldStore&) = delete;

  // Null once ended; only under g_heldLock.
  Held* Get() {
    if (ended_) return nullptr;
    if (!held_) held_.emplace();
    return &*held_;
  }

 private:
  std::optional<Held> held_;
  bool ended_ = false;
};

constinit HeldStore g_held;

// The ids a root was held for are taken again in a forked child (which may
// go on as another user before it uses the library), not on every call.
std::atomic<unsigned> g_forks{0};
[[maybe_unused]] const bool g_forksCounted =
    ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); }) == 0;

std::atomic<std::uint64_t> g_ids{~std::uint64_t{0}};  // user, group
std::atomic<unsigned> g_idsForks{~0u};

std::uint64_t Ids() {
  const unsigned forks = g_forks.load(std::memory_order_relaxed);
  if (g_idsForks.load(std::memory_order_acquire) == forks) return g_ids.load(std::memory_order_relaxed);
  const std::uint64_t ids = (std::uint64_t{::geteuid()} << 32) | ::getegid();
  g_ids.store(ids, std::memory_order_relaxed);
  g_idsForks.store(forks, std::memory_order_release);
  return ids;
}

// Read on every use, so that a test can give each case its own root: a
// root is held for the environment as it stands. Nothing is copied.
Environment CurrentEnvironment() {
  if (const char* root = std::getenv("VEXOECAT_ROOT"); root != nullptr && *root != '\0') return {Ids(), true, root};
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return {Ids(), false, runtime != nullptr ? runtime : ""};
}

std::shared_ptr<const TrustedRoot> HeldFor(const Environment& environment,
                                           std::vector<vexo::PassedOverRoot>* passedOver = nullptr) {
  std::lock_guard guard(g_heldLock);
  const Held* held = g_held.Get();
  if (held == nullptr || !held->For(environment)) return nullptr;
  if (passedOver != nullptr) *passedOver = held->passedOver;
  return held->root;
}

}  // namespace

RootCheck CheckInstanceRoot() {
  const Environment environment = CurrentEnvironment();
  RootCheck check;
  check.trusted = HeldFor(environment, &check.passedOver);
  // A held root stays held until it is removed (which a use that fails
  // finds: ForgetRemovedRoot).
  if (check.trusted) {
    check.root = check.trusted->Path();
    return check;
  }
  Held held{environment.ids, environment.named, std::string(environment.text), nullptr, {}};
  vexo::RootChoice choice = vexo::ChooseInstanceRoot();
  check = CheckAndHold(choice.root);
  check.passedOver = std::move(choice.passedOver);
  if (check.trusted) {
    held.root = check.trusted;
    held.passedOver = check.passedOver;
    std::lock_guard guard(g_heldLock);
    if (Held* slot = g_held.Get()) *slot = std::move(held);
  }
  return check;
}

std::shared_ptr<const TrustedRoot> HeldRoot() { return HeldFor(CurrentEnvironment()); }

namespace {

void Forget(const TrustedRoot& root) {
  std::lock_guard guard(g_heldLock);
  Held* held = g_held.Get();
  if (held != nullptr && held->root.get() == &root) *held = Held{};
}

}  // namespace

void ForgetRemovedRoot(const TrustedRoot& root) {
  if (!root.StillThere()) Forget(root);
}

void ForgetMovedRoot(const TrustedRoot& root) {
  if (root.PathNamesAnother()) Forget(root);
}

bool CheckAgainWhenGone(RootCheck& check) {
  if (!check.trusted || check.trusted->StillThere()) return false;
  ForgetRemovedRoot(*check.trusted);
  check = CheckInstanceRoot();
  return check.trusted != nullptr;
}

std::filesystem::path HeldRootPath() {
  if (const auto held = HeldRoot()) return held->Path();
  return vexo::InstanceRootFromEnvironment();
}

}  // namespace win
