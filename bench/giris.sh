#!/bin/sh
# CPU of the onboarding window, step by step: the application's and the X server's user + system time over a
# stretch of wall time, for each onboarding step driven through the window's test hook, printed beside the
# share of the same application with only the pet (no window). Runs its own Xvfb (1920 × 1080)
# with openbox and xcompmgr when they are installed, and a D-Bus session. The pet is drawn from sprites
# baked from the 3D cat and put to sleep on the floor before every measurement (unless kept awake, below).
# Run by hand, not in CI.
#
#   bench/giris.sh [path/to/tamsel] [seconds] [scenario ...]
#
# Scenarios (default: all, in this order):
#   pet        no onboarding window, the pet asleep: the reference
#   welcome    the welcome step (parade, snow, the greeting)
#   photos     the photo step with two photos and the dog chosen
#   making     the production step running (the loopback pet service keeps the pet "processing"); the
#              flow also starts the desktop snow and plays with the pet meanwhile
#   making-bg  the same with the window closed: the desktop snow, the pet and the job without the window
#   failed     the production step failed (no service address), waiting for "Try again"
#   arrival    the arrival step asking for the new pet's name
#   reduced    the welcome step with the desktop's reduce-motion setting on
#   hidden     the welcome step after the window was closed
#   minimised  the welcome step with the window minimised (needs openbox)
#   covered    the welcome step under another window (xlogo)
#
# Shares are of one core; the machine's core count and load are printed alongside: on a loaded machine
# compare runs made in the same conditions. With GIRIS_BENCH_PERF=<folder> the application is also sampled by
# perf over each window (<folder>/<step>.data, call graphs), to see where the time goes.
#
# Conditions, as a user meets them (the reference "pet" step takes them too):
#   GIRIS_BENCH_MUSIC=1  the onboarding music and snow ambience on (the test hook without its silent mode);
#                        without an audio device the players keep time silently
#   GIRIS_BENCH_AWAKE=1  the pet awake on the desktop: it walks, stands and sits on its own, dropped awake
#                        again every 6 s so that it never falls asleep
set -eu

if [ -z "${GIRIS_BENCH_INNER:-}" ]; then
    GIRIS_BENCH_INNER=1 exec dbus-run-session -- "$0" "$@"
fi

here=$(cd "$(dirname "$0")/.." && pwd)
app=${1:-$here/build/tamsel}
seconds=${2:-20}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
scenarios=${*:-pet welcome photos making making-bg failed arrival reduced hidden minimised covered}
music=${GIRIS_BENCH_MUSIC:-0}
awake=${GIRIS_BENCH_AWAKE:-0}
service=$(dirname "$app")/tools/petservice/petservice

[ -x "$app" ] || { echo "no program at $app" >&2; exit 1; }
# A program copied away from its build folder finds no Resources beside it and draws the card's fallbacks
# (plain gradients, no pictures): a different, cheaper card.
[ -d "$(dirname "$app")/Resources" ] || [ -d "$(dirname "$app")/../share/tamsel/Resources" ] ||
    echo "warning: no Resources beside $app: the card is drawn without its pictures" >&2
work=$(mktemp -d)
pids=""
cleanup() {
    for p in $pids; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
tick=$(getconf CLK_TCK)

# ---- the desktop ----
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xserver=$!
pids="$xserver"
i=0
while [ ! -s "$work/display" ]; do
    i=$((i + 1))
    [ $i -gt 100 ] && { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.1
done
DISPLAY=:$(cat "$work/display")
export DISPLAY
desktop="Xvfb"
if command -v openbox >/dev/null 2>&1; then
    openbox --sm-disable >/dev/null 2>&1 &
    pids="$pids $!"
    desktop="$desktop + openbox"
fi
if command -v xcompmgr >/dev/null 2>&1; then
    xcompmgr >/dev/null 2>&1 &
    pids="$pids $!"
    desktop="$desktop + xcompmgr"
fi
sleep 1

# ---- fixtures ----
photo_a=$work/a.jpg
photo_b=$work/b.jpg
ffmpeg -loglevel error -f lavfi -i "color=c=orange:s=900x600" -frames:v 1 "$photo_a"
ffmpeg -loglevel error -f lavfi -i "color=c=teal:s=600x900" -frames:v 1 "$photo_b"

# A made pet's frame set: transparent PNGs with a moving block, one folder per move.
made_frames() { # made_frames <folder>
    frame_pngs "$1" 1
    echo '{"walk": {"loop": 1.0}, "idle": {"loop": 2.0, "pingpong": true}, "walkSpeed": 58}' >"$1/velu.json"
}

. "$here/bench/cpu.sh"

hook() { # hook <command>: the onboarding window's test hook
    dbus-send --session --type=signal /com/velu/orbit com.velu.orbit.giris "string:$1"
}

onboarding_window() { # the X window of the 720 pt wide onboarding window, if any
    for w in $(xdotool search --onlyvisible --name '^Tamsel$' 2>/dev/null); do
        if xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 720x480'; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

share() { # share <ticks before> <ticks after> <t0> <t1>
    echo "$1 $2 $3 $4 $tick" | awk '{ printf "%.1f", ($2 - $1) / $5 / ($4 - $3) * 100 }'
}

run() { # run <scenario>
    scenario=$1
    home=$work/home-$scenario
    data=$home/.local/share/Tamsel
    mkdir -p "$data"
    log=$work/$scenario.log
    : >"$log"
    hookmode=sessiz
    [ "$music" = 1 ] && hookmode=bench
    set -- env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        VELU_SPRITES=1 VELU_GIRIS_TEST=$hookmode TAMSEL_LANG=en GSETTINGS_BACKEND=keyfile
    case $scenario in
    pet) set -- "$@" TAMSEL_GIRIS=0 ;;
    making | making-bg)
        [ -x "$service" ] || { echo "$scenario: no pet service at $service"; return; }
        "$service" --steps queued:0.05,processing:0.35 >"$work/service.out" 2>&1 &
        service_pid=$!
        pids="$pids $service_pid"
        wait_for "$work/service.out" "listening on" 10 || { echo "$scenario: the service did not start"; return; }
        set -- "$@" TAMSEL_API="$(sed -n 's/^petservice: listening on //p' "$work/service.out")"
        ;;
    arrival)
        made_frames "$data/hayvanlar/minnos/kareler"
        echo '{"tur":"cat","fotograflar":[],"girisBitti":false,"hayvan":"minnos"}' >"$data/durum.json"
        ;;
    reduced)
        HOME="$home" XDG_CONFIG_HOME="$home/.config" GSETTINGS_BACKEND=keyfile \
            gsettings set org.gnome.desktop.interface enable-animations false
        ;;
    esac
    "$@" "$app" >"$log" 2>&1 &
    pid=$!
    pids="$pids $pid"
    if ! wait_for "$log" " kondu · x " 60; then
        echo "$scenario: the pet did not land"
        kill "$pid" 2>/dev/null || true
        return
    fi
    [ "$scenario" = pet ] || wait_for "$log" "[giriş] pencere açıldı" 20 || echo "$scenario: no window"
    # A fresh home bakes the cat first; its frames are read in once it is done, which is no part of a step.
    wait_for "$log" " kare pişirildi · " 180 || wait_for "$log" " önbellekten okundu · " 1 ||
        echo "$scenario: the cat's frames were not baked"
    keeper=""
    if [ "$awake" = 1 ]; then
        # Each drop is a fall of 200 pt below the window's bottom edge, under half a second.
        (while :; do
            dbus-send --session --type=signal /com/velu/orbit com.velu.orbit.drop string:960,200
            sleep 6
        done) &
        keeper=$!
        pids="$pids $keeper"
    else
        dbus-send --session --type=signal /com/velu/orbit com.velu.orbit.drop string:960,300,uyu
        wait_for "$log" "zemine kondu · x 960 y 0" 20 || echo "$scenario: the sleeping drop did not land"
    fi

    case $scenario in
    photos | making | making-bg | failed)
        hook basla
        wait_for "$log" "[giriş] adım: fotograf" 10 || echo "$scenario: no photo step"
        hook "foto:$photo_a,$photo_b"
        wait_for "$log" "[giriş] fotoğraf eklendi (2/3)" 20 || echo "$scenario: photos not taken"
        ;;
    esac
    case $scenario in
    photos)
        hook tur:dog
        wait_for "$log" "[giriş] tür: dog" 10 || echo "$scenario: no kind"
        ;;
    making | making-bg | failed)
        hook devam
        wait_for "$log" "[giriş] adım: uretim" 10 || echo "$scenario: no production step"
        ;;
    esac
    case $scenario in
    making-bg | hidden)
        hook kapat
        wait_for "$log" "[giriş] pencere kapatıldı" 10 || echo "$scenario: the window did not close"
        ;;
    minimised)
        if w=$(onboarding_window); then xdotool windowminimize "$w"; else echo "$scenario: no window found"; fi
        ;;
    covered)
        xlogo -geometry 1000x700+460+150 >/dev/null 2>&1 &
        cover=$!
        pids="$pids $cover"
        ;;
    esac

    sleep 3 # past the entries, the landing and the first animations
    t0=$(date +%s.%N)
    a0=$(cpu_ticks "$pid")
    x0=$(cpu_ticks "$xserver")
    if [ -n "${GIRIS_BENCH_PERF:-}" ]; then
        mkdir -p "$GIRIS_BENCH_PERF"
        perf record -q -g -p "$pid" -o "$GIRIS_BENCH_PERF/$scenario.data" -- sleep "$seconds" >/dev/null 2>&1 ||
            sleep "$seconds"
    else
        sleep "$seconds"
    fi
    a1=$(cpu_ticks "$pid")
    x1=$(cpu_ticks "$xserver")
    t1=$(date +%s.%N)
    app_share=$(share "$a0" "$a1" "$t0" "$t1")
    x_share=$(share "$x0" "$x1" "$t0" "$t1")
    [ "$scenario" = pet ] && pet_share=$app_share && pet_x=$x_share
    printf '%-10s %8s %8s %10s %10s\n' "$scenario" "$app_share" "$x_share" "${pet_share:--}" "${pet_x:--}"

    [ -n "$keeper" ] && kill "$keeper" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "${cover:-}" ] && kill "$cover" 2>/dev/null || true
    cover=""
    [ -n "${service_pid:-}" ] && kill "$service_pid" 2>/dev/null || true
    service_pid=""
}

echo "cores: $(nproc)   load: $(cut -d' ' -f1-3 /proc/loadavg)   ${desktop}   window: ${seconds} s"
pet_state=asleep
[ "$awake" = 1 ] && pet_state=awake
music_state=off
[ "$music" = 1 ] && music_state=on
echo "pet: $pet_state   music: $music_state"
echo "shares are of one core; 'pet' columns: the application and X server with only the $pet_state pet"
printf '%-10s %8s %8s %10s %10s\n' step "app %" "X %" "pet app %" "pet X %"
for s in $scenarios; do run "$s"; done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
