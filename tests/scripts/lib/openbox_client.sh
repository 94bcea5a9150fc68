# Sourced by the scripts that drive the built client under openbox on Xvfb. The caller
# defines bin, work, the array pids (killed at its exit), fail and wait_until.

Reg='^Вход пользователя в Чат \(Author: Zudazar\)$'
CAT='^Razeve-Chat  \( This program was created by Zudazar \)$'
IntP='^Смена пользователя$'

window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1; }
visible() { [ -n "$(window "$1")" ]; }

# An X server of its own for the rest of the script: the server picks a free display and names
# it (no race with servers started at the same time, as a guessed number would have).
start_xvfb() {
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
  pids+=($!)
  named() { [ -s "$work/display" ]; }
  wait_until named
  export DISPLAY=":$(head -1 "$work/display")"
}

# openbox, once it manages windows (it announces itself on the root window).
start_openbox() {
  openbox >"$work/openbox.log" 2>&1 &
  pids+=($!)
  wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
  wait_until wm_running
}

# A shared folder laid out by razeve-share init at $1, and the client started in it.
start_client() {
  # As root, a folder of its own: init refuses one of root's, which no member could write.
  [ "$(id -u)" -ne 0 ] || install -d -o nobody "$1"
  "$bin/razeve-share" init "$1" >/dev/null
  (cd "$1" && exec env QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$bin/razeve-chat") >"$work/client.log" 2>&1 &
  pids+=($!)
}

# The registration window passed with the keyboard alone (eight Tabs to "Смена
# пользователя", then Enter), until the main and the login window are shown.
pass_registration() {
  wait_until visible "$Reg"
  xdotool windowactivate --sync "$(window "$Reg")"
  sleep 0.5
  for _ in 1 2 3 4 5 6 7 8; do xdotool key Tab; done
  xdotool key Return
  wait_until visible "$IntP"
  wait_until visible "$CAT"
}

# A keyboard login as Default in the shared folder $1: the login window opened with the
# focus in the password field, which emptied itself; the guest profile's password is
# empty. Password, Tab, name, Tab, Enter; done once the profile is present and the window gone.
log_in_by_keys() {
  xdotool windowactivate --sync "$(window "$IntP")"
  sleep 0.3
  xdotool key Tab
  xdotool type --delay 20 Default
  xdotool key Tab Return
  present() { head -c 1 "$1/Users/Default.fil" | grep -q 2; }
  wait_until present "$1"
  gone() { [ -z "$(window "$IntP")" ]; }
  wait_until gone
}
