#!/usr/bin/env bash
# Quit quits, at the first request. Runs Quillory under a virtual X display (Xvfb) with a
# window manager (Openbox), an XEmbed tray host (trayer) and a private session bus, and for
# each of ROUNDS rounds starts it, opens the panel from the tray item, uses every tab, and then
# asks it once to quit, from:
#   tray     the tray item's menu, "Quit"
#   footer   the panel footer's "Quit"
#   window   the ordinary window where no tray exists: its close box first (which only hides it,
#            Quillory keeps running), a second start to bring it back, then the footer's "Quit"
#   sigterm  SIGTERM, as a session ends it
# The process must end within a few seconds of the one request, and the panel opened from the
# tray must keep out of the taskbar (_NET_WM_STATE_SKIP_TASKBAR). Installs what
# tools/quit_test_packages.txt lists when it is missing. Prints one line per path and exits 1
# when any round failed.
#
#   tools/quit_test.sh [--binary build/quillory] [--rounds 20] [--paths "tray footer window sigterm"]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
binary=$here/../build/quillory
rounds=20
paths="tray footer window sigterm"
while (($#)); do
  case $1 in
    --binary) binary=$(realpath "$2"); shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --paths) paths=$2; shift 2 ;;
    *) echo "usage: $0 [--binary PATH] [--rounds N] [--paths \"tray footer window sigterm\"]" >&2; exit 2 ;;
  esac
done
[ -x "$binary" ] || { echo "no binary at $binary" >&2; exit 2; }

missing=()
while read -r p; do
  [[ -z "$p" || "$p" == \#* ]] && continue
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done <"$here/quit_test_packages.txt"
if ((${#missing[@]})); then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends -o DPkg::Lock::Timeout=600 "${missing[@]}"
fi

tmp=$(mktemp -d "${TMPDIR:-/tmp}/quillory-quit-XXXXXX")
pids=()
tray=""
app=""
cleanup() {
  [ -n "$app" ] && kill -9 "$app" 2>/dev/null || true
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$tray" ] && kill "$tray" 2>/dev/null || true
  [ -n "${bus_pid:-}" ] && kill "$bus_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

export DISPLAY=:$((100 + RANDOM % 100))
Xvfb "$DISPLAY" -screen 0 1280x800x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
# A session bus of its own that activates nothing: no keyring, no notification daemon.
printf '%s\n' '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"' \
  '"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">' \
  '<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>' \
  '<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>' \
  '<allow own="*"/></policy></busconfig>' >"$tmp/bus.conf"
{ read -r DBUS_SESSION_BUS_ADDRESS; read -r bus_pid; } < <(dbus-daemon --fork --print-address=1 --print-pid=1 \
  --config-file="$tmp/bus.conf" 2>/dev/null)
export DBUS_SESSION_BUS_ADDRESS
openbox >/dev/null 2>&1 &
pids+=($!)
sleep 0.5

startTray() {
  trayer --edge bottom --align right --widthtype request --height 24 --SetPartialStrut true --SetDockType true \
    --transparent false >/dev/null 2>&1 &
  tray=$!
  sleep 0.5
}
stopTray() {
  [ -n "$tray" ] && kill "$tray" 2>/dev/null && wait "$tray" 2>/dev/null || true
  tray=""
}

# A user of its own for each round.
newUser() {
  rm -rf "$tmp/user"
  mkdir -p "$tmp/user/home/Desktop" "$tmp/user/home/Documents" "$tmp/user/home/Downloads" "$tmp/user/data" \
    "$tmp/user/config"
  mkdir -m 700 "$tmp/user/run"
}
launch() {
  HOME=$tmp/user/home QUILLORY_DATA=$tmp/user/data XDG_CONFIG_HOME=$tmp/user/config \
    XDG_RUNTIME_DIR=$tmp/user/run QUILLORY_API_KEY= LANG=C.UTF-8 QT_QPA_PLATFORM=xcb \
    "$binary" "$@" >>"$tmp/app.log" 2>&1 &
}

# waitFor SECONDS COMMAND...: true once COMMAND succeeds.
waitFor() {
  local limit=$(($1 * 10)) i=0
  shift
  until "$@" >/dev/null 2>&1; do
    i=$((i + 1))
    ((i > limit)) && return 1
    sleep 0.1
  done
}
panel() { xdotool search --onlyvisible --name '^Quillory$' | head -1; }
trayItem() {
  local w
  for w in $(xdotool search --class trayer 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if ((WIDTH >= 16 && HEIGHT >= 16 && WIDTH < 200)); then
      echo "$((X + WIDTH / 2)) $((Y + HEIGHT / 2))"
      return 0
    fi
  done
  return 1
}
# Clicks at X,Y relative to the panel window.
clickPanel() {
  xdotool mousemove --window "$(panel)" "$1" "$2" click 1
  sleep 0.3
}
# Every tab in turn, then back to the first (where the tab bar sits in the 420 × 580 panel).
useEveryTab() {
  local x
  for x in 132 210 288 366 54; do clickPanel "$x" 79; done
}
alive() { kill -0 "$app" 2>/dev/null; }
note() { [ -n "${QUIT_TEST_TRACE:-}" ] && echo "$(date +%T.%N | cut -c1-12) $*" >&2 || true; }
ended() { ! alive; }

failures=0
report=()
for path in $paths; do
  failed=0
  for round in $(seq "$rounds"); do
    newUser
    ok=1
    if [ "$path" = window ]; then
      stopTray
      launch
      app=$!
      waitFor 20 panel || ok=0
    else
      [ -n "$tray" ] || startTray
      launch --login
      app=$!
      waitFor 20 trayItem || ok=0
      if ((ok)); then
        read -r tx ty < <(trayItem)
        xdotool mousemove "$tx" "$ty" click 1
        waitFor 10 panel || ok=0
        # The tray's panel is a popup of the item: never in the taskbar or the pager.
        if ((ok)) && ! xprop -id "$(panel)" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR; then
          ok=0
          echo "$path round $round: the panel shows in the taskbar" >&2
        fi
      fi
    fi
    note "$path $round: panel open ($ok)"
    ((ok)) && useEveryTab
    note "$path $round: tabs used"
    if ((ok)); then
      case $path in
        tray)
          read -r tx ty < <(trayItem)
          xdotool mousemove "$tx" "$ty" click 3
          sleep 0.5
          # The menu's last item is "Quit".
          xdotool key Up Return
          ;;
        footer) clickPanel 394 565 ;;
        window)
          xdotool windowactivate --sync "$(panel)" key alt+F4
          if ! waitFor 5 bash -c "! xdotool search --onlyvisible --name '^Quillory\$'" || ! alive; then
            ok=0
            echo "round $round: closing the window did not hide it, or ended Quillory" >&2
          fi
          launch
          waitFor 10 panel || ok=0
          [ -n "${QUIT_TEST_SHOT:-}" ] && import -window root "$QUIT_TEST_SHOT"
          ((ok)) && clickPanel 394 565
          ;;
        sigterm) kill -TERM "$app" ;;
      esac
    fi
    note "$path $round: asked to quit ($ok)"
    if ((ok)) && ! waitFor 10 ended; then
      ok=0
      echo "$path round $round: still running 10 s after one request to quit" >&2
    fi
    ((ok)) || { failed=$((failed + 1)); kill -9 "$app" 2>/dev/null || true; }
    wait "$app" 2>/dev/null || true
    app=""
  done
  report+=("$path: $((rounds - failed)) of $rounds rounds ended at the first request")
  failures=$((failures + failed))
done
stopTray
printf '%s\n' "${report[@]}"
if ((failures)); then
  echo "--- application output" >&2
  tail -50 "$tmp/app.log" >&2
  exit 1
fi
