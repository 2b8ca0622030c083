#!/bin/sh
# The set-up script on machines of this test's making: a root folder that holds
# the files it looks for, and a PATH of stand-in commands, apt-get and sudo among
# them when a case wants them, which log how they were called.
# Run as an ordinary user (the user nobody, when the suite runs as root), on a
# copy of the script in the test's own folder: the checkout may lie in a folder
# that nobody cannot enter (a root's home, mode 0700).
# Usage: setup_test.sh SCRIPT
set -u
# A folder of its own that the user nobody can reach, whatever TMPDIR is.
for base in /var/tmp /tmp; do
  w=$(mktemp -d "$base/vell92p-setup-test.XXXXXX" 2>/dev/null) && break
done
[ -n "${w:-}" ] || { echo "SKIPPED: no folder the user nobody can reach could be made"; exit 77; }
trap 'rm -rf "$w"' EXIT
chmod 755 "$w"
script=$w/setup.sh
cp "$1" "$script" || { echo "SKIPPED: $1 cannot be copied"; exit 77; }

as_user() {
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid=65534 --regid=65534 --clear-groups "$@"
  else
    "$@"
  fi
}

fails=0
# case NAME EXPECTED_STATUS ARGS...: runs the script on the machine as laid out now.
case_() {
  name=$1 want=$2; shift 2
  : >"$w/log"; chmod 666 "$w/log"
  as_user env -i PATH="$w/bin" VELL92P_SETUP_ROOT="$w/root" /bin/sh "$script" "$@" >"$w/out" 2>&1
  got=$?
  if [ "$got" != "$want" ]; then
    echo "FAIL: $name: status $got, not $want"; sed 's/^/    /' "$w/out"; fails=$((fails + 1))
  fi
}
expect() { # expect NAME PATTERN FILE: FILE holds PATTERN
  grep -q -- "$2" "$3" || { echo "FAIL: $1: no '$2' in:"; sed 's/^/    /' "$3"; fails=$((fails + 1)); }
}
expect_empty() {
  [ ! -s "$2" ] || { echo "FAIL: $1: was called:"; sed 's/^/    /' "$2"; fails=$((fails + 1)); }
}

stub() { # stub NAME [BODY]: a command on the test's PATH that logs its words
  printf '#!/bin/sh\necho "%s $*" >>%s\n%s\n' "$1" "$w/log" "${2:-exit 0}" >"$w/bin/$1"
  chmod 755 "$w/bin/$1"
}
mkdir -p "$w/bin" "$w/root/usr/include/nlohmann" "$w/root/usr/include/gtest" "$w/root/usr/src/googletest"
ln -s "$(command -v id)" "$w/bin/id"
for c in cmake make g++; do stub "$c"; done
touch "$w/root/usr/include/gtest/gtest.h" "$w/root/usr/src/googletest/CMakeLists.txt"
chmod -R a+rX "$w"

# Everything there: nothing installed, no root asked for.
touch "$w/root/usr/include/nlohmann/json.hpp"
stub apt-get "exit 1"
stub sudo "exit 1"
case_ "nothing missing" 0
expect_empty "nothing missing" "$w/log"

# Something missing and no apt-get: it stops at once and names it.
rm "$w/root/usr/include/nlohmann/json.hpp" "$w/bin/apt-get"
case_ "no apt-get" 1
expect_empty "no apt-get" "$w/log"
expect "no apt-get" "nlohmann-json3-dev (for /usr/include/nlohmann/json.hpp)" "$w/out"
expect "no apt-get" "sudo apt-get install nlohmann-json3-dev" "$w/out"

# Something missing, apt-get there, but neither root nor sudo.
stub apt-get "exit 1"
rm "$w/bin/sudo"
case_ "no rights" 1
expect_empty "no rights" "$w/log"
expect "no rights" "no sudo" "$w/out"

# Through sudo, only what is missing, after the package lists are read.
stub sudo 'exec "$@"'
ln -s "$(command -v env)" "$w/bin/env"
stub apt-get "case \"\$*\" in *install*) $(command -v touch) $w/root/usr/include/nlohmann/json.hpp;; esac"
chmod 777 "$w/root/usr/include/nlohmann"
case_ "through sudo" 0
expect "through sudo" "^sudo env DEBIAN_FRONTEND=noninteractive apt-get update" "$w/log"
expect "through sudo" "^apt-get install -y -q --no-install-recommends nlohmann-json3-dev$" "$w/log"

# apt-get that installs nothing it was asked for is not success.
rm "$w/root/usr/include/nlohmann/json.hpp"
stub apt-get "exit 0"
case_ "installed nothing" 1
expect "installed nothing" "still not there" "$w/out"

# The web page's tools are asked for only with --web.
case_ "unknown word" 2 --everything
touch "$w/root/usr/include/nlohmann/json.hpp"
stub apt-get "exit 1"
case_ "web tools" 1 --web
expect "web tools" "sudo apt-get install emscripten chromium npm python3" "$w/out"

if [ $fails = 0 ]; then echo "setup script: every case passed"; exit 0; fi
exit 1
