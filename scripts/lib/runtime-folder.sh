# Sourced by the scripts that run Qt programs headless: where the session has no runtime
# folder (CI, a fresh root), the run gets one of its own, removed on exit, instead of a warning
# from every Qt program. It sets the script's EXIT trap.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  bina_runtime=$(mktemp -d)
  trap 'rm -rf "$bina_runtime"' EXIT
  export XDG_RUNTIME_DIR=$bina_runtime
fi
