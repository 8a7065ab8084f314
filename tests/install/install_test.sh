#!/usr/bin/env bash
# Installs the build into a new prefix and runs the installed program as a
# user would: its options, its desktop entry, and commands on the sample.
# install_test.sh BUILD_DIR PROBE_LIBRARY WORK_DIR
set -uo pipefail
build=$1 probe=$2 work=$3
fails=0
fail() { echo "FAILED: $*"; fails=$((fails + 1)); }

rm -rf "$work" && mkdir -p "$work/home"
P=$work/prefix
cmake --install "$build" --prefix "$P" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; exit 1; }

# The usual layout: the program folder under lib/tessawin, bin/tessawin a
# link to the program in it.
for f in bin/tessawin lib/tessawin/tessawin lib/tessawin/libHemzshift8.so lib/tessawin/readme.txt \
    lib/tessawin/basekml.txt lib/tessawin/cd_base.docx lib/tessawin/tessawin.png \
    lib/tessawin/sample/HMZ_Data_202004.mdb lib/tessawin/sample/HMZ_Transform_Group.csv \
    lib/tessawin/sample/collisions/CDE_sample.csv lib/tessawin/sample/HMZ_LatLon_sample.xlsx \
    share/applications/tessawin.desktop share/icons/hicolor/256x256/apps/tessawin.png \
    share/icons/hicolor/scalable/apps/tessawin.svg; do
  [ -e "$P/$f" ] || fail "$f is not installed"
done
[ "$(readlink -f "$P/bin/tessawin")" = "$(readlink -f "$P/lib/tessawin/tessawin")" ] || fail "bin/tessawin does not lead to lib/tessawin/tessawin"
desktop-file-validate "$P/share/applications/tessawin.desktop" || fail "desktop-file-validate"

# Options answer without a window and without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$P/bin/tessawin" --version 2>&1); rc=$?
[ $rc -eq 0 ] && [[ $out =~ ^tessawin\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version: rc $rc, '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$P/bin/tessawin" --help 2>&1); rc=$?
[ $rc -eq 0 ] && [[ $out == Usage:\ tessawin* ]] || fail "--help: rc $rc, '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$P/bin/tessawin" --no-such-option 2>&1 >/dev/null); rc=$?
[ $rc -eq 2 ] && [[ $out == *Usage:\ tessawin* ]] || fail "--no-such-option: rc $rc, '$out'"

# Commands on the sample, from the installed program with a new home,
# started from a folder of its own, where it writes nothing.
mkdir -p "$work/start" "$work/tmp"
(cd "$work/start" && HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
  XDG_STATE_HOME=$work/home/.local/state \
  XDG_DATA_DIRS=$P/share TMPDIR=$work/tmp QT_QPA_PLATFORM=offscreen LD_PRELOAD=$probe \
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0:detect_leaks=0" \
  TESSAWIN_PROBE_CLICK=cmdShowSeg,cmdHMZ_ShowTrans \
  timeout 300 "$P/bin/tessawin" >"$work/run.log" 2>&1)
rc=$?
cat "$work/run.log"
[ $rc -eq 0 ] || fail "the program ended with $rc"
grep -q '^cmdShowSeg: .*0010 : R1/D1/A11 Aldermoor' "$work/run.log" || fail "cmdShowSeg"
grep -q '^cmdHMZ_ShowTrans: .*  0:' "$work/run.log" || fail "cmdHMZ_ShowTrans"
grep -q '^icon: set' "$work/run.log" || fail "the window has no icon"
grep -q "^library: $P/lib/tessawin/libHemzshift8.so" "$work/run.log" || fail "the translation library is not the installed one"
if grep -q '^box: ' "$work/run.log"; then fail "a box was shown"; fi
[ -z "$(ls -A "$work/start")" ] || fail "files in the folder the program was started from: $(ls -A "$work/start")"
[ -f "$work/home/.local/state/Tessawin/Hemzshift8_mod_log.txt" ] || fail "no translation log in the working folder"

[ $fails -eq 0 ] && rm -rf "$work"
exit $((fails > 0))
