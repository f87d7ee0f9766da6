#pragma once
// Whether this process may use the instance root at all, and the root held
// open once it may. Anybody may make the fallback root in /tmp before its
// user does, and whoever can change a root can read what the application
// writes there (its logs, its shared memory) and plant what it reads (its
// trace settings). So nothing under a root is opened, made or mapped before
// the root passed the checks a device open makes: the way to it
// (InstancePathRule.h); the root and its folders owned by the superuser,
// this user or the host's user, and writable by nobody outside the host's
// user and group. Before a host serves, the host's user is the one a device
// open would take: the superuser or the root's owner; the host's group is
// that of the device interface folder, or of the root while there is none.
//
// The root is made (when missing) and opened once, walking the way to it
// one entry at a time without following a link blindly, and checked through
// what was opened (RootCheck.cpp); the process then holds it open
// (TrustedRoot.h), and everything under it is reached beneath it
// (InstancePlace.h). A root is held for the environment that named it and
// the user and group the process runs as; a process that changes either, or
// whose root was removed, checks again.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "InstanceRootRule.h"
#include "TrustedRoot.h"

namespace win {

struct RootCheck {
  std::shared_ptr<const TrustedRoot> trusted;  // set when the root may be used
  std::string refusal;                         // which check failed, otherwise
  std::filesystem::path root;                  // the root checked
  std::vector<vexo::PassedOverRoot> passedOver;  // roots the rule passed over before it
};

// The instance root, held: checked (and made, when missing) the first time,
// and held from then on.
RootCheck CheckInstanceRoot();

// The root held for this environment, if one is (nothing is checked).
std::shared_ptr<const TrustedRoot> HeldRoot();

// The held root's path while one is held for this environment, else the
// root the rule picks (without making it).
std::filesystem::path HeldRootPath();

// Lets go of `root` when it was removed (or its descriptor is no longer
// this process's), so that the next use checks the environment's root again.
void ForgetRemovedRoot(const TrustedRoot& root);
// The same when the root's path names another folder now (the held one was
// renamed away and another made at its path).
void ForgetMovedRoot(const TrustedRoot& root);

// After a walk beneath `check`'s root failed: when that root is no longer
// there (StillThere), lets it go and checks the environment's root anew
// into `check`. Whether the walk is worth trying again.
bool CheckAgainWhenGone(RootCheck& check);

// For tests: called as a check of the instance root starts and once it
// passed, so that a test can change what lies at the root's path at those
// very moments. Null (the default) calls nothing.
enum class RootCheckMoment { Starting, Passed };
using RootCheckObserver = void (*)(RootCheckMoment moment, const std::filesystem::path& root);
void ObserveRootChecksForTests(RootCheckObserver observer);

}  // namespace win
