#!/usr/bin/env bash
# Builds the Debian package from a built tree, installs it on this machine and
# checks it from the installed paths: --help, the manual, the desktop file, the
# AppStream metainfo, the IGC MIME type, the dependencies, and the messages of
# a refused and of a busy serial port. Removes the package again at the end.
#   scripts/package-test.sh [build-dir]     (default: build/)
# Needs root and dpkg; skips with a note otherwise.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)

if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null 2>&1 || ! command -v cpack >/dev/null 2>&1; then
  echo "package test skipped: it installs a package, so it needs root, dpkg and cpack"
  exit 0
fi

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

work=$(mktemp -d /tmp/zk-package-XXXXXX)
chmod 755 "$work"  # the refused-port check runs as nobody
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  dpkg -r zentrak >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== package: build (${SECONDS}s)"
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb="$build/zentrak_${version}_amd64.deb"
[ -f "$deb" ] || { echo "FAIL: no $deb" >&2; ls "$build"/*.deb >&2 || true; exit 1; }
pass "built $(basename "$deb")"
depends=$(dpkg-deb -f "$deb" Depends)
case "$depends" in
  *libc6*libqt6*|*libqt6*libc6*) pass "Depends from the shared libraries: $depends" ;;
  *) fail "Depends lacks the shared libraries: '$depends'" ;;
esac

echo "== package: install (${SECONDS}s)"
# Some images drop manual pages on install; this package's pages are what is checked.
if ! dpkg -i --path-include='/usr/share/man/man1/zentrak*' "$deb" >"$work/dpkg.log" 2>&1; then
  DEBIAN_FRONTEND=noninteractive apt-get -f install -y -qq >>"$work/dpkg.log" 2>&1 || true
fi
if [ "$(dpkg-query -W -f='${Status}' zentrak 2>/dev/null)" != "install ok installed" ]; then
  cat "$work/dpkg.log" >&2
  echo "FAIL: the package did not install" >&2
  exit 1
fi
pass "installed"

echo "== package: installed files (${SECONDS}s)"
help=$(/usr/bin/zentrak --help || true)
[[ "$help" == "Usage: zentrak "* ]] && pass "zentrak --help" || fail "zentrak --help printed '$help'"
usage=$(/usr/bin/zentrak-sim 2>&1 || true)
[[ "$usage" == "usage: zentrak-sim "* ]] && pass "zentrak-sim is installed" || fail "zentrak-sim printed '$usage'"
# zentrak starts without Qt and becomes the installed window program when a window is wanted.
ldd /usr/bin/zentrak | grep -q libQt6 && fail "/usr/bin/zentrak loads Qt at start" || pass "/usr/bin/zentrak starts without Qt"
set +e
HOME="$work" QT_QPA_PLATFORM=offscreen timeout 5 /usr/bin/zentrak >"$work/window.log" 2>&1
code=$?
set -e
[ "$code" = 124 ] && pass "the window opens through /usr/libexec/zentrak/zentrak-gui" \
  || fail "the window did not stay open (exit $code): $(cat "$work/window.log")"
for page in zentrak zentrak-sim; do
  where=$(man -w "$page" 2>/dev/null || true)
  [ "$where" = "/usr/share/man/man1/$page.1.gz" ] && pass "man -w $page: $where" || fail "man -w $page gave '$where'"
done
man --warnings -l /usr/share/man/man1/zentrak.1.gz 2>"$work/man.err" >/dev/null
[ -s "$work/man.err" ] && fail "the manual renders with warnings: $(cat "$work/man.err")" || pass "the manual renders cleanly"
desktop=/usr/share/applications/zentrak.desktop
desktop-file-validate "$desktop" && pass "desktop-file-validate" || fail "desktop-file-validate"
appstreamcli validate --no-net /usr/share/metainfo/org.zentrak.zentrak.metainfo.xml >"$work/as.log" 2>&1 \
  && pass "appstreamcli validate --no-net" || { cat "$work/as.log" >&2; fail "appstreamcli validate"; }
[ -f /usr/share/icons/hicolor/scalable/apps/zentrak.svg ] && pass "icon" || fail "icon"
[ -f /usr/lib/udev/rules.d/51-zentrak-garmin.rules ] && pass "udev rule" || fail "udev rule"

echo "== package: IGC files (${SECONDS}s)"
grep -q '^application/vnd.fai.igc$' /usr/share/mime/types && pass "the MIME database knows IGC" || fail "IGC MIME type not registered"
for type in $(sed -n 's/^MimeType=//p' "$desktop" | tr ';' ' '); do
  grep -q "^$type\$" /usr/share/mime/types && pass "desktop MimeType $type is known" || fail "desktop MimeType $type unknown"
done
flight=$(ls "$root"/../shared/flights/*.igc 2>/dev/null | head -n 1 || true)
if command -v gio >/dev/null 2>&1 && [ -n "$flight" ]; then
  cp "$flight" "$work/flight.igc"
  cp "$flight" "$work/flight-without-extension"
  printf 'A note that is not a flight\r\nplain text\r\n' >"$work/note"
  for file in flight.igc:application/vnd.fai.igc flight-without-extension:application/vnd.fai.igc note:text/plain; do
    name=${file%%:*}
    want=${file#*:}
    got=$(gio info -a standard::content-type "$work/$name" | sed -n 's/.*content-type: //p')
    [ "$got" = "$want" ] && pass "$name is $got" || fail "$name is '$got', not $want"
  done
else
  echo "note: gio or the shared flights are missing; content sniffing not checked"
fi

echo "== package: serial ports that cannot be opened (${SECONDS}s)"
/usr/bin/zentrak-sim --instrument echo --link "$work/gps" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -e "$work/gps" ] && break; sleep 0.1; done
tty=$(readlink -f "$work/gps" || true)
if [ -z "$tty" ] || [ ! -c "$tty" ]; then
  fail "the emulator made no terminal"
else
  download=(/GPS=IQCOMPEO "/COM=$work/gps" "/IGC_LOG=$work/" /TRACK=0 /EXIT /WIN=0)
  # Refused: the terminal belongs to root:dialout, mode 0660, and nobody runs the download.
  chown root:dialout "$tty" && chmod 0660 "$tty"
  set +e
  setpriv --reuid=nobody --regid=nogroup --clear-groups /usr/bin/zentrak "${download[@]}" /TIMEOUT=5 >/dev/null 2>"$work/denied.err"
  code=$?
  set -e
  if grep -q 'belongs to the group "dialout"' "$work/denied.err" && grep -q 'usermod -a -G dialout nobody' "$work/denied.err"; then
    pass "a refused port names its group (exit $code)"
  else
    fail "refused port: $(cat "$work/denied.err")"
  fi
  [ "$code" = 1 ] || fail "a refused port exits with $code, not 1"
  # Busy: another program holds an flock() lock on the terminal.
  flock "$tty" sleep 60 &
  holder=$!
  pids+=("$holder")
  for _ in $(seq 50); do flock -n "$tty" true 2>/dev/null || break; sleep 0.1; done
  set +e
  /usr/bin/zentrak "${download[@]}" /TIMEOUT=2 >/dev/null 2>"$work/busy.err"
  code=$?
  set -e
  if grep -q "is busy: it is held by another program, flock (process $holder)" "$work/busy.err"; then
    pass "a busy port names its holder (exit $code)"
  else
    fail "busy port: $(cat "$work/busy.err")"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "package test: $failures check(s) failed" >&2
  exit 1
fi
echo "package test: all checks passed in ${SECONDS}s"
