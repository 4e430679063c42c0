#!/bin/sh
# The pet and the snow side by side with the classic X desktop toys, in one run on one X server: CPU of the
# program plus the X server (the compositing manager's share is printed beside), as a share of one core,
# and the ratio of the two. The pair is measured in turns (program, peer, program, peer), so a machine
# whose load changes during the run weighs on both sides alike. Also: how long after exec the start line
# comes, and the resident memory of the sleeping default pet. Run by hand, not in CI.
#
#   bench/peers.sh [path/to/tamsel] [seconds per turn] [path/to/another/tamsel]
#
# With a second program (an earlier build, say), its pet and snow turns run in the same rounds, alternating
# with the first's, and are reported as "other-…".
#
# The peers are Debian's xpenguins and xsnow (at its defaults); they are installed here when missing.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$here/build/tamsel}
seconds=${2:-20}
other=${3:-}
[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no program at $other" >&2; exit 1; }

need=""
[ -x /usr/games/xsnow ] || need="$need xsnow"
command -v xpenguins >/dev/null 2>&1 || need="$need xpenguins"
if [ -n "$need" ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update -q >/dev/null
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q $need >/dev/null
fi
for tool in Xvfb xcompmgr dbus-daemon; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

. "$here/bench/cpu.sh"
bench_workspace

# An X server of its own, with a compositing manager (the snow shows only where clear pixels show through).
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xserver=$!
pids="$xserver"
export DISPLAY=$display
i=0
until xdpyinfo >/dev/null 2>&1 || [ $i -gt 100 ]; do sleep 0.05; i=$((i + 1)); done
xcompmgr >/dev/null 2>&1 &
compositor=$!
pids="$pids $compositor"
eval "$(dbus-launch --sh-syntax)"
pids="$pids $DBUS_SESSION_BUS_PID"


# measure <name> <pid>: CPU shares over $seconds of the process, the X server and the compositor, each in
# percent of one core, appended to $work/<name>.
measure() {
    p0=$(cpu_ns "$2")
    x0=$(cpu_ns "$xserver")
    c0=$(cpu_ns "$compositor")
    t0=$(date +%s.%N)
    sleep "$seconds"
    p1=$(cpu_ns "$2")
    x1=$(cpu_ns "$xserver")
    c1=$(cpu_ns "$compositor")
    t1=$(date +%s.%N)
    echo "$p0 $p1 $x0 $x1 $c0 $c1 $t0 $t1" |
        awk '{ w = ($8 - $7) * 1e7; printf "%.3f %.3f %.3f\n", ($2-$1)/w, ($4-$3)/w, ($6-$5)/w }' >>"$work/$1"
}

home=$work/home
mkdir -p "$home"
program=$app
run_app() { # run_app <log> [VAR=value ...]: the program with fresh settings and data, and a shared cache
    log=$1
    shift
    : >"$log"
    fresh=$(mktemp -d "$work/run.XXXXXX")
    env HOME="$home" XDG_CONFIG_HOME="$fresh/config" XDG_DATA_HOME="$fresh/data" \
        XDG_CACHE_HOME="$home/.cache" TAMSEL_GIRIS=0 "$@" "$program" >"$log" 2>&1 &
    app_pid=$!
}
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The start line after exec, and the first bake (which fills the cache), then a start that reads it.
for start in first cached; do
    log=$work/start-$start.log
    t0=$(date +%s.%N)
    run_app "$log"
    wait_for "$log" "başladı. Menü" 30 || echo "no start line"
    t1=$(date +%s.%N)
    i=0
    until grep -qE "pişirildi ·|önbellekten okundu" "$log" || [ $i -gt 2400 ]; do sleep 0.05; i=$((i + 1)); done
    echo "start ($start): start line $(echo "$t0 $t1" | awk '{ printf "%.0f", ($2 - $1) * 1000 }') ms after exec" \
        "(polled every 50 ms); $(grep -hE 'pişirildi ·|önbellekten okundu|yazılımla' "$log" | tr '\n' ' ')"
    stop "$app_pid"
done

# The default pet (drawn from its baked frames) asleep, and awake, against xpenguins; then heavy snow with the
# pet asleep.
app_turn() { # app_turn <name> <asleep|awake> [VAR=value ...]
    name=$1
    mode=$2
    shift 2
    log=$work/$name.log
    run_app "$log" "$@"
    wait_for "$log" "önbellekten okundu" 60 || echo "$name: no baked frames from the cache"
    wait_for "$log" " kondu · x " 60 || echo "$name: the pet did not land"
    keeper=""
    if [ "$mode" = awake ]; then
        # Awake the pet walks, stands and sits on its own; dropped awake again every 6 s it never falls
        # asleep (each drop is a fall of 200 pt, under half a second at 60 frames a second).
        (while :; do
            dbus-send --session --type=signal /com/velu/orbit com.velu.orbit.drop string:960,200
            sleep 6
        done) &
        keeper=$!
    else
        dbus-send --session --type=signal /com/velu/orbit com.velu.orbit.drop string:960,300,uyu
        wait_for "$log" "zemine kondu · x 960 y 0" 20 || echo "$name: the sleeping drop did not land"
    fi
    sleep 3
    measure "$name" "$app_pid"
    [ -n "$keeper" ] && kill "$keeper" 2>/dev/null
    grep -F "VmRSS" "/proc/$app_pid/status" | awk '{ printf "%.0f\n", $2 / 1024 }' >>"$work/$name.rss"
    grep -F "kare/sn" "$log" | tail -n 2 >"$work/$name.last" || true
    stop "$app_pid"
}
peer_turn() { # peer_turn <name> <command ...>
    name=$1
    shift
    HOME=$home "$@" >/dev/null 2>&1 &
    peer=$!
    sleep 3
    measure "$name" "$peer"
    stop "$peer"
}

other_turn() { # other_turn <name> <mode> [VAR=value ...]: the same turn with the second program
    [ -n "$other" ] || return 0
    program=$other
    name=$1
    shift
    app_turn "other-$name" "$@"
    program=$app
}
for round in 1 2; do
    app_turn pet-asleep asleep
    other_turn pet-asleep asleep
    peer_turn xpenguins xpenguins
    app_turn pet-awake awake
    other_turn pet-awake awake
    app_turn snow-heavy asleep VELU_SNOW=2
    other_turn snow-heavy asleep VELU_SNOW=2
    peer_turn xsnow /usr/games/xsnow -defaults -noconfig -hidemenu
done

summary() { # summary <name>: mean program, X server and compositor shares over the turns
    awk '{ p += $1; x += $2; c += $3; n++ } END { printf "%.3f %.3f %.3f", p/n, x/n, c/n }' "$work/$1"
}
echo "cores: $(nproc) (shared with whatever else runs)   turns of ${seconds} s   shares are of one core"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
pairs="pet-asleep:xpenguins pet-awake:xpenguins snow-heavy:xsnow"
[ -n "$other" ] && pairs="$pairs other-pet-asleep:xpenguins other-pet-awake:xpenguins other-snow-heavy:xsnow"
for pair in $pairs; do
    ours=${pair%%:*}
    peer=${pair##*:}
    set -- $(summary "$ours")
    o_app=$1 o_x=$2 o_c=$3
    set -- $(summary "$peer")
    p_app=$1 p_x=$2 p_c=$3
    echo "$ours: program $o_app % + X server $o_x % (compositor $o_c %)   resident $(sort -n "$work/$ours.rss" | tail -n 1) MB"
    echo "$peer: program $p_app % + X server $p_x % (compositor $p_c %)"
    echo "$o_app $o_x $p_app $p_x" |
        awk -v a="$ours" -v b="$peer" '{ s = $3 + $4; r = (s > 0) ? sprintf("%.2f", ($1 + $2) / s) : "peer used no measurable CPU"; printf "ratio %s / %s (program + X server): %s\n", a, b, r }'
done
for name in pet-asleep pet-awake snow-heavy other-pet-asleep other-pet-awake other-snow-heavy; do
    [ -s "$work/$name.last" ] && sed "s/^/$name: /" "$work/$name.last"
done
exit 0
