#!/usr/bin/env bash
# Runs the tests of a built tree as a plain user, started by the superuser
# (CI does, after `make test`): scripts/plain-user-tests.sh [BUILD_DIR]
# [ctest arguments]. A test that needs the superuser or another user's
# identity has to skip with its reason rather than fail, and no test may
# leave anything of the user's behind in /tmp, /var/tmp, /run, /dev/shm or
# its home: the run fails on either.
#
# The user is `nobody` (PLAIN_USER=NAME names another), with an empty home
# of the run's own and nothing else set for it; JOBS tests (and builds) at
# once, by default as many as there are processors. It runs the tests where they
# were built when it can read the checkout and the build tree. When it
# cannot (a clone in a folder of mode 0700), it builds a copy of the
# checkout in a folder of its own and runs the tests there: a build tree
# names its own folders in the programs and test lists it holds, so a copy
# of the tree itself would still lead back to the unreachable one.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
[ $# -gt 0 ] && shift
user="${PLAIN_USER:-nobody}"
jobs="${JOBS:-$(nproc)}"

if [ "$(id -u)" -ne 0 ]; then
  echo "plain-user-tests: run it as the superuser: it runs the tests as the user $user" >&2
  exit 2
fi
uid="$(id -u "$user")"
gid="$(id -g "$user")"
if [ "$uid" -eq 0 ]; then
  echo "plain-user-tests: $user is the superuser; name a plain user with PLAIN_USER" >&2
  exit 2
fi

# The run's own folder: the user's home and whatever the run writes.
work="$(mktemp -d --tmpdir vexoecat-plain-user.XXXXXX)"
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
install -d -m 0700 -o "$uid" -g "$gid" "$work/home" "$work/run"

as_user() {
  env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 CCACHE_DISABLE=1 \
    setpriv --reuid="$uid" --regid="$gid" --clear-groups "$@"
}

# What of the user's lies in the shared folders, but for this run's own folder.
users_files() {
  find /tmp /var/tmp /run /dev/shm -xdev -path "$work" -prune -o -user "$uid" -print 2>/dev/null | sort
}

# Empty when the user can read everything in the checkout and the build
# tree; else the first thing it cannot read.
unreadable() {
  { as_user find "$source_dir" "$build_dir" -name .git -prune -o ! -readable -print -quit 2>&1 || true; } | head -n 1
}

before="$(users_files)"
missing="$(unreadable)"
if [ -z "$missing" ]; then
  echo "== Running the tests in $build_dir as the plain user $user"
  tests_dir="$work/run"
  printf 'subdirs([==[%s]==])\n' "$build_dir" | as_user tee "$tests_dir/CTestTestfile.cmake" >/dev/null
else
  echo "== The plain user $user cannot read all of the checkout and the build tree ($missing);"
  echo "== building a copy of the checkout as $user in $work/run"
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
      tar -C "$source_dir" --null -T - -cf -
  else
    tar -C "$source_dir" --exclude=./.git --exclude="./$(basename "$build_dir")" --exclude='./build*' -cf - .
  fi | as_user tar -C "$work/run" -xf -
  as_user make -C "$work/run" build JOBS="$jobs"
  tests_dir="$work/run/build"
fi

status=0
as_user ctest --test-dir "$tests_dir" --output-on-failure -j "$jobs" --timeout 300 "$@" || status=$?

left="$(comm -13 <(echo "$before") <(users_files))"
if [ -n "$left" ]; then
  echo "plain-user-tests: the tests left these of $user's behind:" >&2
  echo "$left" >&2
  status=1
fi
if [ -n "$(ls -A "$work/home")" ]; then
  echo "plain-user-tests: the tests left these in $user's home:" >&2
  (cd "$work/home" && find . -mindepth 1) >&2
  status=1
fi
exit $status
