# Sourced by the build-and-run scripts: --build only builds, --run only runs
# what a build made before (CI builds one stage while it runs another); with
# neither, both. Leaves the other arguments in "$@".
build_step=1
run_step=1
case "${1:-}" in
    --build) run_step=0; shift ;;
    --run) build_step=0; shift ;;
esac
