#!/bin/sh
# The package as a sysop gets it: what it holds, what it depends on, and a
# game directory made from it, unpacked into a scratch root (no dpkg -i, no
# root needed).
set -eu
deb=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "deb-check: $*" >&2; exit 1; }

dpkg-deb -c "$deb" | awk '{print $6}' > "$scratch/contents"
for f in usr/lib/varno/varno usr/lib/varno/varno-setup usr/lib/varno/varno-admin \
         usr/bin/varno-admin usr/bin/varno-setup usr/share/doc/varno/README.md; do
  grep -qx "./$f" "$scratch/contents" || fail "$f is not in the package"
done
for screen in data/*.dat; do
  grep -qx "./usr/share/varno/${screen#data/}" "$scratch/contents" || fail "screen ${screen#data/} is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libarchive13; do
  echo "$depends" | grep -q "$lib" || fail "Depends does not name $lib: $depends"
done

dpkg -x "$deb" "$scratch/root"
game="$scratch/game"
"$scratch/root/usr/bin/varno-admin" install "$game" > "$scratch/out"
grep -q "Game installed in $game" "$scratch/out" || fail "install said: $(cat "$scratch/out")"
for p in varno varno-setup varno-admin; do
  [ -f "$game/$p" ] && [ ! -L "$game/$p" ] && [ -x "$game/$p" ] || fail "$p is not a program of its own in the game directory"
  cmp -s "$game/$p" "$scratch/root/usr/lib/varno/$p" || fail "$p in the game directory is not the packaged one"
done
for screen in data/*.dat; do
  cmp -s "$game/${screen#data/}" "$screen" || fail "screen ${screen#data/} not installed"
done
[ -s "$game/varno.def" ] || fail "no first varno.def"

# A second install (an upgrade) keeps the sysop's screens and settings.
echo "the sysop's own intro" > "$game/intro.dat"

cp "$game/varno.def" "$scratch/def.before"
"$scratch/root/usr/bin/varno-admin" install "$game" > /dev/null
[ "$(cat "$game/intro.dat")" = "the sysop's own intro" ] || fail "install replaced the sysop's screen"
cmp -s "$game/varno.def" "$scratch/def.before" || fail "install changed varno.def"
echo "deb-check: $deb is whole"
