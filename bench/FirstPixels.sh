#!/bin/sh
# How long after exec the first pixel of a program reaches the screen, beside the peers (xpenguins, xsnow):
# on an X server of its own (Xvfb 1920 x 1080, openbox, xcompmgr) whose framebuffer is a file (-fbdir), a
# watcher takes the settled screen, starts the program and reads the framebuffer in a tight loop until a
# byte differs. The program is timed on a warm start (its cat's frames kept in the cache) and on a first
# start (an empty cache); the start line's time is printed beside. Median and range of several runs, with
# the load average and the core count: on a shared machine the figures move with the load. Run by hand,
# not in CI.
#
#   bench/FirstPixels.sh [path/to/tamsel] [runs] [path/to/another/tamsel]
#
# With a second program (an earlier build, say) its warm and first starts run in the same rounds, each right
# after the first program's, and are reported as "other".
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$here/build/tamsel}
runs=${2:-5}
other=${3:-}
[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }
[ -z "$other" ] || [ -x "$other" ] || { echo "no program at $other" >&2; exit 1; }
for tool in Xvfb openbox xcompmgr xdpyinfo xdotool dbus-launch python3; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

. "$here/bench/cpu.sh"
bench_workspace

# Each run gets an X server of its own: a compositing manager leaves the pixels of a program that ended on
# screen until the next damage, which would be taken for the next program's first pixel.
xpids=""
fresh_x() {
    for p in $xpids; do kill "$p" 2>/dev/null || true; done
    for p in $xpids; do wait "$p" 2>/dev/null || true; done
    display=:$((190 + $$ % 50 + ${1:-0} % 50))
    Xvfb "$display" -screen 0 1920x1080x24 -fbdir "$work" -nolisten tcp >/dev/null 2>&1 &
    xpids="$!"
    export DISPLAY=$display
    i=0
    until xdpyinfo >/dev/null 2>&1 || [ $i -gt 200 ]; do sleep 0.05; i=$((i + 1)); done
    openbox >/dev/null 2>&1 &
    xpids="$xpids $!"
    xcompmgr >/dev/null 2>&1 &
    xpids="$xpids $!"
    pids="$pids $xpids"
    # The server draws the pointer into its framebuffer, and its shape changes over a new window: it is
    # taken to a corner no program draws in first.
    xdotool mousemove 1919 1079
    sleep 1 # the window manager and the compositor settle before the baseline
}
eval "$(dbus-launch --sh-syntax)"
pids="$pids $DBUS_SESSION_BUS_PID"

# The watcher: waits until the framebuffer has held still for a moment, then forks, execs the command in
# the child and prints the milliseconds from the fork to the first changed byte, and to a line of the
# program's output (when asked), then ends the program.
cat >"$work/watch.py" <<'PY'
import mmap, os, signal, struct, sys, time
fb_path, line_text, log_path, wait = sys.argv[1], sys.argv[2], sys.argv[3], float(sys.argv[4])
command = sys.argv[5:]
with open(fb_path, "rb") as f:
    fb = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
# The file is an XWD dump: a header, a colour map, then the rows.
header = struct.unpack(">25I", fb[:100])
start, stride, height = header[0] + header[19] * 12, header[12], header[5]


# The pointer, drawn into the framebuffer by the server and parked in the bottom right corner, changes its
# shape over new windows: its 48 x 48 corner is left out of the comparison.
corner = height - 48
left = stride - 48 * header[11] // 8


def differs(now, base):
    if now[:start + corner * stride] != base[:start + corner * stride]:
        return True
    return any(now[start + y * stride:start + y * stride + left] != base[start + y * stride:start + y * stride + left]
               for y in range(corner, height))


def changed_rows(now, base):
    rows = [y for y in range(height) if now[start + y * stride:start + y * stride + left] !=
            base[start + y * stride:start + y * stride + left]]
    return "rows %d-%d" % (rows[0], rows[-1]) if rows else "header"


still = time.monotonic()
base = fb[:]
while time.monotonic() - still < 0.5:
    time.sleep(0.02)
    now = fb[:]
    if differs(now, base):
        base, still = now, time.monotonic()
log = open(log_path, "wb")
t0 = time.monotonic()
pid = os.fork()
if pid == 0:
    os.dup2(log.fileno(), 1)
    os.dup2(log.fileno(), 2)
    os.execvp(command[0], command)
first = None
line = None
where = "-"
deadline = t0 + wait
while time.monotonic() < deadline and (first is None or (line_text and line is None)):
    if first is None:
        now = fb[:]
        if differs(now, base):
            first = (time.monotonic() - t0) * 1000
            where = changed_rows(now, base).replace(" ", "_")
    if line_text and line is None:
        with open(log_path, "rb") as out:
            if line_text.encode() in out.read():
                line = (time.monotonic() - t0) * 1000
    time.sleep(0.001)
os.kill(pid, signal.SIGTERM)
for _ in range(200):  # a peer that does not end on a polite request is killed after 2 s
    if os.waitpid(pid, os.WNOHANG)[0]:
        break
    time.sleep(0.01)
else:
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
print("%s %s %s" % ("%.0f" % first if first is not None else "-", "%.0f" % line if line is not None else "-",
                   where))
PY

fb=$work/Xvfb_screen0
watch() { # watch <start line or ""> <seconds> <command...>: "<first pixel ms> <start line ms> <rows changed>"
    text=$1
    seconds=$2
    shift 2
    python3 "$work/watch.py" "$fb" "$text" "$work/out.log" "$seconds" "$@" || echo "- - -"
}

summary() { # summary <name> <figures...>: median and range
    name=$1
    shift
    printf '%s\n' "$@" | grep -v '^-$' | sort -n | awk -v name="$name" -v n=$# '
        { v[NR] = $1 }
        END { if (NR == 0) { printf "%-28s no change seen\n", name; exit }
              printf "%-28s median %5.0f ms   range %.0f-%.0f ms   (%d of %d runs)\n", name, v[int((NR + 1) / 2)],
                     v[1], v[NR], NR, n }'
}

started="başladı. Menü"
home=$work/home
mkdir -p "$home"
echo "cores: $(nproc)   load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The cache a warm start reads: one first start of each program that runs until its bake is kept.
bake() { # bake <program> <cache folder>
    mkdir -p "$2"
    fresh_x 0
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$2" \
        TAMSEL_GIRIS=0 "$1" >"$work/bake.log" 2>&1 &
    baker=$!
    i=0
    until grep -qE "pişirildi ·|önbellekten okundu" "$work/bake.log" 2>/dev/null || [ $i -gt 3600 ]; do
        sleep 0.05
        i=$((i + 1))
    done
    kill "$baker" 2>/dev/null || true
    wait "$baker" 2>/dev/null || true
}
bake "$app" "$work/warm-cache"
[ -z "$other" ] || bake "$other" "$work/other-warm-cache"

# start <name> <program> <warm cache> <round>: a warm and a first start, each on a fresh server; appends
# the figures to $work/<name>.{warm,first}.{px,line}.
start() {
    fresh_x "$(($4 * 4))"
    # shellcheck disable=SC2046
    set -- "$1" "$2" "$3" "$4" $(watch "$started" 30 env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$3" TAMSEL_GIRIS=0 "$2")
    echo "$5" >>"$work/$1.warm.px"
    echo "$6" >>"$work/$1.warm.line"
    echo "  $1 warm run $4: first pixel $5 ms ($7), start line $6 ms"
    cold=$work/cold-$1-$4
    mkdir -p "$cold"
    fresh_x "$(($4 * 4 + 1))"
    # shellcheck disable=SC2046
    set -- "$1" "$2" "$3" "$4" $(watch "$started" 30 env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$cold" TAMSEL_GIRIS=0 "$2")
    echo "$5" >>"$work/$1.first.px"
    echo "$6" >>"$work/$1.first.line"
    echo "  $1 first run $4: first pixel $5 ms ($7), start line $6 ms"
}

peers=""
for peer in xpenguins /usr/games/xsnow; do
    if command -v "$peer" >/dev/null 2>&1; then
        peers="$peers $peer"
    else
        echo "$peer: not installed (apt-get install xpenguins xsnow)"
    fi
done

# The rounds: each program and each peer once, so that a load that changes during the run weighs on all.
for r in $(seq "$runs"); do
    start tamsel "$app" "$work/warm-cache" "$r"
    [ -z "$other" ] || start other "$other" "$work/other-warm-cache" "$r"
    for peer in $peers; do
        fresh_x "$((r * 4 + 2))"
        # shellcheck disable=SC2046
        set -- $(watch "" 10 "$peer")
        echo "$1" >>"$work/$(basename "$peer").px"
        echo "  $(basename "$peer") run $r: first pixel $1 ms ($3)"
    done
done
for who in tamsel ${other:+other}; do
    # shellcheck disable=SC2046
    {
        summary "$who warm: first pixel" $(cat "$work/$who.warm.px")
        summary "$who warm: start line" $(cat "$work/$who.warm.line")
        summary "$who first: first pixel" $(cat "$work/$who.first.px")
        summary "$who first: start line" $(cat "$work/$who.first.line")
    }
done
for peer in $peers; do
    # shellcheck disable=SC2046
    summary "$(basename "$peer"): first pixel" $(cat "$work/$(basename "$peer").px")
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
