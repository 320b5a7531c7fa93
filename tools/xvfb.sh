# Sourced: starts a private Xvfb on a free display and exports DISPLAY.
# The server is stopped when the sourcing shell exits. It runs in a process group of its own, so
# Ctrl+C in the terminal reaches the programs that use it but not the server itself.
vesmora_start_xvfb() {
  # The server picks a free display itself and writes its number once it accepts connections;
  # a busy machine may take a while to get there, so it is waited for as long as it lives
  # (up to a minute).
  local ready
  ready=$(mktemp)
  # With job control the background job has a process group of its own already (and setsid
  # would fork, hiding the server's pid); without it, setsid gives it one.
  case $- in
    *m*) Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 & ;;
    *) setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$ready" >/dev/null 2>&1 & ;;
  esac
  VESMORA_XVFB_PID=$!
  local i n
  for i in $(seq 1 1200); do
    n=$(head -n 1 "$ready" 2>/dev/null)
    if [ -n "$n" ] && [ "$(wc -l <"$ready")" -ge 1 ]; then
      rm -f "$ready"
      export DISPLAY=":${n}"
      trap 'kill $VESMORA_XVFB_PID 2>/dev/null || true' EXIT
      return 0
    fi
    if ! kill -0 "$VESMORA_XVFB_PID" 2>/dev/null; then break; fi
    sleep 0.05
  done
  kill "$VESMORA_XVFB_PID" 2>/dev/null || true
  rm -f "$ready"
  echo "xvfb: could not start a virtual display" >&2
  return 1
}
