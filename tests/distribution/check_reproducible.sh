#!/usr/bin/env bash
# The download is reproducible: a second build of the same sources, copied to another folder,
# in another build folder, at another time, gives the same zip, SHA256SUMS and
# pingmon.exe.debug, byte for byte, as the build under test. The second build makes only the download; its alarm sound comes from the
# generator built for this machine (the same source, so the same bytes), which spares it a Wine
# prefix of its own.
#   check_reproducible.sh SOURCE_DIR BUILD_DIR SECOND_BUILD_DIR TOOLCHAIN_FILE BUILD_TYPE CXX_FLAGS
#                         ZIP_NAME
set -euo pipefail

source_dir="$1"
build_dir="$2"
second="$3"
toolchain="$4"
build_type="$5"
cxx_flags="$6"
zip_name="$7"

say() { echo "reproducible download: $*" >&2; }
fail() {
    say "FAILED: $*"
    exit 1
}

rm -rf "$second"
mkdir -p "$second/src" "$second/build"
# The sources as they are, without the repository and the build folders.
tar -C "$source_dir" --exclude=./.git --exclude='./build*' -cf - . | tar -C "$second/src" -xf -
"$second/src/tools/alarm_sound/build-for-this-machine" "$second/make_alarm_sound_here"
cmake -S "$second/src" -B "$second/build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE="$build_type" -DCMAKE_CXX_FLAGS="$cxx_flags" -DBUILD_TESTING=OFF \
    -DPINGMON_ALARM_SOUND_GENERATOR="$second/make_alarm_sound_here" >/dev/null
cmake --build "$second/build" --target download --parallel "$(nproc)" >/dev/null

for file in "$zip_name" SHA256SUMS pingmon.exe.debug; do
    [ -f "$second/build/$file" ] || fail "the second build made no $file"
    cmp "$build_dir/$file" "$second/build/$file" ||
        fail "$file differs between $build_dir and $second/build"
done
say "$second gives the same zip, SHA256SUMS and pingmon.exe.debug as $build_dir"
rm -rf "$second"
