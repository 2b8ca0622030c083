#!/bin/sh
# Installs what building vell92p needs and this machine lacks, from Debian's
# (or Ubuntu's) packages, and nothing when nothing is missing.
#
#   scripts/setup.sh            what building the tool needs
#   scripts/setup.sh --tests    and what its tests need
#   scripts/setup.sh --web      and what the web page and its tests need
#
# As root it installs directly; as a user through sudo, where there is one.
# Where nothing can be installed (no apt-get, no rights) it stops at once with
# the list of what is missing and the command that would install it.
# Exit status: 0 nothing is missing (any longer), 1 something is still missing,
# 2 a word it does not know.
#
# Every check looks for a command on PATH or a file below VELL92P_SETUP_ROOT
# (the machine's root when unset), so that its tests can show it a machine of
# their own making.
root=${VELL92P_SETUP_ROOT:-}

need_build=1 need_tests=0 need_web=0
for word in "$@"; do
  case $word in
    --tests) need_tests=1 ;;
    --web) need_web=1 ;;
    -h|--help) sed -n '2,13s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "setup: unknown word '$word' (try --tests or --web)" >&2; exit 2 ;;
  esac
done

missing= missing_why=
# want PACKAGE cmd NAME | file PATH: PACKAGE is missing when that is not there.
want() {
  case $2 in
    cmd) command -v "$3" >/dev/null 2>&1 && return 0 ;;
    file) [ -e "$root$3" ] && return 0 ;;
  esac
  case " $missing " in *" $1 "*) return 0 ;; esac
  missing="${missing:+$missing }$1"
  missing_why="$missing_why
  $1 (for $3)"
}

check() {
  missing= missing_why=
  if [ $need_build = 1 ]; then
    want cmake cmd cmake
    want make cmd make
    want g++ cmd g++
    want nlohmann-json3-dev file /usr/include/nlohmann/json.hpp
    # The build's tests are on by default, and then want GoogleTest.
    want libgtest-dev file /usr/include/gtest/gtest.h
    want googletest file /usr/src/googletest/CMakeLists.txt
  fi
  if [ $need_tests = 1 ]; then
    # The interoperability test reads what the tool writes with libtifiles.
    want pkg-config cmd pkg-config
    want libtifiles-dev file /usr/include/tilp2/tifiles.h
  fi
  if [ $need_web = 1 ]; then
    want emscripten cmd emcc
    want chromium cmd chromium
    want npm cmd npm
    want python3 cmd python3
  fi
}

check
[ -z "$missing" ] && exit 0

if [ "$(id -u)" = 0 ]; then
  as_root=
elif command -v sudo >/dev/null 2>&1; then
  as_root=sudo
else
  as_root=none
fi

stop() {
  echo "setup: $1; missing:$missing_why" >&2
  echo "setup: install them with:  sudo apt-get install $missing" >&2
  exit 1
}
command -v apt-get >/dev/null 2>&1 || stop "no apt-get on this machine"
[ "$as_root" = none ] && stop "not root, and no sudo to install with"

echo "setup: installing $missing"
# A fresh machine's package lists may be empty or old.
$as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q &&
  $as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing ||
  stop "apt-get could not install them"

check
[ -z "$missing" ] || stop "still not there after apt-get"
exit 0
