#!/usr/bin/env bash
# Run by package_install_test as root inside the namespaces of the booted systemd, whose logind
# sees no virtual terminal: its seat0 has none, so each new session on seat0 becomes the seat's
# active one. polkit calls a subject local when its session has a seat, and active when one of
# its user's sessions is active.
#
#   session.sh run USER local|remote COMMAND...
#       runs COMMAND as USER in a new login session: on seat0 (local and active), or without a
#       seat (not local), as a session over ssh has none
#   session.sh check USER KIND COMMAND...
#       starts a process of USER as a subject of KIND, then runs COMMAND as root with each
#       argument "{pid}" replaced by that process's id. KIND: local, remote, none (in no
#       session at all), or inactive:OTHER (USER's session on seat0, then one of OTHER's, which
#       takes the seat)
#
# Prints COMMAND's output and exits with its status, after ending the sessions it made; exits
# with 125, COMMAND not run, when a session did not come out as asked.
set -uo pipefail

scratch=$(mktemp -d /tmp/halvern-session-XXXXXX)
chmod 1777 "$scratch"
sessions=()
holders=()
finish() {
  local id
  for id in "${sessions[@]}"; do loginctl terminate-session "$id" 2>/dev/null; done
  ((${#holders[@]})) && kill "${holders[@]}" 2>/dev/null
  wait
  rm -rf "$scratch"
}
trap finish EXIT

die() { echo "session.sh: $*" >&2; exit 125; }

# Seat and state of a session as loginctl shows them, on one line.
describe_session() { loginctl show-session "$1" --property=Seat --property=State | sort | tr '\n' ' '; }

# Waits (bounded) until FILE has content.
await_file() {
  for _ in $(seq 200); do [[ -s $1 ]] && return 0; sleep 0.05; done
  return 1
}

# Runs SCRIPT with bash as USER in a new session on SEAT ("" for none): runuser's PAM stack asks
# logind for the session (pam_systemd); the session id is written to NAME.id first.
open_session() {
  local user=$1 seat=$2 name=$3 script=$4
  env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin ${seat:+XDG_SEAT=$seat} \
    runuser -l -s /bin/bash "$user" -c "echo \"\$XDG_SESSION_ID\" >$scratch/$name.id; $script"
}

# The session NAME.id names, recorded for the end, and checked to be on SEAT in STATE.
expect_session() {
  local name=$1 seat=$2 state=$3 id shown
  await_file "$scratch/$name.id" || die "no session id (did runuser run?)"
  id=$(<"$scratch/$name.id")
  [[ -n $id ]] || die "no logind session was made (is systemd-logind running?)"
  sessions+=("$id")
  shown=$(describe_session "$id")
  [[ $shown == "Seat=$seat State=$state " ]] || die "session $id is '$shown', not on seat '$seat' and $state"
}

# A process of USER, in a session on SEAT, that waits to be ended; its id goes to $holder.
hold_session() {
  local user=$1 seat=$2 name=$3
  open_session "$user" "$seat" "$name" "echo \$\$ >$scratch/$name.pid; exec sleep 600" >/dev/null 2>&1 &
  holders+=($!)
  expect_session "$name" "$seat" active
  await_file "$scratch/$name.pid" || die "the process in session $name did not start"
  holder=$(<"$scratch/$name.pid")
}

(($# >= 4)) || die "usage: session.sh run|check USER KIND COMMAND..."
mode=$1 user=$2 kind=$3
shift 3

case $mode in
  run)
    case $kind in
      local) seat=seat0 ;;
      remote) seat= ;;
      *) die "run takes local or remote, not $kind" ;;
    esac
    expected="Seat=$seat State=active "
    # Checked from inside the session, before the command runs there.
    open_session "$user" "$seat" run \
      "shown=\$(loginctl show-session \"\$XDG_SESSION_ID\" --property=Seat --property=State | sort | tr '\\n' ' ')
       [[ \$shown == '$expected' ]] || { echo \"session.sh: the session is '\$shown', not '$expected'\" >&2; exit 125; }
       exec $(printf '%q ' "$@")"
    status=$?
    [[ -s $scratch/run.id ]] && sessions+=("$(<"$scratch/run.id")")
    exit "$status"
    ;;
  check)
    case $kind in
      local) hold_session "$user" seat0 subject ;;
      remote) hold_session "$user" "" subject ;;
      inactive:?*)
        hold_session "$user" seat0 subject
        subject=$holder
        hold_session "${kind#inactive:}" seat0 other
        holder=$subject
        shown=$(describe_session "${sessions[0]}")
        [[ $shown == "Seat=seat0 State=online " ]] || die "session ${sessions[0]} is '$shown' behind the other one"
        [[ $(loginctl show-user "$user" --property=State --value) == online ]] ||
          die "$user has an active session elsewhere"
        ;;
      none)
        setpriv --reuid="$user" --regid="$user" --init-groups \
          bash -c "echo \$\$ >$scratch/subject.pid; exec sleep 600" >/dev/null 2>&1 &
        holders+=($!)
        await_file "$scratch/subject.pid" || die "the process of $user did not start"
        holder=$(<"$scratch/subject.pid")
        ;;
      *) die "unknown kind $kind" ;;
    esac
    "${@//\{pid\}/$holder}"
    ;;
  *) die "unknown mode $mode" ;;
esac
