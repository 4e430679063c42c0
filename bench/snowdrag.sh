#!/bin/sh
# Heavy snow while a window is dragged, beside xsnow: CPU of the program, the X server and the compositing
# manager, as shares of one core, at rest and while one of 50 windows is dragged without pause (xdotool, about
# 55 moves a second), and the ratio drag / rest of program + X server. Runs its own Xvfb (1920 x 1080) with
# openbox and xcompmgr and a D-Bus session; the pet sleeps on the floor. The turns alternate (program, other
# program, xsnow), so a load that changes during the run weighs on all of them alike. Run by hand, not in CI.
#
#   bench/snowdrag.sh [path/to/tamsel] [seconds per window] [path/to/another/tamsel]
#
# With a second program (an earlier build, say) its turns run in the same rounds and are reported as
# "other". Shares are of one core; the machine's core count and load are printed alongside.
#
# Heavy snow takes a while to fill the screen and keeps piling up for minutes, so a program costs more the
# longer it runs: each turn first lets the snow fall for SNOWDRAG_SETTLE seconds (20 unless set), then
# measures at rest, dragged and at rest again, and the rest figure is the mean of the two windows around the
# drag.
set -eu

if [ -z "${SNOWDRAG_INNER:-}" ]; then
    SNOWDRAG_INNER=1 exec dbus-run-session -- "$0" "$@"
fi

here=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$here/build/tamsel}
seconds=${2:-10}
other=${3:-}
settle=${SNOWDRAG_SETTLE:-20}
[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no program at $other" >&2; exit 1; }
for tool in Xvfb openbox xcompmgr xdotool xlogo /usr/games/xsnow; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is missing" >&2; exit 1; }
done

. "$here/bench/cpu.sh"

bench_workspace
desktop screen 1920x1080
DISPLAY=$screen_display
export DISPLAY
xserver=$screen_server
compositor=$screen_compositor

# 49 windows in a cascade and, in front of them, the one that is dragged.
for k in $(seq 1 49); do
    xlogo -geometry 300x200+$((30 * k))+$((12 * k)) >/dev/null 2>&1 &
    pids="$pids $!"
done
xlogo -title tasinan -geometry 400x300+600+300 >/dev/null 2>&1 &
pids="$pids $!"
i=0
until dragged=$(xdotool search --name '^tasinan$' 2>/dev/null | head -n 1) && [ -n "$dragged" ]; do
    i=$((i + 1))
    [ $i -gt 200 ] && { echo "the dragged window did not appear" >&2; exit 1; }
    sleep 0.05
done

# The drag: one xdotool that holds Alt and the button down in the window (openbox moves a window dragged so
# from anywhere in it) and moves the pointer 5 pt at a time back and forth, 55 moves for each second.
eval "$(xdotool getwindowgeometry --shell "$dragged")"
home_x=$X
home_y=$Y
moves=$((55 * seconds))
set -- mousemove $((X + 200)) $((Y + 150)) keydown alt mousedown 1
k=0
while [ $k -lt "$moves" ]; do
    step=5
    [ $((k % 240)) -ge 120 ] && step=-5
    set -- "$@" mousemove_relative -- $step 0 sleep 0.018
    k=$((k + 1))
done
set -- "$@" mouseup 1 keyup alt
printf '%s\n' "$@" >"$work/drag.args"
drag() {
    tr '\n' '\0' <"$work/drag.args" | xargs -0 xdotool >/dev/null 2>&1
    # Back where it started, for the next turn.
    eval "$(xdotool getwindowgeometry --shell "$dragged")"
    xdotool windowmove --relative "$dragged" $((home_x - X)) $((home_y - Y))
}

# measure <pid> <idle|drag>: "program X compositor seconds" over the window, shares in percent of one core.
measure() {
    p0=$(cpu_ns "$1")
    x0=$(cpu_ns "$xserver")
    c0=$(cpu_ns "$compositor")
    t0=$(date +%s.%N)
    if [ "$2" = drag ]; then drag; else sleep "$seconds"; fi
    p1=$(cpu_ns "$1")
    x1=$(cpu_ns "$xserver")
    c1=$(cpu_ns "$compositor")
    t1=$(date +%s.%N)
    echo "$p0 $p1 $x0 $x1 $c0 $c1 $t0 $t1" |
        awk '{ w = ($8 - $7) * 1e7; printf "%.2f %.2f %.2f %.2f\n", ($2-$1)/w, ($4-$3)/w, ($6-$5)/w, $8-$7 }'
}

home=$work/home
mkdir -p "$home"
start_app() { # start_app <program> <log>: fresh settings and data, a shared cache, heavy snow
    : >"$2"
    fresh=$(mktemp -d "$work/run.XXXXXX")
    env HOME="$home" XDG_CONFIG_HOME="$fresh/config" XDG_DATA_HOME="$fresh/data" \
        XDG_CACHE_HOME="$home/.cache" TAMSEL_GIRIS=0 VELU_SNOW=2 "$1" >"$2" 2>&1 &
    turn_pid=$!
}
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# A first start bakes the pet's frames into the shared cache; the turns then read them.
start_app "$app" "$work/bake.log"
i=0
until grep -qE "pişirildi ·|önbellekten okundu" "$work/bake.log"; do
    i=$((i + 1))
    [ $i -gt 3000 ] && { echo "the first start baked nothing in 300 s" >&2; exit 1; }
    sleep 0.1
done
stop "$turn_pid"

app_turn() { # app_turn <name> <program>
    log=$work/$1.log
    start_app "$2" "$log"
    wait_for "$log" "önbellekten okundu" 60 || echo "$1: no baked frames from the cache"
    wait_for "$log" " kondu · x " 60 || echo "$1: the pet did not land"
    dbus-send --session --type=signal /com/velu/orbit com.velu.orbit.drop string:960,300,uyu
    wait_for "$log" "zemine kondu · x 960 y 0" 20 || echo "$1: the sleeping drop did not land"
    sleep "$settle"
    before=$(measure "$turn_pid" idle)
    during=$(measure "$turn_pid" drag)
    grep -F "[kar]" "$log" | grep -F "kare/sn" | tail -n 1 | sed "s/^/$1 (last 5 s, drag): /" >>"$work/lines"
    echo "$before $during $(measure "$turn_pid" idle)" >>"$work/$1"
    stop "$turn_pid"
}
peer_turn() { # peer_turn <name> <command ...>
    name=$1
    shift
    HOME=$home "$@" >/dev/null 2>&1 &
    turn_pid=$!
    sleep "$settle"
    echo "$(measure "$turn_pid" idle) $(measure "$turn_pid" drag) $(measure "$turn_pid" idle)" >>"$work/$name"
    stop "$turn_pid"
}

names="program"
[ -n "$other" ] && names="$names other"
names="$names xsnow"
for round in 1 2; do
    app_turn program "$app"
    [ -n "$other" ] && app_turn other "$other"
    peer_turn xsnow /usr/games/xsnow -defaults -noconfig -hidemenu
done

echo "cores: $(nproc) (shared with whatever else runs)   windows of ${seconds} s   shares are of one core"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
for name in $names; do
    awk -v n="$name" -v moves="$moves" '
        {
            p += ($1 + $9) / 2; x += ($2 + $10) / 2; c += ($3 + $11) / 2; P += $5; X += $6; C += $7; d += $8; k++
            before += $1 + $2; after += $9 + $10
        }
        END {
            p /= k; x /= k; c /= k; P /= k; X /= k; C /= k; d /= k; before /= k; after /= k
            printf "%s: rest %.1f + X %.1f (compositor %.1f)   drag %.1f + X %.1f (compositor %.1f) at %.0f moves/s   drag / rest (program + X) %.2f   (program + X at rest before the drag %.1f, after it %.1f)\n",
                n, p, x, c, P, X, C, moves / d, (P + X) / (p + x), before, after
        }' "$work/$name"
done
[ -s "$work/lines" ] && cat "$work/lines"
exit 0
