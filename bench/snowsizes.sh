#!/bin/sh
# Heavy snow at 1920 × 1080 and at 3840 × 2160 in one run, beside xsnow at both sizes: CPU of the program, the
# X server and the compositing manager, as shares of one core, and how program + X server grow from the
# smaller screen to the larger (4K / 1080p; the pixels grow four times). Each size has its own Xvfb with
# openbox and xcompmgr; both run for the whole benchmark and the turns alternate between them (program, other
# program, xsnow at 1080p, then the same at 4K), so a load that changes during the run weighs on every side
# alike. The pet sleeps on the floor. Run by hand, not in CI.
#
#   bench/snowsizes.sh [path/to/tamsel] [seconds per turn] [path/to/another/tamsel]
#
# With a second program (an earlier build, say) its turns run in the same rounds and are reported as
# "other". Shares are of one core; the machine's core count and load are printed alongside. With
# SNOWSIZES_PERF=<folder> the X server is also sampled by perf over each turn of the program
# (<folder>/<name>-<size>.data), to see where its time goes.
set -eu

if [ -z "${SNOWSIZES_INNER:-}" ]; then
    SNOWSIZES_INNER=1 exec dbus-run-session -- "$0" "$@"
fi

here=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$here/build/tamsel}
seconds=${2:-15}
other=${3:-}
[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no program at $other" >&2; exit 1; }
for tool in Xvfb openbox xcompmgr /usr/games/xsnow; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is missing" >&2; exit 1; }
done

. "$here/bench/cpu.sh"

bench_workspace
desktop hd 1920x1080
desktop uhd 3840x2160
sleep 1

# measure <pid> <server> <compositor> [perf file]: "program X compositor" over $seconds, shares in percent of
# one core.
measure() {
    sampler=""
    if [ -n "${4:-}" ]; then
        perf record -q -g -p "$2" -o "$4" -- sleep "$seconds" >/dev/null 2>&1 &
        sampler=$!
    fi
    p0=$(cpu_ns "$1")
    x0=$(cpu_ns "$2")
    c0=$(cpu_ns "$3")
    t0=$(date +%s.%N)
    sleep "$seconds"
    p1=$(cpu_ns "$1")
    x1=$(cpu_ns "$2")
    c1=$(cpu_ns "$3")
    t1=$(date +%s.%N)
    [ -n "$sampler" ] && wait "$sampler" 2>/dev/null
    echo "$p0 $p1 $x0 $x1 $c0 $c1 $t0 $t1" |
        awk '{ w = ($8 - $7) * 1e7; printf "%.2f %.2f %.2f\n", ($2-$1)/w, ($4-$3)/w, ($6-$5)/w }'
}

home=$work/home
mkdir -p "$home"
start_app() { # start_app <program> <log> <display>: fresh settings and data, a shared cache, heavy snow
    : >"$2"
    fresh=$(mktemp -d "$work/run.XXXXXX")
    env DISPLAY="$3" HOME="$home" XDG_CONFIG_HOME="$fresh/config" XDG_DATA_HOME="$fresh/data" \
        XDG_CACHE_HOME="$home/.cache" TAMSEL_GIRIS=0 VELU_SNOW=2 "$1" >"$2" 2>&1 &
    turn_pid=$!
}
stop() {
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# A first start bakes the pet's frames into the shared cache; the turns then read them.
start_app "$app" "$work/bake.log" "$hd_display"
i=0
until grep -qE "pişirildi ·|önbellekten okundu" "$work/bake.log"; do
    i=$((i + 1))
    [ $i -gt 3000 ] && { echo "the first start baked nothing in 300 s" >&2; exit 1; }
    sleep 0.1
done
stop "$turn_pid"

app_turn() { # app_turn <name> <program> <size>
    eval "display=\$$3_display server=\$$3_server compositor=\$$3_compositor"
    log=$work/$1-$3.log
    start_app "$2" "$log" "$display"
    wait_for "$log" "önbellekten okundu" 60 || echo "$1 $3: no baked frames from the cache"
    wait_for "$log" " kondu · x " 60 || echo "$1 $3: the pet did not land"
    dbus-send --session --type=signal /com/velu/orbit com.velu.orbit.drop string:960,300,uyu
    wait_for "$log" "zemine kondu · x 960 y 0" 20 || echo "$1 $3: the sleeping drop did not land"
    # The flakes take about 20 s to fill a 4K screen (16 at 1080p): measured once they have.
    sleep 25
    perf_file=""
    [ -n "${SNOWSIZES_PERF:-}" ] && mkdir -p "$SNOWSIZES_PERF" && perf_file=$SNOWSIZES_PERF/$1-$3.data
    measure "$turn_pid" "$server" "$compositor" "$perf_file" >>"$work/$1-$3"
    grep -F "[kar]" "$log" | grep -F "kare/sn" | tail -n 1 | sed "s/^/$1 $3 (last 5 s): /" >>"$work/lines"
    stop "$turn_pid"
}
peer_turn() { # peer_turn <name> <size> <command ...>
    name=$1
    size=$2
    shift 2
    eval "display=\$${size}_display server=\$${size}_server compositor=\$${size}_compositor"
    DISPLAY=$display HOME=$home "$@" >/dev/null 2>&1 &
    turn_pid=$!
    sleep 25
    measure "$turn_pid" "$server" "$compositor" >>"$work/$name-$size"
    stop "$turn_pid"
}

names="program"
[ -n "$other" ] && names="$names other"
names="$names xsnow"
for round in 1 2; do
    for size in hd uhd; do
        app_turn program "$app" $size
        [ -n "$other" ] && app_turn other "$other" $size
        peer_turn xsnow $size /usr/games/xsnow -defaults -noconfig -hidemenu
    done
done

echo "cores: $(nproc) (shared with whatever else runs)   turns of ${seconds} s   shares are of one core"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
for name in $names; do
    summary() { awk '{ p += $1; x += $2; c += $3; k++ } END { printf "%.2f %.2f %.2f", p/k, x/k, c/k }' "$1"; }
    set -- $(summary "$work/$name-hd") $(summary "$work/$name-uhd")
    echo "$@" | awk -v n="$name" '{
        printf "%s: 1080p %.1f + X %.1f (compositor %.1f)   4K %.1f + X %.1f (compositor %.1f)   4K / 1080p: program %.2f, X %.2f, program + X %.2f\n",
            n, $1, $2, $3, $4, $5, $6, ($1 > 0 ? $4 / $1 : 0), ($2 > 0 ? $5 / $2 : 0), ($1 + $2 > 0 ? ($4 + $5) / ($1 + $2) : 0) }'
done
[ -s "$work/lines" ] && cat "$work/lines"
exit 0
