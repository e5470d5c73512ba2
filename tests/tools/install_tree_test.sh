#!/bin/sh
# SPDX-License-Identifier: Apache-2.0
# Installs the build tree with cmake --install into a scratch prefix and
# checks it with tools/check_install_tree.sh, as a user would find it.
# Usage: install_tree_test.sh CMAKE BUILD_DIR SOURCE_DIR
set -eu
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$1" --install "$2" --prefix "$prefix" > "$prefix/install.log" \
  || { cat "$prefix/install.log"; exit 1; }
# Not exec: the trap must remove the prefix afterwards.
sh "$3/tools/check_install_tree.sh" "$prefix" "$prefix/share/doc/resample_lines"
