#!/bin/sh
# The manual pages render with groff's man macros and every warning on, with not one warning.
#   usage: check_man_pages.sh MAN_FOLDER   (exit 77, a skip for ctest, when groff is missing)
command -v groff >/dev/null 2>&1 || { echo "groff is not installed (apt-get install groff-base)"; exit 77; }
status=0
for page in "$1"/kalk.1 "$1"/kalk.en.1 "$1"/lister.1; do
  warnings=$(groff -ww -man -Tutf8 "$page" 2>&1 >/dev/null) || { echo "$page: groff failed"; status=1; }
  if [ -n "$warnings" ]; then
    echo "$page:"
    echo "$warnings"
    status=1
  fi
  # a page that renders to nothing is no page
  [ -n "$(groff -man -Tutf8 "$page" 2>/dev/null)" ] || { echo "$page: empty"; status=1; }
done
exit $status
