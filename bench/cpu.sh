# Shell helpers of the CPU benchmarks, sourced by them.

# Time on a processor of all the threads of a process, in nanoseconds, from the scheduler's own accounts. The
# clock-tick counts of /proc/<pid>/stat cannot tell a program that runs a millisecond four times a second from
# one that does not run at all: they sample who runs at each tick (100 a second).
cpu_ns() {
    cat "/proc/$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f", s }'
}

cpu_ticks() { # utime + stime of a process, in clock ticks
    sed 's/^.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

wait_for() { # wait_for <log> <text> <seconds>
    i=0
    while ! grep -qF "$2" "$1"; do
        i=$((i + 1))
        [ $i -gt $(($3 * 10)) ] && return 1
        sleep 0.1
    done
}

# frame_pngs <folder> <scale>: a frame set's PNGs, transparent with a moving orange block, one folder per
# move, on a 240 x 170 canvas times <scale>.
frame_pngs() {
    local s=$2
    for spec in walk:8 idle:6 sit:6 sleep:6 happy:6 held:4 turn:4 jump:6 fall:2; do
        move=${spec%%:*}
        n=${spec##*:}
        mkdir -p "$1/$move"
        ffmpeg -loglevel error -f lavfi -i "color=c=black@0.0:s=$((240 * s))x$((170 * s)):r=24,format=rgba" \
            -f lavfi -i "color=c=orange:s=$((100 * s))x$((50 * s)):r=24" \
            -filter_complex "[0][1]overlay=x=$((60 * s))+n*$((6 * s)):y=$((75 * s)),format=rgba" \
            -frames:v "$n" -start_number 0 "$1/$move/%03d.png"
    done
}

# bench_workspace: a scratch folder $work and a list $pids of what the benchmark started, both ended and
# removed when it exits.
bench_workspace() {
    work=$(mktemp -d)
    pids=""
    trap 'for p in $pids; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
    trap 'exit 1' INT TERM
}

# desktop <name> <W>x<H>: an X server of that size with openbox and xcompmgr (needs bench_workspace); sets
# <name>_display, <name>_server and <name>_compositor.
desktop() {
    Xvfb -displayfd 3 -screen 0 "$2"x24 -nolisten tcp 3>"$work/$1.display" 2>/dev/null &
    server=$!
    pids="$pids $server"
    i=0
    while [ ! -s "$work/$1.display" ]; do
        i=$((i + 1))
        [ $i -gt 100 ] && { echo "Xvfb ($2) did not start" >&2; exit 1; }
        sleep 0.1
    done
    display=:$(cat "$work/$1.display")
    DISPLAY=$display openbox --sm-disable >/dev/null 2>&1 &
    pids="$pids $!"
    DISPLAY=$display xcompmgr >/dev/null 2>&1 &
    compositor=$!
    pids="$pids $compositor"
    eval "$1_display=$display $1_server=$server $1_compositor=$compositor"
}
