#!/usr/bin/env bash
# Builds the Debian package with `cpack -G DEB`, checks what it holds and what it depends on,
# installs it into the machine, runs /usr/bin/tarnelo-grab from it and purges it again.
# Exits 77 (skipped) before installing where dpkg cannot run: not root and no sudo.
#   package_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
installed=0
sudo=""
cleanup() {
  if [[ $installed -eq 1 ]]; then $sudo dpkg -P tarnelo >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

(cd "$build" && cpack -G DEB -B "$work") >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
version=$(grep -m1 'CMAKE_PROJECT_VERSION:' "$build/CMakeCache.txt" | cut -d= -f2)
# Before 1.0 the SONAME carries the minor version too.
soname=libtarnelo.so.$(cut -d. -f1-2 <<<"$version")
deb=$work/tarnelo_${version}_amd64.deb
check "cpack made tarnelo_${version}_amd64.deb" test -f "$deb"
[[ -f "$deb" ]] || exit 1
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
for f in ./usr/bin/tarnelo ./usr/bin/tarnelo-grab ./usr/lib/libtarnelo.so.${version} \
  ./usr/lib/$soname ./usr/lib/libtarnelo.so ./usr/include/tarnelo/frames/video_image.h \
  ./usr/include/tarnelo/platform/vcl/bitmap.h ./usr/lib/cmake/Tarnelo/TarneloConfig.cmake \
  ./usr/lib/cmake/Tarnelo/TarneloConfigVersion.cmake ./usr/lib/cmake/Tarnelo/TarneloTargets.cmake \
  ./usr/lib/pkgconfig/tarnelo.pc ./usr/share/applications/tarnelo.desktop \
  ./usr/share/icons/hicolor/scalable/apps/tarnelo.svg ./usr/share/man/man1/tarnelo-grab.1; do
  check "the package holds $f" grep -qx -- "$f" "$work/contents"
done
check "and no libtarnelo.so.0" bash -c "! grep -qx -- ./usr/lib/libtarnelo.so.0 '$work/contents'"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
check "its dependencies name Qt 6 Widgets and libjpeg" \
  bash -c "[[ '$depends' == *libqt6widgets6* && '$depends' == *libjpeg* ]]"
check "and no development package (libjpeg's headers are not needed to build against it)" \
  bash -c "[[ '$depends' != *-dev* ]]"

if [[ $(id -u) -ne 0 ]]; then
  if sudo -n true 2>/dev/null; then
    sudo="sudo -n"
  else
    echo "skipped: installing the package needs root or sudo"
    [[ $failures -eq 0 ]] || exit 1
    exit 77
  fi
fi
# The package's state in dpkg's database, empty when dpkg does not know it.
state() { dpkg-query -W -f='${Status}' tarnelo 2>/dev/null || true; }
if [[ -n "$(state)" && "$(state)" != *not-installed ]]; then
  echo "FAILED: a tarnelo package is already installed; the test would replace it"
  exit 1
fi
$sudo dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; exit 1; }
installed=1
check "/usr/bin/tarnelo-grab --version runs from the package" \
  bash -c "[[ \$(/usr/bin/tarnelo-grab --version) == 'tarnelo-grab $version' ]]"
check "it loads the packaged library" \
  test "$(realpath "$(ldd /usr/bin/tarnelo-grab | awk -v so="$soname" '$1 == so {print $3}')")" = \
  "$(realpath "/usr/lib/$soname")"
check "it lists the virtual camera" \
  bash -c "[[ \$(TARNELO_VIRTUAL_CAMERA=1 /usr/bin/tarnelo-grab --list 2>/dev/null) == \$'#1\tTarnelo Virtual Camera' ]]"
$sudo dpkg -P tarnelo >"$work/dpkg-r.log" 2>&1 || { cat "$work/dpkg-r.log"; exit 1; }
installed=0
check "removed again" bash -c "[[ -z '$(state)' || '$(state)' == *not-installed ]] &&
  ! test -e /usr/bin/tarnelo-grab && ! test -e /usr/lib/$soname"

echo "package test: $failures failed"
[[ $failures -eq 0 ]]
