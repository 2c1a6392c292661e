#!/usr/bin/env bash
# Checks that the tracked C++ sources follow .clang-format (clang-format 14,
# Debian's package, the version the tree was formatted with; another
# version formats some constructs apart, so it skips rather than fails).
# Left out: the soapcpp2 interface headers, the services' and the envelope's
# (soapcpp2's own language, whose directive comments must stay as written),
# and the hand-aligned .inc tables.
# Exit 0 when every file matches, 1 naming those that do not, 77 when
# skipped.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1

if ! command -v clang-format >/dev/null 2>&1; then
  echo "clang-format is not installed: the format check is skipped"
  exit 77
fi
version=$(clang-format --version | sed -n 's/.*version \([0-9]*\)\..*/\1/p')
if [ "$version" != "14" ]; then
  echo "clang-format $version is not version 14: the format check is skipped"
  exit 77
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  files=$(git ls-files '*.cc' '*.h')
else
  files=$(find . -path ./build\* -prune -o \( -name '*.cc' -o -name '*.h' \) -print | sed 's|^\./||')
fi

checked=()
for f in $files; do
  case "$f" in
    bindings/*/*_service.h | bindings/envelope.h) continue ;;
    build*/*) continue ;;
  esac
  checked+=("$f")
done

# clang-format names each file that differs in its warnings.
bad=$(printf '%s\n' "${checked[@]}" |
  xargs -P "$(nproc)" -n 25 clang-format --dry-run -Werror 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if [ -n "$bad" ]; then
  for f in $bad; do echo "not formatted: $f (clang-format -i $f)"; done
  exit 1
fi
echo "${#checked[@]} files follow .clang-format"
