#!/bin/sh
# How long after exec the first pixel of a program reaches the screen, beside the peers (xpenguins, xsnow):
# on an X server of its own (Xvfb 1920 x 1080, openbox, xcompmgr) whose framebuffer is a file (-fbdir), a
# watcher takes the settled screen, starts the program and reads the framebuffer in a tight loop until a
# byte differs. The program is timed on a warm start (its cat's frames kept in the cache) and on a first
# start (an empty cache); the start line's time is printed beside. Median and range of several runs, with
# the load average and the core count: on a shared machine the figures move with the load. Run by hand,
# not in CI.
#
#   bench/FirstPixels.sh [path/to/tamsel] [runs]
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$here/build/tamsel}
runs=${2:-5}
[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }
for tool in Xvfb openbox xcompmgr xdpyinfo xdotool dbus-launch python3; do
    command -v $tool >/dev/null 2>&1 || { echo "$tool is missing (scripts/setup installs it)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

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
run_app() { # run_app <cache folder>: the program without its onboarding, with that cache
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$1" \
        TAMSEL_GIRIS=0 "$app"
}

echo "cores: $(nproc)   load average before: $(cut -d' ' -f1-3 /proc/loadavg)"

# The cache a warm start reads: one first start that runs until its bake is kept.
warm=$work/warm-cache
mkdir -p "$warm"
fresh_x 0
run_app "$warm" >"$work/bake.log" 2>&1 &
baker=$!
i=0
until grep -qE "pişirildi ·|önbellekten okundu" "$work/bake.log" 2>/dev/null || [ $i -gt 3600 ]; do
    sleep 0.05
    i=$((i + 1))
done
kill "$baker" 2>/dev/null || true
wait "$baker" 2>/dev/null || true

warm_px="" warm_line="" first_px="" first_line=""
for r in $(seq "$runs"); do
    fresh_x "$((r * 2))"
    # shellcheck disable=SC2046
    set -- $(watch "$started" 30 env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$warm" TAMSEL_GIRIS=0 "$app")
    warm_px="$warm_px $1" warm_line="$warm_line $2"
    echo "  warm run $r: first pixel $1 ms ($3), start line $2 ms"
    cold=$work/cold-$r
    mkdir -p "$cold"
    fresh_x "$((r * 2 + 1))"
    # shellcheck disable=SC2046
    set -- $(watch "$started" 30 env HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_DATA_HOME="$home/.local/share" XDG_CACHE_HOME="$cold" TAMSEL_GIRIS=0 "$app")
    first_px="$first_px $1" first_line="$first_line $2"
    echo "  first run $r: first pixel $1 ms ($3), start line $2 ms"
done
# shellcheck disable=SC2086
{
    summary "tamsel warm: first pixel" $warm_px
    summary "tamsel warm: start line" $warm_line
    summary "tamsel first: first pixel" $first_px
    summary "tamsel first: start line" $first_line
}

for peer in xpenguins /usr/games/xsnow; do
    command -v "$peer" >/dev/null 2>&1 || { echo "$peer: not installed (apt-get install xpenguins xsnow)"; continue; }
    figures=""
    for r in $(seq "$runs"); do
        fresh_x "$((r + 20))"
        set -- $(watch "" 10 "$peer")
        figures="$figures $1"
        echo "  $(basename "$peer") run $r: first pixel $1 ms ($3)"
    done
    # shellcheck disable=SC2086
    summary "$(basename "$peer"): first pixel" $figures
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
