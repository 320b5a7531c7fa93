# Sourced: starts a private Xvfb on a free display and exports DISPLAY.
# The server is stopped when the sourcing shell exits. It runs in a process group of its own, so
# Ctrl+C in the terminal reaches the programs that use it but not the server itself.
vesmora_start_xvfb() {
  local n
  for n in $(seq 90 140); do
    if [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ]; then continue; fi
    # With job control the background job has a process group of its own already (and
    # setsid would fork, hiding the server's pid); without it, setsid gives it one.
    case $- in
      *m*) Xvfb ":${n}" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 & ;;
      *) setsid Xvfb ":${n}" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 & ;;
    esac
    VESMORA_XVFB_PID=$!
    local i
    for i in $(seq 1 100); do
      if xdpyinfo -display ":${n}" >/dev/null 2>&1; then
        export DISPLAY=":${n}"
        trap 'kill $VESMORA_XVFB_PID 2>/dev/null || true' EXIT
        return 0
      fi
      if ! kill -0 "$VESMORA_XVFB_PID" 2>/dev/null; then break; fi
      sleep 0.05
    done
    kill "$VESMORA_XVFB_PID" 2>/dev/null || true
  done
  echo "xvfb: could not start a virtual display" >&2
  return 1
}
