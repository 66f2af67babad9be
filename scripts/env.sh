# Sourced by the build scripts: common locations and compiler cache settings.
TAV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAV_ROOT
# Paths in the cache are taken relative to the checkout, so a clone in another folder hits it.
export CCACHE_BASEDIR="$TAV_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
TAV_JOBS="${TAV_JOBS:-$(nproc)}"

# With TAV_LEAN=1 (.ci/run sets it) a build folder's object files and
# precompiled headers are removed as soon as its programs are linked: a run in
# a fresh clone never builds there again, and the disk then holds the programs
# of each build but the objects of one at most.
tav_drop_objects() {
  if [ "${TAV_LEAN:-}" = "1" ]; then
    find "$1" -type f \( -name '*.o' -o -name '*.gch' -o -name '*.pch' \) -delete
  fi
}
# Its programs go too once its tests have run (nothing later starts them).
tav_drop_programs() {
  if [ "${TAV_LEAN:-}" = "1" ]; then rm -rf "$1/bin"; fi
}
