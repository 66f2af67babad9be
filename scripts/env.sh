# Sourced by the build scripts: common locations and compiler cache settings.
TAV_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export TAV_ROOT
# Paths in the cache are taken relative to the checkout, so a clone in another folder hits it.
export CCACHE_BASEDIR="$TAV_ROOT"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
TAV_JOBS="${TAV_JOBS:-$(nproc)}"
