# The program on a virtual display, run as an operator would: sourced by scripts/run.sh (no
# display) and scripts/screenshot.sh.
#
# The display is an Xvfb of this session's own: it takes the first free display number itself
# (-displayfd), admits only holders of this session's cookie, and listens on Linux's abstract
# socket only, so it leaves nothing in /tmp. The X server and the program run in sessions of
# their own, so Ctrl+C at the terminal reaches only the script, which then ends the program
# before its display: the program never sees its X connection break.
#
# The program gets a configuration folder of its own (XDG_CONFIG_HOME in the session's
# temporary folder, never the user's): port 1's exchange calls soon (first call after 2 s, then
# every 3 to 6 s), rings twice, and takes DTMF and FSK (Bell 202, with the name) in turn, so the
# log soon has rings, a DTMF number and an FSK number with its name. The other ports keep the
# built-in configuration.

session_dir=
session_xvfb=
session_app=
session_window=

# Starts the display, sized so that the window (at 174, 195, 554 x 319) fits.
session_start_display() {
    session_dir=$(mktemp -d "${TMPDIR:-/tmp}/bina-session.XXXXXX")
    local cookie
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    # The server takes every cookie in its file whatever display an entry names.
    : >"$session_dir/xauthority"
    xauth -q -f "$session_dir/xauthority" add :0 . "$cookie"
    setsid Xvfb -displayfd 3 -screen 0 900x600x24 -nolisten tcp -nolisten unix \
        -auth "$session_dir/xauthority" 3>"$session_dir/display" 2>"$session_dir/xvfb.log" &
    session_xvfb=$!
    local i
    for ((i = 0; i < 100; i++)); do
        [ -s "$session_dir/display" ] && break
        kill -0 "$session_xvfb" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -s "$session_dir/display" ]; then
        echo "The virtual display did not start:" >&2
        cat "$session_dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=:$(tr -d '\n' <"$session_dir/display")
    export XAUTHORITY=$session_dir/xauthority
    xauth -q add "$DISPLAY" . "$cookie"
}

# Starts the program ($1) with the quick demonstration configuration and waits for its window.
session_start_program() {
    mkdir -p "$session_dir/config/quirofone" "$session_dir/runtime"
    chmod 700 "$session_dir/runtime"
    cat >"$session_dir/config/quirofone/quirofone.ini" <<'EOF'
[port1]
signalling=dtmf,bell202
first_call=2
interval_min=3
interval_max=6
rings=2
EOF
    XDG_CONFIG_HOME=$session_dir/config XDG_RUNTIME_DIR=$session_dir/runtime setsid "$1" &
    session_app=$!
    session_window=$(timeout 30 xdotool search --sync --onlyvisible --name "Exemplo de Bina" |
        head -n 1) || true
    if [ -z "$session_window" ]; then
        echo "The program's window did not appear." >&2
        return 1
    fi
    sleep 1
}

# What the operator does first: "Inicia Quirofone", then "Habilita detecção FSK" ticked, which
# acts on the started board. Places are the widgets' centres in the window.
session_operate() {
    xdotool mousemove --window "$session_window" 236 24 click 1 # "Inicia Quirofone"
    sleep 1
    xdotool mousemove --window "$session_window" 206 139 click 1 # "Habilita detecção FSK"
}

session_program_running() {
    [ -n "$session_app" ] && kill -0 "$session_app" 2>/dev/null
}

# The window as it is now, written to $1 whole (by a rename), so a reader never sees half.
session_capture() {
    local X Y WIDTH HEIGHT SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$session_window")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1.part.png" 2>/dev/null &&
        mv "$1.part.png" "$1"
}

# Ends the program, then its display, then removes the session's folder. Safe to call twice,
# and from an EXIT trap under `set -e`: no step's failure (a wait reports the signal that ended
# its process) may cut the others short.
session_stop() {
    local pid
    for pid in "$session_app" "$session_xvfb"; do
        [ -n "$pid" ] || continue
        kill -TERM "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    session_app=
    session_xvfb=
    if [ -n "$session_dir" ]; then
        rm -rf "$session_dir" || true
    fi
    session_dir=
    return 0
}
