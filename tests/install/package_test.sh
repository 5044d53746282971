#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Builds the Debian packages as a distribution would: a build of the source configured for
# /usr with Debian's build flags (dpkg-buildflags), then `cpack -G DEB`. Runs lintian on each
# package (any error or warning fails), checks what each holds and depends on, installs them
# with dpkg in dependency order, builds the example (find_package) and a small program
# (pkg-config) against libtarnelo-dev alone, runs both programs' --version, validates the
# installed AppStream metadata and desktop entry, and purges the packages again.
# Exits 77 (skipped) before installing where dpkg cannot run: not root and no sudo.
#   package_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
source_dir=$2
work=$(mktemp -d)
installed=()
sudo=""
# dpkg with its arguments, waiting up to 5 minutes while another dpkg or apt holds its lock.
dpkg_run() {
  local tries=0
  until $sudo dpkg "$@" >"$work/dpkg.log" 2>&1; do
    if ! grep -q 'dpkg frontend lock' "$work/dpkg.log" || [[ $((tries += 1)) -gt 60 ]]; then
      cat "$work/dpkg.log"
      return 1
    fi
    sleep 5
  done
}
purge() { [[ ${#installed[@]} -eq 0 ]] || dpkg_run -P "${installed[@]}"; }
cleanup() {
  # Newest first: the programs before the library they depend on.
  purge || true
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

version=$(grep -m1 'CMAKE_PROJECT_VERSION:' "$build/CMakeCache.txt" | cut -d= -f2)
# Before 1.0 the SONAME carries the minor version too; the library package is named after it.
so_version=$(cut -d. -f1-2 <<<"$version")
soname=libtarnelo.so.$so_version
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
libdir=/usr/lib/$multiarch
lib=libtarnelo$so_version

# The packaging build lives beside the test build, so that a second run only relinks; it uses
# the test build's compiler launcher (ccache) when there is one.
package_build=$build/package-build
launcher=$(grep -m1 '^CMAKE_CXX_COMPILER_LAUNCHER:' "$build/CMakeCache.txt" | cut -d= -f2 || true)
# Debian's build flags with every hardening flag, as lintian asks (bindnow among them), given
# on the command line so that a configured build takes changed ones too.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# Taken in the source folder, which their -ffile-prefix-map names, as a package build does.
flags() { (cd "$source_dir" && dpkg-buildflags --get "$1"); }
cppflags=$(flags CPPFLAGS)
ldflags=$(flags LDFLAGS)
cmake -S "$source_dir" -B "$package_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_INSTALL_PREFIX=/usr -DTARNELO_BUILD_TESTS=OFF \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $cppflags" -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $cppflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" \
  ${launcher:+-DCMAKE_CXX_COMPILER_LAUNCHER=$launcher -DCMAKE_C_COMPILER_LAUNCHER=$launcher} \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
ninja -C "$package_build" -j2 >"$work/build.log" 2>&1 || { tail -n 50 "$work/build.log"; exit 1; }
(cd "$package_build" && cpack -G DEB -B "$work/debs") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; exit 1; }

# In dependency order.
packages=("$lib" libtarnelo-dev tarnelo-grab tarnelo)
deb() { echo "$work/debs/${1}_${version}_$arch.deb"; }
for p in "${packages[@]}"; do
  check "cpack made $(basename "$(deb "$p")")" test -f "$(deb "$p")"
done
for p in "${packages[@]}"; do [[ -f "$(deb "$p")" ]] || exit 1; done

# lintian with the informational tags: every error or warning fails, the rest is shown (the
# README's packaging section gives the reason for each one left).
command -v lintian >/dev/null || { echo "FAILED: lintian is not installed (scripts/setup.sh)"; exit 1; }
for p in "${packages[@]}"; do
  echo "== lintian $p"
  lintian --display-info --tag-display-limit 0 --fail-on error,warning \
    "$(deb "$p")" | tee "$work/lintian-$p.log" || true
  check "lintian reports no error or warning on $p" \
    bash -c "! grep -qE '^[EW]: ' '$work/lintian-$p.log'"
done

for p in "${packages[@]}"; do
  dpkg-deb -c "$(deb "$p")" | awk '{print $1, $6, $7, $8}' >"$work/contents-$p"
  echo "== dpkg-deb -c $p"
  cat "$work/contents-$p"
done
holds() {  # holds PACKAGE FILE: the package holds FILE (a file or a link)
  awk '{print $2}' "$work/contents-$1" | grep -qx -- ".$2"
}
doc() { echo "/usr/share/doc/$1/copyright /usr/share/doc/$1/changelog.gz"; }
declare -A expected=(
  [$lib]="$libdir/libtarnelo.so.$version $libdir/$soname $(doc "$lib")"
  [libtarnelo-dev]="$libdir/libtarnelo.so /usr/include/tarnelo/frames/video_image.h
    /usr/include/tarnelo/platform/vcl/bitmap.h $libdir/cmake/Tarnelo/TarneloConfig.cmake
    $libdir/cmake/Tarnelo/TarneloConfigVersion.cmake $libdir/cmake/Tarnelo/TarneloTargets.cmake
    $libdir/pkgconfig/tarnelo.pc $(doc libtarnelo-dev)"
  [tarnelo]="/usr/bin/tarnelo /usr/share/man/man1/tarnelo.1.gz
    /usr/share/applications/tarnelo.desktop /usr/share/metainfo/org.tarnelo.tarnelo.metainfo.xml
    /usr/share/icons/hicolor/scalable/apps/tarnelo.svg
    /usr/share/icons/hicolor/48x48/apps/tarnelo.png
    /usr/share/icons/hicolor/128x128/apps/tarnelo.png
    /usr/share/icons/hicolor/256x256/apps/tarnelo.png $(doc tarnelo)"
  [tarnelo-grab]="/usr/bin/tarnelo-grab /usr/share/man/man1/tarnelo-grab.1.gz $(doc tarnelo-grab)"
)
for p in "${packages[@]}"; do
  for f in ${expected[$p]}; do check "$p holds $f" holds "$p" "$f"; done
  others='^$'
  [[ $p != libtarnelo-dev ]] || others="^\./usr/include/tarnelo/|^\.$libdir/cmake/Tarnelo/"
  # Nothing else but the folders above them, and for libtarnelo-dev every header and the
  # whole CMake package.
  check "$p holds nothing else" bash -c "awk '\$1 !~ /^d/ {print \$2}' '$work/contents-$p' |
    grep -vxF -f <(tr -s ' \n' '\n' <<<'${expected[$p]}' | sed 's|^|.|') |
    grep -vE '$others' | (! grep .)"
done

depends() { dpkg-deb -f "$(deb "$1")" Depends; }
for p in "${packages[@]}"; do echo "$p Depends: $(depends "$p")"; done
check "the library's dependencies: Qt 6 Widgets and libjpeg, no development package" \
  bash -c "[[ '$(depends "$lib")' == *libqt6widgets6* && '$(depends "$lib")' == *libjpeg62-turbo* &&
    '$(depends "$lib")' != *-dev* ]]"
for p in libtarnelo-dev tarnelo tarnelo-grab; do
  check "$p depends on $lib (= $version)" bash -c "[[ '$(depends "$p")' == *'$lib (= $version)'* ]]"
done
# The recorder's FFmpeg libraries are the programs' dependencies, never the library's.
for p in "$lib" libtarnelo-dev; do
  check "$p does not pull FFmpeg in" bash -c "[[ '$(depends "$p")' != *libav* &&
    '$(depends "$p")' != *libswscale* ]]"
done
for p in tarnelo tarnelo-grab; do
  check "$p depends on FFmpeg's libraries for recording" bash -c "[[ '$(depends "$p")' == *libavformat* &&
    '$(depends "$p")' == *libavcodec* ]]"
done
check "libtarnelo-dev depends on Qt 6's development files" \
  bash -c "[[ '$(depends libtarnelo-dev)' == *qt6-base-dev* ]]"
check "the library package's shlibs file names it at its exact version" \
  bash -c "dpkg-deb -I '$(deb "$lib")' shlibs | grep -qx 'libtarnelo $so_version $lib (= $version)'"
check "and its triggers run ldconfig, its maintainer scripts do not" \
  bash -c "dpkg-deb -I '$(deb "$lib")' triggers | grep -qx 'activate-noawait ldconfig' &&
    ! dpkg-deb -I '$(deb "$lib")' postinst >/dev/null 2>&1"
mkdir "$work/unpacked"
for p in tarnelo tarnelo-grab "$lib"; do dpkg-deb -x "$(deb "$p")" "$work/unpacked"; done
for program in tarnelo tarnelo-grab; do
  check "$program carries no run path" \
    bash -c "! readelf -d '$work/unpacked/usr/bin/$program' | grep -qE 'RPATH|RUNPATH'"
done

if [[ $(id -u) -ne 0 ]]; then
  if sudo -n true 2>/dev/null; then
    sudo="sudo -n"
  else
    echo "skipped: installing the packages needs root or sudo"
    [[ $failures -eq 0 ]] || exit 1
    exit 77
  fi
fi
# A package's state in dpkg's database, empty when dpkg does not know it.
state() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null || true; }
for p in "${packages[@]}"; do
  if [[ -n "$(state "$p")" && "$(state "$p")" != *not-installed ]]; then
    echo "FAILED: $p is already installed; the test would replace it"
    exit 1
  fi
done
install_package() {
  dpkg_run -i "$(deb "$1")" || exit 1
  installed=("$1" "${installed[@]}")
}
install_package "$lib"
install_package libtarnelo-dev

# The library and its development package alone: the example through find_package, with no
# prefix given, and a small program (list_cameras.cpp) through pkg-config.
export TARNELO_VIRTUAL_CAMERA=1 QT_QPA_PLATFORM=offscreen
cmake -S "$source_dir/examples" -B "$work/examples" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  >"$work/examples.log" 2>&1 && cmake --build "$work/examples" >>"$work/examples.log" 2>&1 ||
  { cat "$work/examples.log"; failures=$((failures + 1)); }
check "the example builds with find_package(Tarnelo) from the packages" \
  test -x "$work/examples/count_frames"
check "and its configuration found the packaged CMake package" \
  grep -qx "Tarnelo_DIR:PATH=$libdir/cmake/Tarnelo" "$work/examples/CMakeCache.txt"
flags=$(pkg-config --cflags --libs tarnelo) || { echo "FAILED: pkg-config tarnelo"; exit 1; }
# shellcheck disable=SC2086
check "a program builds with pkg-config tarnelo ($flags)" \
  g++ -std=c++20 "$here/list_cameras.cpp" -o "$work/list" $flags
# The library a program loads, as ldd resolves it (/lib is /usr/lib on Debian).
loaded() { realpath "$(ldd "$1" | awk -v so="$soname" '$1 == so {print $3}')"; }
check "and lists the virtual camera through the packaged library" \
  bash -c "[[ \$('$work/list' 2>/dev/null) == 'Tarnelo Virtual Camera' &&
    '$(loaded "$work/list")' == '$(realpath "$libdir/$soname")' ]]"

install_package tarnelo-grab
install_package tarnelo
for program in tarnelo tarnelo-grab; do
  check "/usr/bin/$program --version says $program $version" \
    bash -c "[[ \$(/usr/bin/$program --version) == '$program $version' ]]"
done
for program in tarnelo tarnelo-grab; do
  check "$program loads the packaged library" \
    test "$(loaded /usr/bin/$program)" = "$(realpath "$libdir/$soname")"
done
check "it lists the virtual camera" \
  bash -c "[[ \$(/usr/bin/tarnelo-grab --list 2>/dev/null) == \$'#1\tTarnelo Virtual Camera' ]]"
metainfo=/usr/share/metainfo/org.tarnelo.tarnelo.metainfo.xml
appstreamcli validate --no-net "$metainfo" >"$work/appstream.log" 2>&1 || true
cat "$work/appstream.log"
check "appstreamcli accepts the installed metadata with no error or warning" \
  bash -c "grep -q 'Validation was successful' '$work/appstream.log' &&
    ! grep -qE '^[EW]: ' '$work/appstream.log'"
desktop-file-validate /usr/share/applications/tarnelo.desktop >"$work/desktop.log" 2>&1 ||
  failures=$((failures + 1))
cat "$work/desktop.log"
check "desktop-file-validate accepts the installed desktop entry" \
  bash -c "! grep -qiE 'error|warning' '$work/desktop.log'"

purge || exit 1
installed=()
for p in "${packages[@]}"; do
  check "$p purged" bash -c "[[ -z '$(state "$p")' || '$(state "$p")' == *not-installed ]]"
done
check "and its files are gone" bash -c "! test -e /usr/bin/tarnelo && ! test -e /usr/bin/tarnelo-grab &&
  ! test -e $libdir/$soname && ! test -e /usr/include/tarnelo && ! test -e $metainfo"

echo "package test: $failures failed"
[[ $failures -eq 0 ]]
