#!/usr/bin/env bash
# Checks of the Windows release zip, marrowick-VERSION-windows-x86_64.zip, as a viewer unpacks it:
#   zip.sh ZIP VERSION imports   every DLL that its programs (.exe and .dll) import is beside them in the
#                                zip or one that a stock Windows has (windows/system-dlls.txt); prints
#                                each program's imports and where each comes from
#   zip.sh ZIP VERSION stripped  its programs carry no symbols, no debugging sections and no path of the
#                                tree they were built in
#   zip.sh ZIP VERSION gpu       marrowick.exe exports NvOptimusEnablement and
#                                AmdPowerXpressRequestHighPerformance, each holding 1, which ask the
#                                drivers of hybrid-graphics laptops for the discrete GPU
#   zip.sh ZIP VERSION icon      marrowick.exe's icon has a 256 px image stored as PNG, and 48, 32, 16 px
#   zip.sh ZIP VERSION notices   NOTICES.txt holds the licence of each library built in, and
#                                LICENSE-libmpg123.txt the LGPL 2.1; README.txt names both
#   zip.sh ZIP VERSION version   the zip's folder, README.txt and marrowick.exe's version resource carry
#                                VERSION (the CMake project's)
# Needs unzip, x86_64-w64-mingw32-objdump and wrestool (icoutils); scripts/windows.sh installs them.
set -euo pipefail
zip=$(realpath -m "$1")
version=$2
check=$3
root=$(cd "$(dirname "$0")/../.." && pwd)
objdump=x86_64-w64-mingw32-objdump
top=marrowick-$version-windows-x86_64
work=$(mktemp -d /tmp/marrowick-windows-zip.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# 77: counted as skipped by the release tests (tests/CMakeLists.txt), which run on what dist/ has.
[ -f "$zip" ] || { echo "no release zip $zip: scripts/release.sh makes it" >&2; exit 77; }
unzip -q "$zip" -d "$work" || { echo "FAIL: $zip does not unpack" >&2; exit 1; }
if [ "$check" != version ]; then
  [ -d "$work/$top" ] || { echo "FAIL: $zip has no folder $top/" >&2; exit 1; }
fi
dir="$work/$top"
# The programs: every .exe and .dll in the zip.
programs() { (cd "$dir" && find . -type f \( -iname '*.exe' -o -iname '*.dll' \) | sed 's|^\./||' | LC_ALL=C sort); }

case "$check" in
imports)
  system_list="$root/windows/system-dlls.txt"
  mapfile -t system_dlls < <(sed -e 's/#.*//' -e 's/[[:space:]]*$//' -e '/^$/d' "$system_list" | tr '[:upper:]' '[:lower:]')
  mapfile -t shipped < <(programs | tr '[:upper:]' '[:lower:]')
  mapfile -t files < <(programs)
  [ "${#files[@]}" -gt 0 ] || fail "the zip holds no .exe or .dll"
  for program in "${files[@]}"; do
    dumped=$("$objdump" -p "$dir/$program") || { fail "$objdump cannot read $program"; continue; }
    mapfile -t imports < <(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$dumped")
    [ "${#imports[@]}" -gt 0 ] || fail "$program imports no DLL at all: $objdump -p found no import table"
    for dll in "${imports[@]}"; do
      lower=$(tr '[:upper:]' '[:lower:]' <<<"$dll")
      beside=$(dirname "$program" | tr '[:upper:]' '[:lower:]')
      [ "$beside" = . ] && beside="" || beside="$beside/"
      if printf '%s\n' "${shipped[@]}" | grep -qxF "$beside$lower"; then
        from="shipped in the zip"
      elif printf '%s\n' "${system_dlls[@]}" | grep -qxF "$lower"; then
        from="Windows system DLL"
      else
        from="MISSING"
        fail "$program imports $dll, which is neither beside it in the zip nor a DLL that Windows has ($system_list)"
      fi
      printf '%-16s %-22s %s\n' "$program" "$dll" "$from"
    done
  done
  ;;

stripped)
  mapfile -t files < <(programs)
  for program in "${files[@]}"; do
    file="$dir/$program"
    symbols=$("$objdump" -t "$file" | grep -c '^\[' || true)
    [ "$symbols" -eq 0 ] || fail "$program has $symbols symbols in its symbol table: not stripped"
    debug=$("$objdump" -h "$file" | awk '$2 ~ /^\.debug/ {print $2}' | tr '\n' ' ')
    [ -z "$debug" ] || fail "$program has debugging sections: $debug"
    # The tree that built it, in any form a path of it takes there.
    paths=$(strings -a "$file" | grep -cF -e "$root/" -e "/build-windows/" || true)
    if [ "$paths" -gt 0 ]; then
      fail "$program names the build's folders $paths times, e.g.: $(strings -a "$file" | grep -F -e "$root/" -e "/build-windows/" | head -n 2 | tr '\n' ' ')"
    fi
    printf '%-16s %8d bytes, %d symbols, debugging sections: %s\n' "$program" "$(stat -c %s "$file")" "$symbols" "${debug:-none}"
  done
  ;;

gpu)
  exe="$dir/marrowick.exe"
  dumped=$("$objdump" -p "$exe")
  base=$(awk '$1 == "ImageBase" {print $2; exit}' <<<"$dumped")
  [ -n "$base" ] || fail "no ImageBase in $objdump -p marrowick.exe"
  # The export table: "[Ordinal/Name Pointer] Table" lists [index] NAME, the "Export Address Table"
  # [index] +base[ordinal] RVA in the same order of indexes.
  for name_value in NvOptimusEnablement:1 AmdPowerXpressRequestHighPerformance:1; do
    name=${name_value%%:*}
    want=${name_value#*:}
    index=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dumped" |
      sed -n "s/^[[:space:]]*\[ *\([0-9]*\)\] $name\$/\1/p")
    if [ -z "$index" ]; then
      fail "marrowick.exe does not export $name; its exports: $(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dumped" | tail -n +2 | tr -s ' \t\n' ' ')"
      continue
    fi
    rva=$(sed -n '/^Export Address Table -- /,/^$/p' <<<"$dumped" |
      sed -n "s/^[[:space:]]*\[ *$index\] +base\[ *[0-9]*\] *\([0-9a-fA-F]*\) Export RVA.*/\1/p")
    [ -n "$rva" ] || { fail "no address for export $name (index $index)"; continue; }
    address=$((0x$base + 0x$rva))
    # The 4 bytes at that address, little-endian.
    bytes=$("$objdump" -s --start-address=$address --stop-address=$((address + 4)) "$exe" |
      awk -v a="$(printf '%x' $address)" '$1 ~ a {print $2; exit}')
    [ ${#bytes} -ge 8 ] || { fail "cannot read the 4 bytes of $name at 0x$(printf '%x' $address)"; continue; }
    value=$((0x${bytes:6:2}${bytes:4:2}${bytes:2:2}${bytes:0:2}))
    [ "$value" -eq "$want" ] || fail "marrowick.exe exports $name = $value; the drivers want $want"
    printf '%-38s exported at 0x%x, value %d\n' "$name" "$address" "$value"
  done
  ;;

icon)
  ico="$work/marrowick.ico"
  wrestool -x -t 14 "$dir/marrowick.exe" >"$ico" 2>"$work/wrestool.err" && [ -s "$ico" ] ||
    { echo "FAIL: marrowick.exe has no icon resource: $(cat "$work/wrestool.err")" >&2; exit 1; }
  count=$(od -A n -t u2 -j 4 -N 2 "$ico" | tr -d ' ')
  sizes=" "
  for i in $(seq 0 $((count - 1))); do
    entry=$((6 + 16 * i))
    width=$(od -A n -t u1 -j $entry -N 1 "$ico" | tr -d ' ')
    [ "$width" -eq 0 ] && width=256
    bytes=$(od -A n -t u4 -j $((entry + 8)) -N 4 "$ico" | tr -d ' ')
    offset=$(od -A n -t u4 -j $((entry + 12)) -N 4 "$ico" | tr -d ' ')
    magic=$(od -A n -t x1 -j "$offset" -N 4 "$ico" | tr -d ' ')
    case "$magic" in
      89504e47) format=PNG ;;
      28000000) format=bitmap ;;
      *) format="unknown ($magic)" ;;
    esac
    printf '%4d px  %-7s %7d bytes\n' "$width" "$format" "$bytes"
    sizes+="$width "
    if [ "$width" -eq 256 ] && [ "$format" != PNG ]; then
      fail "the 256 px icon is stored as $format ($bytes bytes), not PNG"
    fi
  done
  for size in 256 48 32 16; do
    [[ "$sizes" == *" $size "* ]] || fail "the icon has no $size px image (it has:$sizes)"
  done
  ;;

notices)
  [ -f "$dir/NOTICES.txt" ] || { echo "FAIL: the zip has no NOTICES.txt" >&2; exit 1; }
  # Each library built in: a line of its own licence text that NOTICES.txt must hold.
  while IFS='|' read -r library line; do
    grep -qF -- "$line" "$dir/NOTICES.txt" || fail "NOTICES.txt lacks the licence of $library (\"$line\")"
  done <<'EOF'
GLFW|Copyright (c) 2006-2019 Camilla Löwy
GLFW|This software is provided 'as-is', without any express or implied
GLEW|The OpenGL Extension Wrangler Library
GLEW|Mesa 3-D graphics library
GLEW|Copyright (c) 2007 The Khronos Group Inc.
libpng|PNG Reference Library License version 2
libpng|Copyright (c) 1995-2022 The PNG Reference Library Authors.
zlib|Jean-loup Gailly and Mark Adler
mingw-w64|2009-2016 the mingw-w64 project
winpthreads|Files: mingw-w64-libraries/winpthreads/*
libgcc and libstdc++|GCC RUNTIME LIBRARY EXCEPTION
libgcc and libstdc++|GNU General Public License; either version 3
EOF
  [ -f "$dir/LICENSE-libmpg123.txt" ] || fail "the zip has no LICENSE-libmpg123.txt"
  grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$dir/LICENSE-libmpg123.txt" 2>/dev/null &&
    grep -q "Version 2.1, February 1999" "$dir/LICENSE-libmpg123.txt" ||
    fail "LICENSE-libmpg123.txt does not hold the GNU LGPL 2.1"
  for file in NOTICES.txt LICENSE-libmpg123.txt; do
    grep -qF "$file" "$dir/README.txt" || fail "README.txt does not name $file"
  done
  echo "NOTICES.txt: $(stat -c %s "$dir/NOTICES.txt") bytes"
  ;;

version)
  listing=$(unzip -Z1 "$zip")
  [ "$(basename "$zip")" = "$top.zip" ] || fail "the zip is named $(basename "$zip"), not $top.zip"
  outside=$(grep -v "^$top/" <<<"$listing" | head -n 3 | tr '\n' ' ' || true)
  [ -z "$outside" ] || fail "files outside $top/: $outside"
  readme=$(find "$work" -name README.txt | head -n 1)
  first=$(head -n 1 "$readme" | tr -d '\r')
  [ "$first" = "Marrowick $version for Windows (64-bit)" ] || fail "README.txt begins \"$first\", not with version $version"
  exe=$(find "$work" -name marrowick.exe | head -n 1)
  wrestool -x --raw -t 16 "$exe" >"$work/version.res" 2>/dev/null && [ -s "$work/version.res" ] ||
    { echo "FAIL: marrowick.exe has no version resource" >&2; exit 1; }
  # The strings, UTF-16 in the resource: a key (after its header's words) and then its value.
  strings_of() { iconv -c -f UTF-16LE -t UTF-8 "$work/version.res" | tr '\000' '\n' | grep -v '^[[:space:]]*$' || true; }
  for key in FileVersion ProductVersion; do
    value=$(strings_of | grep -A1 -E "(^|[^A-Za-z])$key\$" | sed -n 2p)
    [ "$value" = "$version" ] || fail "marrowick.exe's $key is \"$value\", not $version"
    echo "$key: $value"
  done
  # The numbers Explorer shows: FILEVERSION in the fixed part (after its signature 0xFEEF04BD), as
  # minor, major, build, patch in 16-bit words.
  signature=$(LC_ALL=C grep -obUaP '\xbd\x04\xef\xfe' "$work/version.res" | head -n 1 | cut -d: -f1)
  [ -n "$signature" ] || { echo "FAIL: no fixed version information in marrowick.exe" >&2; exit 1; }
  read -r minor major build patch < <(od -A n -t u2 -j $((signature + 8)) -N 8 "$work/version.res")
  IFS=. read -r want_major want_minor want_patch <<<"$version"
  numeric="$major.$minor.$patch.$build"
  [ "$numeric" = "$want_major.$want_minor.${want_patch:-0}.0" ] ||
    fail "marrowick.exe's FILEVERSION is $numeric, not $version"
  echo "FILEVERSION: $numeric"
  ;;

*)
  echo "usage: zip.sh ZIP VERSION imports|stripped|gpu|icon|notices|version" >&2
  exit 2
  ;;
esac
[ "$failures" -eq 0 ] || { echo "$failures check(s) failed for $zip" >&2; exit 1; }
