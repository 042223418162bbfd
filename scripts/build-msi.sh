#!/usr/bin/env bash
# Builds the Windows installer from the win64 build: build/win64/brivak-<version>.msi with
# brivak3.exe, brivakmanager.exe, the layouts, the console's pages and the help pages in
# Program Files\Brivak and two Start-menu entries (packaging/windows/brivak.wxs). Needs wixl
# (scripts/setup.sh installs it) and a win64 build of brivak3 and brivakmanager.
# Usage: scripts/build-msi.sh   (prints the MSI's path)
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/win64
# BRIVAK_MSI_VERSION: another version number for the installer (the upgrade test builds a later one).
version=${BRIVAK_MSI_VERSION:-$(sed -n 's/^project(brivak VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)}

stage=$build/msi-stage
rm -rf "$stage"
mkdir -p "$stage/tree"
cp "$build/proj/brivak3.exe" "$build/proj/brivak3-watchdog.exe" "$build/manager/brivakmanager.exe" "$stage/"
# The folders beside the programs, as the programs look for them.
cp -r layouts "$stage/tree/layouts"
cp -r manager/web "$stage/tree/console"
cp -r help "$stage/tree/htmlhelp"

# One component per file of the folders (wixl-heat), in the group the product installs.
(cd "$stage" && find tree -type f | LC_ALL=C sort |
   wixl-heat -p tree/ --component-group CG.tree --var var.Stage --directory-ref INSTALLDIR --win64) \
  >"$stage/tree.wxs"
# The tree's files are named relative to the stage folder.
sed -i 's|\$(var.Stage)/|$(var.Stage)/tree/|' "$stage/tree.wxs"

msi=$build/brivak-$version.msi
wixl -a x64 -D Version="$version" -D Stage="$stage" -D Win64=yes -o "$msi" \
  packaging/windows/brivak.wxs "$stage/tree.wxs"
echo "$msi"
