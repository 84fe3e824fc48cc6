#!/usr/bin/env bash
# The sample board's bulletins and page as a person sees them, through
# other programs: the page checked by tidy and opened in headless Chromium
# at a desktop's and a phone's width, its layout measured there, the screens
# drawn by ansilove. Each part skips (status 77) with the reason when its
# program is missing.
#
#   display_tools_test.sh tidy|browser|ansilove HARVANE EXAMPLE TEMPLATES PNG_CHECK PAGE_LAYOUT
# With HARVANE_SCREENSHOTS_DIR set, the pictures are kept there.
set -euo pipefail
part=$1 harvane=$2 example=$3 templates=$4 png_check=$5 page_layout=$6
need() { command -v "$1" >/dev/null || { echo "skipped: $1 is not installed (scripts/setup installs it)"; exit 77; }; }
case $part in
  tidy) need tidy ;;
  browser) need chromium; need python3 ;;
  ansilove) need ansilove; need python3 ;;
esac

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
board=$work/board
mkdir -p "$board/templates"
cp -R "$example"/. "$board"/
cp -R "$templates"/. "$board/templates"/
run() { (cd "$board" && PCBDAT=board.cfg PCBNODE=$1 TZ=UTC "$harvane" >/dev/null); }
run 1
run 2
# Then a caller as wide as a record holds: a name and a place of 25
# characters, a connect rate of six digits, bytes in ten digits.
{
  for text in "12-22-26 (09:30) (2) KRISTOFFER ABRAHAMSEN-LIE (115200) at: X" \
              "      Caller Security: 20" "      KELDOR_CITY: NORDRE AURDAL, OPPLAND NO" \
              "      Batch Upld: 12 Bytes: 17.636.892 Avg. CPS: 5.000" \
              "      Batch Dnld: 9 Bytes: 1.987.654.321 Avg. CPS: 5.000" \
              "      Message Left: To SYSOP" "12-22-26 (10:40) Off Normally" \
              "**************************************************************"; do
    printf '%-62s\r\n' "$text"
  done
} >> "$board/CALLER2"
run 2
keep() { [ -n "${HARVANE_SCREENSHOTS_DIR:-}" ] && cp "$1" "$HARVANE_SCREENSHOTS_DIR/$2" || true; }

case $part in
  tidy)
    tidy -errors -q "$board/index.html"
    echo "tidy accepts the page"
    ;;
  browser)
    for width in 1280 375; do
      dom=$work/dom-$width.html
      python3 "$page_layout" chromium "$board/index.html" $width "$work/chromium-$width" "$dom" "$work/page-$width.png"
      # The last callers, newest first, each in a row of the table.
      grep -Eq '<tr><td data-label="#">1</td><td class="text" data-label="Name">KRISTOFFER ABRAHAMSEN-LIE</td><td class="text" data-label="From">NORDRE AURDAL, OPPLAND NO</td>' "$dom" \
        || { echo "no row of KRISTOFFER ABRAHAMSEN-LIE at $width"; exit 1; }
      grep -Eq '<tr><td data-label="#">3</td><td class="text" data-label="Name">ANNA LEE</td><td class="text" data-label="From">OSLO, NORWAY</td>' "$dom" \
        || { echo "no row of ANNA LEE at $width"; exit 1; }
      for title in "Calls by hour of day, last 30 days" "Sessions per day, last 30 days" \
                   "Calls by connect rate, last 30 days"; do
        grep -q "<title>$title</title>" "$dom" || { echo "no chart titled '$title' at $width"; exit 1; }
      done
      python3 "$png_check" "$work/page-$width.png" --width $width --min-height 1600
      keep "$work/page-$width.png" "page-$width.png"
    done
    ;;
  ansilove)
    # Every screen: 80 columns of the 8-pixel-wide font of code page 437,
    # and at least its frame and title, 16 pixels a line.
    for screen in LASTCALL:last-callers TODAY:today BESTDAYS:best-days TOPMONTH:top-month TOPUP:top-uploaders \
                  TOPDOWN:top-downloaders HOURS:hours; do
      file=${screen%%:*}.ANS name=${screen#*:}
      ansilove -o "$work/$name.png" "$board/$file" >/dev/null
      python3 "$png_check" "$work/$name.png" --width 640 --min-height 96
      keep "$work/$name.png" "$name.png"
    done
    ;;
esac
