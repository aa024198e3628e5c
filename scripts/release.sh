#!/usr/bin/env bash
# Builds the releases into dist/ from a clean Release build (build-release/):
#   marrowick_<version>_amd64.deb, marrowick-<version>-linux-x86_64.tar.gz (CPack, see
#   packaging/packaging.cmake), marrowick-web-<version>.zip (the web edition's static site, when this
#   tree has the web edition), marrowick-<version>-windows-x86_64.zip (windows/release.cmake) and
#   SHA256SUMS over them. The version is the CMake project's.
# With --test, then runs the release tests (ctest -L release) on what it made.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
scripts/setup.sh

# What packing and the release tests need beyond the show's own packages.
packages=(dpkg-dev lintian zip unzip xvfb xauth xdotool python3 curl chromium chromium-driver
  mandoc desktop-file-utils appstream file)
scripts/setup.sh --these "${packages[@]}"

# The "release" preset: the program only, since packing builds nothing else (no tools, tests or benchmarks).
build_dir=build-release
rm -rf "$build_dir" dist
build_preset release marrowick
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")

mkdir -p dist
(cd "$build_dir" && cpack -G "DEB;TGZ" >/dev/null)
mv "$build_dir/marrowick_${version}_amd64.deb" "$build_dir/marrowick-${version}-linux-x86_64.tar.gz" dist/

if [ -x scripts/web.sh ]; then
  scripts/web.sh --build
  # One top folder, so that unpacking puts the site in a folder of its own.
  stage="$build_dir/web-zip"
  mkdir -p "$stage"
  cp -r build-web/site "$stage/marrowick-web-$version"
  (cd "$stage" && find "marrowick-web-$version" -print | LC_ALL=C sort |
     zip -q -X -9 "../../dist/marrowick-web-$version.zip" -@)
else
  echo "release: no web edition in this tree (scripts/web.sh), so no marrowick-web-$version.zip"
fi

# The Windows program, cross-built (scripts/windows.sh).
scripts/windows.sh --build
cmake --build build-windows/marrowick --target windows_zip
mv "build-windows/marrowick/marrowick-$version-windows-x86_64.zip" dist/

(cd dist && shopt -s nullglob && files=(*.deb *.tar.gz *.zip) && sha256sum -- "${files[@]}" > SHA256SUMS)
echo "release $version in dist/:"
ls -l dist

if [ "${1:-}" = "--test" ]; then
  cmake --build --preset release -j"$build_jobs" --target release_packages
  ctest --preset release
fi
