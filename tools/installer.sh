#!/usr/bin/env bash
# Builds the Windows installer: build/bin/Pendravine-<version>-setup.exe, with
# the version of project() in CMakeLists.txt.
#   tools/installer.sh
source "$(dirname "${BASH_SOURCE[0]}")/env.sh"

pendravine_install_packages
pendravine_build installer
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$PENDRAVINE_BUILD/CMakeCache.txt")
setup="$PENDRAVINE_BUILD/bin/Pendravine-$version-setup.exe"
[ -f "$setup" ] || { echo "No installer was built" >&2; exit 1; }
echo "Installer: $setup ($(du -k "$setup" | cut -f1) KiB)"
