#!/usr/bin/env bash
# The sample board's bulletins and page as a person sees them, through
# other programs: the page checked by tidy and opened in headless Chromium
# at a desktop's and a phone's width, a screen drawn by ansilove. Each part
# skips (status 77) with the reason when its program is missing.
#
#   display_tools_test.sh tidy|browser|ansilove HARVANE EXAMPLE TEMPLATES PNG_CHECK
# With HARVANE_SCREENSHOTS_DIR set, the pictures are kept there.
set -euo pipefail
part=$1 harvane=$2 example=$3 templates=$4 png_check=$5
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
for node in 1 2; do
  (cd "$board" && PCBDAT=board.cfg PCBNODE=$node TZ=UTC "$harvane" >/dev/null)
done
keep() { [ -n "${HARVANE_SCREENSHOTS_DIR:-}" ] && cp "$1" "$HARVANE_SCREENSHOTS_DIR/$2" || true; }

case $part in
  tidy)
    tidy -errors -q "$board/index.html"
    echo "tidy accepts the page"
    ;;
  browser)
    for width in 1280 375; do
      profile=$work/chromium-$width
      chrome=(chromium --headless --no-sandbox --disable-gpu --user-data-dir="$profile" --window-size=$width,1600)
      "${chrome[@]}" --dump-dom "file://$board/index.html" > "$work/dom-$width.html" 2>"$work/chromium.log" \
        || { cat "$work/chromium.log"; exit 1; }
      dom=$work/dom-$width.html
      # The last callers, newest first, each in a row of the table.
      grep -Eq '<tr><td>1</td><td class="text">ELENA RUIZ GARCIA</td><td class="text">SEVILLA</td>' "$dom" \
        || { echo "no row of ELENA RUIZ GARCIA at $width"; exit 1; }
      grep -Eq '<tr><td>2</td><td class="text">ANNA LEE</td><td class="text">OSLO, NORWAY</td>' "$dom" \
        || { echo "no row of ANNA LEE at $width"; exit 1; }
      for title in "Calls by hour of day, last 30 days" "Sessions per day, last 30 days" \
                   "Callers against mail, per day of the last 30 days"; do
        grep -q "<title>$title</title>" "$dom" || { echo "no chart titled '$title' at $width"; exit 1; }
      done
      "${chrome[@]}" --screenshot="$work/page-$width.png" "file://$board/index.html" >/dev/null 2>"$work/chromium.log" \
        || { cat "$work/chromium.log"; exit 1; }
      python3 "$png_check" "$work/page-$width.png" --width $width --min-height 1600
      keep "$work/page-$width.png" "page-$width.png"
    done
    ;;
  ansilove)
    # 80 columns of the 8-pixel-wide font of code page 437, and the eight
    # lines of a screen of two callers, 16 pixels each.
    ansilove -o "$work/last-callers.png" "$board/LASTCALL.ANS" >/dev/null
    python3 "$png_check" "$work/last-callers.png" --width 640 --min-height 128
    keep "$work/last-callers.png" "last-callers.png"
    ;;
esac
