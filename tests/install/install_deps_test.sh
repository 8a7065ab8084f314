#!/usr/bin/env bash
# scripts/install-deps as an ordinary user, with stand-ins for the package and
# locale queries: it says in plain words that it needs root when there is no
# sudo, asks sudo when there is, and needs neither when nothing is missing.
# install_deps_test.sh SCRIPT WORK_DIR
set -uo pipefail
script=$1 work=$2
fails=0
fail() { echo "FAILED: $*"; fails=$((fails + 1)); }

rm -rf "$work" && mkdir -p "$work/bin"
bin=$work/bin
for tool in grep realpath sed tee cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
cat >"$bin/id" <<'X'
#!/bin/bash
echo 1000
X
# Every package installed but those in FAKE_MISSING.
cat >"$bin/dpkg-query" <<'X'
#!/bin/bash
for p in $FAKE_MISSING; do [ "$p" = "${!#}" ] && exit 1; done
printf 'install ok installed'
X
# fr_CA.utf8 generated unless FAKE_NO_LOCALE is set.
cat >"$bin/locale" <<'X'
#!/bin/bash
printf 'C\nC.utf8\nPOSIX\n'
[ -n "${FAKE_NO_LOCALE:-}" ] || echo fr_CA.utf8
X
mkdir "$work/sudo_bin"
cat >"$work/sudo_bin/sudo" <<X
#!/bin/bash
echo "\$*" >>"$work/sudo.log"
X
chmod +x "$bin"/* "$work/sudo_bin/sudo"

# name | missing packages | locale missing | sudo | exit | words said
cases=(
  "nothing missing, no sudo||||0|"
  "a package missing, no sudo|cmake|||1|needs root.*cmake.*su -c"
  "the locale missing, no sudo||yes||1|needs root.*locales: fr_CA.UTF-8.*su -c"
  "both missing, sudo|cmake locales|yes|yes|0|"
  "nothing missing, sudo||||0|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r name missing no_locale sudo want_rc want_words <<<"$c"
  path=$bin
  [ -n "$sudo" ] && path=$work/sudo_bin:$bin
  rm -f "$work/sudo.log"
  out=$(env -i PATH="$path" FAKE_MISSING="$missing" FAKE_NO_LOCALE="$no_locale" /bin/bash "$script" 2>&1)
  rc=$?
  [ "$rc" = "$want_rc" ] || fail "$name: exit $rc, not $want_rc: $out"
  if [ -n "$want_words" ]; then
    tr '\n' ' ' <<<"$out" | grep -q "$want_words" || fail "$name: says '$out'"
  elif [ -z "$sudo" ] && [ -n "$out" ]; then
    fail "$name: says '$out'"
  fi
  [[ $out != *"command not found"* ]] || fail "$name: $out"
  if [ -n "$missing" ] && [ -n "$sudo" ]; then
    grep -qx "env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing" "$work/sudo.log" ||
      fail "$name: sudo was not asked to install $missing"
    grep -qx "locale-gen --keep-existing" "$work/sudo.log" || fail "$name: sudo was not asked to generate the locale"
  elif [ -e "$work/sudo.log" ]; then
    fail "$name: sudo asked for $(cat "$work/sudo.log")"
  fi
done
[ $fails -eq 0 ] && echo "all cases passed"
exit $((fails > 0))
