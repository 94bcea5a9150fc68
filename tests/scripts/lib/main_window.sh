# Sourced by the scripts that click or watch the main window's controls. The layout tables
# give their places in a content area of 1019 x 689 below the menu bar; in a larger window
# the layout keeps the column of buttons and the quick-insert list at the right edge and the
# lines along the bottom at the bottom, and the chat view takes the rest. These helpers move
# a place of the tables to where it lies in the main window WIN now, whose content area is
# at least 1019 x 689 (the column's buttons then have their designed heights).

# The status line's height below the content area: it is there from the start, one height
# whatever it says (Liberation Sans at scale 1).
STATUS_LINE_H="${STATUS_LINE_H:-18}"

# main_size WIN MENU: "WIDTH HEIGHT" of WIN's content area, between the menu bar and the status line.
main_size() {
  local WIDTH HEIGHT X Y SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  echo "$WIDTH $((HEIGHT - $2 - STATUS_LINE_H))"
}

# main_point WIN MENU LEFT TOP: the place LEFT, TOP of the tables as "X Y" in WIN's client area.
main_point() {
  local w h x="$3" y="$4"
  read -r w h < <(main_size "$1" "$2")
  [ "$x" -lt 796 ] || x=$((x + w - 1019))
  [ "$y" -lt 585 ] || y=$((y + h - 689))
  echo "$x $((y + $2))"
}

# main_view WIN MENU: the chat view as "LEFT TOP WIDTH HEIGHT" in WIN's client area.
main_view() {
  local w h
  read -r w h < <(main_size "$1" "$2")
  echo "32 $2 $((w - 258)) $((h - 104))"
}
