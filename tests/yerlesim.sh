#!/usr/bin/env bash
# The layout's rules, read from the sources' include lines: the arrows between the application's rooms
# point down, the platform layer's root stays sorted into folders, and no source file grows past 1,000
# lines. Usage: yerlesim.sh [source root]; prints each breach and fails when there is one.
#
# Rooms of Sources/VeluOrbit/: Kabuk (the shell) is the top, which nothing else includes; Temel (the
# ground) is below every subsystem and includes none of them; the creation flow (Akis) and the pet
# (Evcil) include no window, scene, snow, command or shell room. The platform layer and the frame cutter
# include nothing of the application.
set -uo pipefail

kok=$(cd "${1:-$(dirname "$0")/..}" && pwd)
kaynak=$kok/Sources
uygulama=$kaynak/VeluOrbit
ihlal=0

ihlal() {
    echo "$1"
    ihlal=1
}

# The room of a path under Sources/ (into REPLY): VeluOrbit/<room>/..., else its top folder (Platform,
# KareKesici). Helpers answer in REPLY, so that the loop below starts no process per include.
oda() {
    local p=${1#"$kaynak"/}
    [[ $p == VeluOrbit/*/* ]] && p=${p#VeluOrbit/}
    REPLY=${p%%/*}
}

# Resolves "a/../b" and "./" in a path without touching the disk.
sade() {
    local parca sonuc=() IFS=/
    for parca in $1; do
        case $parca in
        '' | .) ;;
        ..) [ ${#sonuc[@]} -gt 0 ] && unset 'sonuc[${#sonuc[@]}-1]' ;;
        *) sonuc+=("$parca") ;;
        esac
    done
    REPLY="/${sonuc[*]}"
}

# Where an include lands, looked up as the compiler does: beside the includer, then Sources/ and
# Sources/VeluOrbit/. Empty for a generated or system file.
hedef() {
    local dosya=$1 ad=$2 aday
    for aday in "${dosya%/*}/$ad" "$kaynak/$ad" "$uygulama/$ad"; do
        sade "$aday"
        [ -f "$REPLY" ] && return
    done
    REPLY=
}

altUst=(Pencere Sahne Kabuk Kar Komutlar)
while IFS= read -r satir; do
    dosya=${satir%%:*}
    ad=${satir#*\"}
    ad=${ad%%\"*}
    hedef "$dosya" "$ad"
    hedefi=$REPLY
    [ -n "$hedefi" ] || continue
    oda "$dosya"
    kimden=$REPLY
    oda "$hedefi"
    kime=$REPLY
    [ "$kimden" = "$kime" ] && continue
    yer=${dosya#"$kok"/}
    case $kime in
    Kabuk) ihlal "$yer: includes the shell ($ad); only the shell itself may" ;;
    esac
    case $kimden in
    Akis | Evcil)
        for ust in "${altUst[@]}"; do
            [ "$kime" = "$ust" ] && ihlal "$yer: the $kimden room includes $ust/ ($ad)"
        done
        ;;
    Temel)
        [[ $hedefi == "$uygulama"/* ]] && ihlal "$yer: the ground room includes the subsystem room $kime/ ($ad)"
        ;;
    Platform | KareKesici)
        [[ $hedefi == "$uygulama"/* ]] && ihlal "$yer: $kimden includes the application ($ad)"
        ;;
    esac
done < <(grep -rH --include='*.h' --include='*.cpp' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$kaynak")

gevsek=$(find "$kaynak/Platform" -maxdepth 1 -type f | wc -l)
[ "$gevsek" -le 16 ] || ihlal "Sources/Platform/: $gevsek loose files (at most 16; the rest go in folders by concern)"

while read -r satirlar dosya; do
    [ "$dosya" = total ] && continue
    [ "$satirlar" -le 1000 ] || ihlal "${dosya#"$kok"/}: $satirlar lines (at most 1000)"
done < <(find "$kaynak" "$kok/tests" "$kok/tools" "$kok/bench" -type f \( -name '*.h' -o -name '*.cpp' \) -exec wc -l {} +)

if [ $ihlal -eq 0 ]; then
    echo "yerleşim: kurallara uygun"
fi
exit $ihlal
