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
# of the tree itself would still lead back to the unreachable one. CI spares
# itself that second build: it builds in a copy the user can read from the
# start (see .ci/run).
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
[ $# -gt 0 ] && shift
jobs="${JOBS:-$(nproc)}"
source "$source_dir/scripts/plain-user.sh"
plain_user_init plain-user-tests

# The run's own folder: the user's home and whatever the run writes.
work="$(mktemp -d --tmpdir vexoecat-plain-user.XXXXXX)"
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
install -d -m 0700 -o "$plain_uid" -g "$plain_gid" "$work/home" "$work/run"
plain_home="$work/home"

# What of the user's lies in the shared folders, but for this run's own folder.
# A file that goes away while the folders are read (another program's) is
# no error.
users_files() {
  { find /tmp /var/tmp /run /dev/shm -xdev -path "$work" -prune -o -user "$plain_uid" -print 2>/dev/null || true; } |
    sort
}

before="$(users_files)"
missing="$(plain_user_unreadable "$source_dir" "$build_dir")"
if [ -z "$missing" ]; then
  echo "== Running the tests in $build_dir as the plain user $plain_user"
  tests_dir="$work/run"
  printf 'subdirs([==[%s]==])\n' "$build_dir" | as_plain_user tee "$tests_dir/CTestTestfile.cmake" >/dev/null
else
  echo "== The plain user $plain_user cannot read all of the checkout and the build tree ($missing);"
  echo "== building a copy of the checkout as $plain_user in $work/run"
  checkout_archive "$source_dir" "$build_dir" | as_plain_user tar -C "$work/run" -xf -
  as_plain_user make -C "$work/run" build JOBS="$jobs"
  tests_dir="$work/run/build"
fi

status=0
as_plain_user ctest --test-dir "$tests_dir" --output-on-failure -j "$jobs" --timeout 300 "$@" || status=$?

left="$(comm -13 <(echo "$before") <(users_files))"
if [ -n "$left" ]; then
  echo "plain-user-tests: the tests left these of $plain_user's behind:" >&2
  echo "$left" >&2
  status=1
fi
if [ -n "$(ls -A "$work/home")" ]; then
  echo "plain-user-tests: the tests left these in $plain_user's home:" >&2
  (cd "$work/home" && find . -mindepth 1) >&2
  status=1
fi
exit $status
