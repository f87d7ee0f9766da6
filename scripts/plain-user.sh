# Sourced by scripts/plain-user-tests.sh and .ci/run: the plain user the
# tests run as (`nobody`, or PLAIN_USER=NAME), what it can read, and a copy
# of the checkout it can read.

plain_user="${PLAIN_USER:-nobody}"

# Stops unless the superuser runs this and the plain user is not one; sets
# plain_uid and plain_gid. $1 names the caller in the messages.
plain_user_init() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "$1: run it as the superuser: it runs the tests as the user $plain_user" >&2
    exit 2
  fi
  plain_uid="$(id -u "$plain_user")"
  plain_gid="$(id -g "$plain_user")"
  if [ "$plain_uid" -eq 0 ]; then
    echo "$1: $plain_user is the superuser; name a plain user with PLAIN_USER" >&2
    exit 2
  fi
}

# Runs a command as the plain user with nothing of this environment but
# PATH; its home is $plain_home when the caller sets one.
as_plain_user() {
  env -i PATH="$PATH" HOME="${plain_home:-/nonexistent}" LANG=C.UTF-8 CCACHE_DISABLE=1 \
    setpriv --reuid="$plain_uid" --regid="$plain_gid" --clear-groups "$@"
}

# Empty when the plain user can read everything in the folders given;
# else the first thing it cannot read.
plain_user_unreadable() {
  { as_plain_user find "$@" -name .git -prune -o ! -readable -print -quit 2>&1 || true; } | head -n 1
}

# Writes the checkout's files to the output as a tar archive, each readable
# by all: in a git checkout the tracked files and the new ones git does not
# ignore, else everything but .git and the build trees (build*, and the
# folder named by $2 when given).
checkout_archive() {
  local source_dir=$1 build_name=${2:+$(basename "$2")}
  if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
      tar -C "$source_dir" --mode=a+rX --null -T - -cf -
  else
    tar -C "$source_dir" --mode=a+rX --exclude=./.git ${build_name:+--exclude="./$build_name"} \
      --exclude='./build*' -cf - .
  fi
}
