#!/usr/bin/env bash
# The demo: starts the driver host vexoecatd with its built-in simulated
# board in an instance root of its own, runs the quickstart application, the
# single-axis example and the homing example against it, shows the machine
# with vexoecat-sim, and stops the host again. Nothing outside the instance
# root is touched.
#
#   examples/run-demo.sh [BUILD_DIR]
set -euo pipefail

build_dir=${1:-build}
host_bin="$build_dir/host/vexoecatd"
app_bin="$build_dir/examples/quickstart"
axis_bin="$build_dir/examples/singleaxis"
homing_bin="$build_dir/examples/homing"
sim_bin="$build_dir/host/vexoecat-sim"
mkcfg_bin="$build_dir/board/vexoecat-mkcfg"
for bin in "$host_bin" "$app_bin" "$axis_bin" "$homing_bin" "$sim_bin" "$mkcfg_bin"; do
  [ -x "$bin" ] || { echo "demo: $bin is missing; build first (make demo does)" >&2; exit 1; }
done

root=$(mktemp -d /tmp/vexoecat-demo.XXXXXX)
host_pid=
# The host is no child of this shell: it is waited for until it has ended.
stop_host() {
  kill -TERM "$host_pid" 2>/dev/null || true
  for _ in $(seq 1 600); do
    kill -0 "$host_pid" 2>/dev/null || break
    sleep 0.05
  done
  host_pid=
}
cleanup() {
  if [ -n "$host_pid" ]; then stop_host; fi
  rm -rf "$root"
}
trap cleanup EXIT

say() { printf '\n== %s\n' "$*"; }

say "1. Starting the driver host vexoecatd with one simulated two-port board"
echo "   instance root: $root (device sockets, named objects and settings live here)"
# --background returns once the host serves the board's device.
host_pid=$("$host_bin" --root "$root" --background 2>"$root/vexoecatd.log") || { cat "$root/vexoecatd.log" >&2; exit 1; }
device_dir="$root/dev/{C83E84EC-FB48-4EA2-991C-7D27C9AC7FAD}"
echo "   the board is served at $device_dir/VexoECATMaster0"

say "2. Placing the saved configuration of network 0 where the library looks for it"
export VEXOECAT_ROOT="$root"
export XDG_CONFIG_HOME="$root/config"
settings="$XDG_CONFIG_HOME/DUVESSA"
# What a configuration tool writes for the board's port 0 (its slaves, their
# process data and drive axes); port 1 has no slaves and gets no file.
"$mkcfg_bin" --port 0 --out-dir "$settings"
echo "   settings folder: $settings"
echo "   saved configuration: $(cd "$settings" && ls ./*.vxc | sed 's|^\./||')"
echo "   loading the devices downloads it to the board (the library's house-keeping thread does)"

say "3. Running the application examples/quickstart"
"$app_bin"

say "4. Running the application examples/singleaxis: servo on, a move watched as it runs, a stop"
echo "   the examples count 1000 counts per millimetre (their unit distance) and speeds in mm/s"
"$axis_bin"

say "5. Running the application examples/homing: the drive's homing method, then a touch probe"
echo "   the default machine: home switch 0.5-1.5 mm, limit switches at -30 and 30 mm, touch probe 0"
echo "   active from 2.0 to 2.6 mm (positions on the machine); the axis starts where examples/singleaxis"
echo "   left it, beyond the switch, so the search turns at the positive limit switch. Home is where the"
echo "   axis leaves the switch, the machine's 0.5 mm, and reads 1.5 mm: from then on the drive's position"
echo "   (what the application reads) is 1 mm more than the machine's"
"$homing_bin"

say "6. The machine as vexoecat-sim shows it, in counts (1000 counts = 1 mm)"
axis_text=$("$sim_bin" --root "$root" axis 0)
echo "$axis_text"
mm() { sed -n "s/^ *$1=//p" <<<"$axis_text" | awk '{ printf "%.3f mm", $1 / 1000 }'; }
echo "   machine-position: where the motor stands on the machine, $(mm machine-position)"
echo "   drive-position: the drive's own position, $(mm drive-position), which the application reads;"
echo "   homing made it 1 mm more than the machine's"

say "7. Stopping the driver host"
stop_host
echo "   stopped; the instance root is removed"
