#!/usr/bin/env bash
# Runs the tests of a built tree with ctest and ends with why each test that
# did not run was skipped: scripts/run-tests.sh [BUILD_DIR] [ctest arguments]
# (`make test` runs it). ctest names a skipped test only ("(Skipped)"); the
# reason is what the test said when it skipped, taken from the run's JUnit
# record. Run by another user than the build tree's owner (the superuser
# running the tests a plain user's run skipped), ctest keeps its records in a
# folder of the run's own, so that the tree stays its owner's.
set -euo pipefail

source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$(cd "${1:-$source_dir/build}" && pwd)"
[ $# -gt 0 ] && shift

work="$(mktemp -d --tmpdir vexoecat-tests.XXXXXX)"
trap 'rm -rf "$work"' EXIT
tests_dir="$build_dir"
if [ "$(stat -c %u "$build_dir")" != "$(id -u)" ]; then
  tests_dir="$work/run"
  mkdir "$tests_dir"
  printf 'subdirs([==[%s]==])\n' "$build_dir" >"$tests_dir/CTestTestfile.cmake"
fi

status=0
ctest --test-dir "$tests_dir" --output-junit "$work/junit.xml" "$@" || status=$?

# Each skipped test with the lines it wrote between gtest's "Skipped" and its
# "[  SKIPPED ]" line: the message given to the skip.
reasons() {
  awk '
    function unescape(text) {
      gsub(/&lt;/, "<", text); gsub(/&gt;/, ">", text); gsub(/&quot;/, "\"", text)
      gsub(/&apos;/, "\047", text); gsub(/&amp;/, "\\&", text)
      return text
    }
    function report() {
      if (skipped) printf "\t%s: %s\n", name, (reason == "" ? "(it gave no reason)" : reason)
      skipped = 0; reading = 0; reason = ""
    }
    /<testcase / {
      report()
      match($0, /name="[^"]*"/)
      name = unescape(substr($0, RSTART + 6, RLENGTH - 7))
      next
    }
    /<skipped/ { skipped = 1; next }
    skipped && /: Skipped$/ { reading = 1; next }
    reading && /^\[  SKIPPED \]/ { reading = 0; next }
    reading && NF { reason = reason (reason == "" ? "" : " ") unescape($0) }
    /<\/testcase>/ { report() }
  ' "$work/junit.xml"
}

if [ -s "$work/junit.xml" ]; then
  skipped="$(reasons)"
  if [ -n "$skipped" ]; then
    echo
    echo "Why the tests that did not run were skipped:"
    echo "$skipped"
    if [ "$(id -u)" -ne 0 ]; then
      names="$(echo "$skipped" | sed -e 's/^\t//' -e 's/: .*//' -e 's/\./\\./g' | paste -sd '|')"
      echo "Those that need the superuser run with: sudo $0 $build_dir -R '^($names)\$'"
    fi
  fi
fi
exit $status
