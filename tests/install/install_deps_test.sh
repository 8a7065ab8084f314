#!/usr/bin/env bash
# scripts/install-deps as an ordinary user, with stand-ins for the package and
# locale queries: it says in plain words that it needs root when there is no
# sudo, asks sudo when there is, and needs neither when nothing is missing;
# the `su -c` command it prints then works as printed.
# install_deps_test.sh SCRIPT WORK_DIR
set -uo pipefail
script=$1 work=$2
fails=0
fail() { echo "FAILED: $*"; fails=$((fails + 1)); }

rm -rf "$work" && mkdir -p "$work/bin"
bin=$work/bin
for tool in bash env grep realpath sed tee cat; do ln -s "$(command -v "$tool")" "$bin/$tool"; done
cat >"$bin/id" <<'X'
#!/bin/bash
echo "${FAKE_UID:-1000}"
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
# As root through the printed `su -c`, typed in another folder, with the
# caller's PATH, which has no sbin folder. The script is a copy in a folder
# with a blank in its name; its sbin folders and locale list are ours.
mkdir -p "$work/a folder" "$work/elsewhere" "$work/sbin" "$work/su_bin"
copy="$work/a folder/install-deps"
sed -e "s#:/usr/local/sbin:/usr/sbin:/sbin\$#:$work/sbin#" -e "s#/etc/locale.gen#$work/locale.gen#g" "$script" >"$copy"
chmod +x "$copy"
grep -q "$work/sbin" "$copy" || fail "the script puts no sbin folder on the PATH"
echo "# fr_CA.UTF-8 UTF-8" >"$work/locale.gen"
for tool in apt-get locale-gen; do
  dir=$bin
  [ "$tool" = locale-gen ] && dir=$work/sbin
  printf '#!/bin/bash\necho "%s $*" >>"%s/root.log"\n' "$tool" "$work" >"$dir/$tool"
  chmod +x "$dir/$tool"
done
cat >"$work/su_bin/su" <<X
#!/bin/bash
[ "\$1" = -c ] || exit 2
cd "$work/elsewhere" && FAKE_UID=0 exec bash -c "\$2"
X
chmod +x "$work/su_bin/su"
out=$(cd "$work/a folder" && env -i PATH="$bin" FAKE_MISSING=cmake FAKE_NO_LOCALE=yes bash ./install-deps 2>&1)
su_line=$(grep -m1 '^  su -c ' <<<"$out")
[ -n "$su_line" ] || fail "no su -c command in: $out"
rm -f "$work/root.log"
typed=$(cd "$work/elsewhere" && env -i PATH="$bin:$work/su_bin" FAKE_MISSING=cmake FAKE_NO_LOCALE=yes \
  bash -c "${su_line#  }" 2>&1) || fail "'${su_line#  }' failed: $typed"
grep -qx "apt-get install -y -qq --no-install-recommends cmake" "$work/root.log" 2>/dev/null ||
  fail "root did not install cmake: $typed"
grep -qx "locale-gen --keep-existing" "$work/root.log" 2>/dev/null || fail "root did not generate the locale: $typed"
grep -qx "fr_CA.UTF-8 UTF-8" "$work/locale.gen" || fail "fr_CA.UTF-8 is not listed in locale.gen"

[ $fails -eq 0 ] && echo "all cases passed"
exit $((fails > 0))
