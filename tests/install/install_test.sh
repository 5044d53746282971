#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# SPDX-FileCopyrightText: 2026 The Tarnelo developers
# Installs the build into a temporary prefix, then builds and runs against that prefix alone:
# the example project (find_package, CMAKE_PREFIX_PATH only) for 2 seconds on the virtual
# camera, and a small program compiled with `pkg-config --cflags --libs tarnelo`. Both find
# Tarnelo with libjpeg's CMake and pkg-config files out of reach: libjpeg is a private
# dependency of the shared library.
#   install_test.sh BUILD_DIR EXAMPLES_DIR
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$1
examples=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failures=0
check() {  # check DESCRIPTION COMMAND...
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

# Before 1.0 the SONAME carries the minor version too: each minor version may change the
# interface.
version=$(grep -m1 'CMAKE_PROJECT_VERSION:' "$build/CMakeCache.txt" | cut -d= -f2)
soname=libtarnelo.so.$(cut -d. -f1-2 <<<"$version")

cmake --install "$build" --prefix "$prefix" >"$work/install.log"
libdir=$( (cd "$prefix" && find . -name "$soname") | grep -o "lib[^/]*/$soname\$" |
  head -n 1 | xargs -r dirname || true)
[[ -n "$libdir" ]] || { echo "FAILED: no $soname installed"; find "$prefix" -name 'libtarnelo*'; exit 1; }
for f in "$libdir/libtarnelo.so" "$libdir/$soname" "$libdir/libtarnelo.so.$version" \
  bin/tarnelo bin/tarnelo-grab \
  include/tarnelo/frames/video_image.h include/tarnelo/capture/video_sample.h \
  include/tarnelo/platform/export.h "$libdir/cmake/Tarnelo/TarneloConfig.cmake" \
  "$libdir/cmake/Tarnelo/TarneloConfigVersion.cmake" "$libdir/pkgconfig/tarnelo.pc" \
  share/man/man1/tarnelo-grab.1.gz share/man/man1/tarnelo.1.gz share/applications/tarnelo.desktop \
  share/metainfo/org.tarnelo.tarnelo.metainfo.xml share/icons/hicolor/scalable/apps/tarnelo.svg \
  share/icons/hicolor/{48x48,128x128,256x256}/apps/tarnelo.png; do
  check "installed $f" test -e "$prefix/$f"
done
check "SONAME $soname" \
  bash -c "readelf -d '$prefix/$libdir/libtarnelo.so' | grep -q 'SONAME.*\[$soname\]'"
for size in 48 128 256; do
  check "the ${size}-pixel icon is ${size} x ${size}" bash -c "file '$prefix/share/icons/hicolor/${size}x${size}/apps/tarnelo.png' |
    grep -q 'PNG image data, $size x $size,'"
done
check "the man pages carry the version" \
  bash -c "zcat '$prefix/share/man/man1/tarnelo.1.gz' '$prefix/share/man/man1/tarnelo-grab.1.gz' |
    grep -c '^\.TH .*\"Tarnelo $version\"' | grep -qx 2"
check "no libtarnelo.so.0 of the major version alone" test ! -e "$prefix/$libdir/libtarnelo.so.0"
# Whether the installed package version file accepts a request for version $1 (major.minor).
accepts() {
  cat >"$work/version.cmake" <<SCRIPT
set(PACKAGE_FIND_VERSION $1)
string(REPLACE . ";" parts $1)
list(GET parts 0 PACKAGE_FIND_VERSION_MAJOR)
list(GET parts 1 PACKAGE_FIND_VERSION_MINOR)
include("$prefix/$libdir/cmake/Tarnelo/TarneloConfigVersion.cmake")
if(NOT PACKAGE_VERSION_COMPATIBLE)
  message(FATAL_ERROR "not compatible")
endif()
SCRIPT
  cmake -P "$work/version.cmake" >/dev/null 2>&1
}
minor=$(cut -d. -f2 <<<"$version")
major=$(cut -d. -f1 <<<"$version")
check "the CMake package takes requests for $major.$minor, as the SONAME does" accepts "$major.$minor"
refuses() { ! accepts "$1"; }
check "and refuses $major.$((minor + 1))" refuses "$major.$((minor + 1))"
# libjpeg is private: the export names it at most as $<LINK_ONLY:...>, which only a static
# library's users link, and the package's files ask for neither its CMake nor pkg-config data.
check "the exported targets need no JPEG target" \
  bash -c "! sed 's/\\\$<LINK_ONLY:[^>]*>//g' '$prefix/$libdir'/cmake/Tarnelo/TarneloTargets*.cmake |
    grep -qi jpeg"
check "TarneloConfig.cmake looks for no JPEG package" \
  bash -c "! grep -qiE '(find_dependency|find_package)\(JPEG' \
    '$prefix/$libdir/cmake/Tarnelo/TarneloConfig.cmake'"
# Only the public interface is exported: the device sources stay inside.
check "internal classes are not exported" \
  bash -c "! nm -D -C --defined-only '$prefix/$libdir/libtarnelo.so' |
    grep -E 'V4l2|VirtualCameraSource|FilterGraph::'"
check "TVideoImage is exported" \
  bash -c "nm -D -C --defined-only '$prefix/$libdir/libtarnelo.so' | grep -q 'TVideoImage::VideoStart'"
# Each installed header names the others as <tarnelo/...>, and nothing of the tests comes along.
check "headers include only <tarnelo/...> and system headers" \
  bash -c "! grep -rn '#include \"' '$prefix/include/tarnelo'"
check "no test header installed" bash -c "! find '$prefix/include' -path '*tests*' | grep -q ."
# The library each program loads, as ldd resolves it (through $ORIGIN/../lib).
loaded() { realpath "$(ldd "$1" | awk -v so="$soname" '$1 == so {print $3}')"; }
for program in tarnelo tarnelo-grab; do
  check "bin/$program loads the installed library" \
    test "$(loaded "$prefix/bin/$program")" = "$(realpath "$prefix/$libdir/$soname")"
done

export TARNELO_VIRTUAL_CAMERA=1 QT_QPA_PLATFORM=offscreen

# The example, configured with the prefix alone, and with find_package(JPEG) made to fail as on
# a machine without libjpeg's development files.
cmake -S "$examples" -B "$work/examples" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_libjpeg-turbo=ON \
  -DCMAKE_BUILD_TYPE=Release >"$work/examples-configure.log" 2>&1 ||
  { cat "$work/examples-configure.log"; exit 1; }
cmake --build "$work/examples" >"$work/examples-build.log" 2>&1 ||
  { cat "$work/examples-build.log"; exit 1; }
source_dir=$(cd "$examples/.." && pwd)
check "the example's compile lines name no folder of the source tree but examples/" \
  bash -c "! grep -o -- '-I[^ ]*\|-isystem [^ ]*' '$work/examples/compile_commands.json' \
    '$work/examples/build.ninja' 2>/dev/null | grep -q '$source_dir/[^e]'"
mkdir "$work/run"
(cd "$work/run" && "$work/examples/count_frames" "#1" 2) >"$work/count.out" 2>"$work/count.err" ||
  { echo "count_frames failed"; cat "$work/count.out" "$work/count.err"; failures=$((failures + 1)); }
cat "$work/count.out"
check "count_frames reports each of the 2 seconds, with frames" \
  bash -c "grep -qE '^1 s: [0-9]+ frames per second, [0-9]+ skipped' '$work/count.out' &&
    grep -qE '^2 s: [0-9]+ frames per second, [0-9]+ skipped, [1-9][0-9]* frames in all' \
      '$work/count.out' && ! grep -q '^3 s' '$work/count.out'"
check "count_frames saved the last 640 x 480 picture" \
  bash -c "grep -q '^saved last.bmp, 640 x 480$' '$work/count.out' &&
    test \$(stat -c %s '$work/run/last.bmp') -eq $((54 + 640 * 480 * 3))"

# A small program (list_cameras.cpp, beside this script) built by pkg-config.
# pkg-config sees the prefix and the system's files but libjpeg's.
mkdir "$work/pkgconfig"
for dir in $(pkg-config --variable pc_path pkg-config | tr ':' ' '); do
  for pc in "$dir"/*.pc; do
    name=$(basename "$pc")
    if [[ -e "$pc" && $name != libjpeg.pc && $name != libturbojpeg.pc &&
      ! -e "$work/pkgconfig/$name" ]]; then
      ln -s "$pc" "$work/pkgconfig/$name"
    fi
  done
done
export PKG_CONFIG_LIBDIR=$prefix/$libdir/pkgconfig:$work/pkgconfig
unset PKG_CONFIG_PATH
check "libjpeg's pkg-config file is out of reach" bash -c "! pkg-config --exists libjpeg"
flags=$(pkg-config --cflags --libs tarnelo) || { echo "FAILED: pkg-config tarnelo"; exit 1; }
check "pkg-config --static needs no libjpeg either" pkg-config --static --libs tarnelo
echo "pkg-config: $flags"
include_dirs=$(for f in $flags; do if [[ $f == -I* ]]; then realpath -m "${f#-I}"; fi; done)
check "pkg-config gives the prefix's include folder and library" \
  bash -c "grep -qx '$prefix/include' <<<'$include_dirs' && [[ '$flags' == *-ltarnelo* ]]"
# shellcheck disable=SC2086
g++ -std=c++20 "$here/list_cameras.cpp" -o "$work/list" $flags
check "the pkg-config program lists the virtual camera" \
  bash -c "[[ \$(LD_LIBRARY_PATH='$prefix/$libdir' '$work/list' 2>/dev/null) == 'Tarnelo Virtual Camera' ]]"

echo "install test: $failures failed"
[[ $failures -eq 0 ]]
