#!/usr/bin/env bash
# Checks that every hand-written C++ source that git tracks is formatted as
# the root .clang-format says: clang-format 14 --dry-run -Werror over the
# *.cpp, *.h, *.c and *.inc files, less the generated ones of
# tools/format_excluded.txt.
#   tools/check_format.sh          check; prints every place that differs
#   tools/check_format.sh --fix    format those same files in place
# Exit status: 0 all formatted (or formatted by --fix), 1 a file differs,
# 2 clang-format 14 or the git checkout is missing, or a bad argument.
# CLANG_FORMAT names another clang-format 14 binary.
set -euo pipefail

mode=check
case "${1:-}" in
  "") ;;
  --fix) mode=fix ;;
  *) echo "check_format: unknown argument '$1' (usage: tools/check_format.sh [--fix])" >&2; exit 2 ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

formatter=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$formatter" >/dev/null; then
  echo "check_format: $formatter not found (tools/bootstrap.sh installs clang-format-14)" >&2
  exit 2
fi
if ! "$formatter" --version | grep -q "version 14\."; then
  echo "check_format: $formatter is not clang-format 14: $("$formatter" --version)" >&2
  exit 2
fi
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check_format: $root is not a git checkout: the list of sources comes from git" >&2
  exit 2
fi

pathspecs=('*.cpp' '*.h' '*.c' '*.inc')
while IFS= read -r line || [[ -n "$line" ]]; do
  [[ -z "$line" || "$line" == \#* ]] && continue
  if [[ -z "$(git ls-files -- ":(glob)$line")" ]]; then
    echo "check_format: tools/format_excluded.txt: '$line' matches no file" >&2
  fi
  pathspecs+=(":(exclude,glob)$line")
done < tools/format_excluded.txt

count=$(git ls-files -z -- "${pathspecs[@]}" | tr -cd '\0' | wc -c)
status=0
if [[ $mode == fix ]]; then
  git ls-files -z -- "${pathspecs[@]}" | xargs -0 -r -n 40 -P 3 "$formatter" -i || status=$?
else
  git ls-files -z -- "${pathspecs[@]}" |
    xargs -0 -r -n 40 -P 3 "$formatter" --dry-run -Werror || status=$?
fi
if [[ $status -ne 0 ]]; then
  if [[ $mode == fix ]]; then
    echo "check_format: clang-format failed on some of the $count files" >&2
    exit 2
  fi
  echo "check_format: some of the $count hand-written sources are not formatted" \
    "(tools/check_format.sh --fix formats them)" >&2
  exit 1
fi
echo "check_format: $count hand-written sources $([[ $mode == fix ]] && echo formatted || echo "are formatted")"
