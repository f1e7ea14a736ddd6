#!/usr/bin/env bash
# Runs the real lumetra on a copy of the demo site under a private X server
# and a private D-Bus session, and drives it through the accessibility tree
# as a screen reader would (lumetra_e2e.py).
#   lumetra_e2e.sh LUMETRA CORVANE_REG SOURCE_DIR [SCRIPT [ARGS...]]
# SCRIPT (lumetra_e2e.py by default) gets LUMETRA, the site, CORVANE_REG and ARGS.
set -euo pipefail
lumetra=$1 corvane_reg=$2 source=$3
here=$(cd "$(dirname "$0")" && pwd)
script=${4:-$here/lumetra_e2e.py}
shift $(( $# < 4 ? $# : 4 ))

for tool in Xvfb dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "e2e: $tool is missing (scripts/setup installs it)"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "e2e: python3-pyatspi is missing (scripts/setup installs it)"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/lumetra-e2e.XXXXXX")
xvfb=""
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  [ -s "$work/remote.pid" ] && kill "$(cat "$work/remote.pid")" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The demo's store and site, as `make demo` makes them, but private; the
# site's remote links go to the example's other server on loopback, which
# ends by itself after the test's time if the test dies first.
export CORVANE_REGISTRY="$work/registry.db"
"$source/scripts/demo-site" "$work" "$corvane_reg" 200
export LUMETRA_E2E_REMOTE="http://127.0.0.1:$(cat "$work/remote.port")/"

# A display of its own: the server picks a free number and writes it to fd 3.
# -noreset: by default the server resets when its last client leaves, and a
# reset drops every connection still being set up. The accessibility bus
# launcher and the test's own accessibility library each open the display
# briefly while the program connects, so without it the program (or the bus
# launcher) sometimes lost its display at start ("could not connect to display").
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "e2e: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 NO_AT_BRIDGE=0
export XDG_RUNTIME_DIR="$work/runtime" TMPDIR="$work"
mkdir -m 0700 "$XDG_RUNTIME_DIR"

timeout 150 dbus-run-session -- /usr/bin/python3 "$script" "$lumetra" "$work/site" "$corvane_reg" "$@" \
  2> >(grep -v '^dbus-daemon' >&2)
