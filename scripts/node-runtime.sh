# Sourced by the set-up scripts. The page's build tools (Vite) accept Node ^20.19 or >= 22.12;
# Debian 12's own nodejs is 18. When the node on PATH is too old, a Node runtime is fetched from
# the npm registry (its per-platform package carries the binary), checked against the pinned
# hash, kept in build/node/ and put first on PATH, together with an npm that runs on it.
#
#   use_suitable_node ROOT    exports PATH; says so in one line when it falls back
#   node_version_suits VER    whether "v20.19.0"-style VER is one the page's tools accept
#   write_npm_wrapper NODE NPM_CLI FILE    an npm that runs on NODE

HALVERN_NODE_VERSION=20.20.2
# dist.integrity of node-linux-<arch>@HALVERN_NODE_VERSION in the registry's metadata.
declare -gA HALVERN_NODE_INTEGRITY=(
  [x64]=sha512-PeHQM8wAdmHtZA1mBocygZxs5LiUWtsJezQTkBd0iY987KpGrD1O2tVEydvMZiuXceRanxt7rjTnDEBwOPujoQ==
  [arm64]=sha512-LCXJnNTFiyGuYBw2gZSI5OBFMbkjAPt8sqD/NKrWoE2QmDgSubTqFng6GaNJ9EJ8HpxBMGcWWpbbcs4Vo+CnGg==
)

node_version_suits() {
  [[ ${1#v} =~ ^([0-9]{1,9})\.([0-9]{1,9})\.([0-9]{1,9})([-+].*)?$ ]] || return 1
  local major=$((10#${BASH_REMATCH[1]})) minor=$((10#${BASH_REMATCH[2]}))
  ((major == 20 && minor >= 19)) || ((major == 22 && minor >= 12)) || ((major >= 23))
}

# Fetches node-linux-<arch> into DIR (DIR/bin/node, DIR/bin/npm), or fails saying why.
fetch_node_runtime() {
  local dir=$1 scratch status=0
  scratch=$(mktemp -d) || return 1
  fetch_node_runtime_via "$dir" "$scratch" || status=$?
  rm -rf "$scratch"
  return "$status"
}

fetch_node_runtime_via() {
  local dir=$1 scratch=$2 arch
  case "$(uname -m)" in
    x86_64) arch=x64 ;;
    aarch64) arch=arm64 ;;
    *) echo "no Node runtime is pinned for $(uname -m): install Node 20.19 or newer" >&2; return 1 ;;
  esac
  local package=node-linux-$arch
  npm pack "$package@$HALVERN_NODE_VERSION" --pack-destination "$scratch" --silent >/dev/null || {
    echo "could not fetch $package@$HALVERN_NODE_VERSION from the npm registry" >&2
    return 1
  }
  local tarball=$scratch/$package-$HALVERN_NODE_VERSION.tgz integrity
  integrity=$(node -e 'const data = require("fs").readFileSync(process.argv[1]);
    process.stdout.write("sha512-" + require("crypto").createHash("sha512").update(data).digest("base64"));' "$tarball")
  if [[ $integrity != "${HALVERN_NODE_INTEGRITY[$arch]}" ]]; then
    echo "$package@$HALVERN_NODE_VERSION does not match its pinned hash (got $integrity)" >&2
    return 1
  fi
  mkdir "$scratch/runtime" &&
    tar -xzf "$tarball" -C "$scratch/runtime" --strip-components=1 package/bin/node package/LICENSE || return 1
  # npm is a script for whichever node runs it: this wrapper makes it this one.
  local npm_cli
  npm_cli=$(readlink -f "$(command -v npm)")
  if [[ $npm_cli == *.js ]]; then
    write_npm_wrapper "$dir/bin/node" "$npm_cli" "$scratch/runtime/bin/npm" || return 1
  fi
  mkdir -p "$(dirname "$dir")" && rm -rf "$dir" && mv "$scratch/runtime" "$dir"
}

# Writes FILE, an executable that runs the npm script NPM_CLI on NODE with its arguments. The
# paths come from the checkout's location, which may hold any character: quoted for bash.
write_npm_wrapper() {
  local node=$1 npm_cli=$2 file=$3
  printf '#!/usr/bin/env bash\nexec %q %q "$@"\n' "$node" "$npm_cli" >"$file" && chmod 0755 "$file"
}

use_suitable_node() {
  local root=$1 found
  found=$(node --version 2>/dev/null) || { echo "node is not installed (scripts/install-deps.sh installs it)" >&2; return 1; }
  node_version_suits "$found" && return 0
  local dir=$root/build/node/$HALVERN_NODE_VERSION
  [[ -x $dir/bin/node ]] || fetch_node_runtime "$dir" || return 1
  export PATH="$dir/bin:$PATH"
  echo "node $found is too old for the page's build tools (20.19 or newer): using node v$HALVERN_NODE_VERSION from the npm registry, in ${dir#"$root"/}"
}
