#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the site store's tests: initdb into a
# temporary folder, a Unix socket only, run as an unprivileged user (the
# server refuses root). Usage:
#   pg-test-cluster.sh start STATE   starts one; STATE gets its libpq conninfo
#   pg-test-cluster.sh stop STATE    stops it and removes its folder
#   pg-test-cluster.sh halt STATE    stops the server, keeping its data
#   pg-test-cluster.sh resume STATE  starts it again
#   pg-test-cluster.sh login STATE NAME PASSWORD
#                                    makes a login that must give its password
# The tests run it without fsync; VARNEX_PG_FSYNC=on makes it durable, as a
# real server is, for the benchmarks.
set -euo pipefail
action=${1:?start or stop}
state=${2:?state file}
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -x "$bin/initdb" ] || { echo "pg-test-cluster: no PostgreSQL server (apt-get install postgresql)" >&2; exit 1; }
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u nobody -- "$@"; else "$@"; fi
}
# The tests' programs run as whoever runs the tests: the socket is open to all.
serve() {
  as_owner "$bin/pg_ctl" -D "$1/data" -l "$1/server.log" -w -t 60 \
    -o "-k $1 -c listen_addresses= -c unix_socket_permissions=0777 -c fsync=${VARNEX_PG_FSYNC:-off} -c max_connections=100" start >/dev/null
}
case "$action" in
  start)
    [ -f "$state" ] && "$0" stop "$state" || true
    dir=$(mktemp -d /tmp/varnex-pg.XXXXXX)
    [ "$(id -u)" -eq 0 ] && chown nobody: "$dir"
    chmod 700 "$dir"
    as_owner "$bin/initdb" -D "$dir/data" -A trust -U varnex -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 ||
      { cat "$dir/initdb.log" >&2; exit 1; }
    serve "$dir" || { cat "$dir/server.log" >&2; exit 1; }
    chmod 711 "$dir"
    echo "host=$dir port=5432 user=varnex" >"$state"
    echo "pg-test-cluster: started in $dir"
    ;;
  halt | resume)
    dir=$(sed -E 's/^host=([^ ]*).*/\1/' "$state")
    if [ "$action" = halt ]; then
      as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    else
      serve "$dir"
    fi
    ;;
  login)
    dir=$(sed -E 's/^host=([^ ]*).*/\1/' "$state")
    name=${3:?login name}
    password=${4:?password}
    "$bin/psql" -q -v ON_ERROR_STOP=1 "$(cat "$state") dbname=postgres" \
      -c "CREATE ROLE $name LOGIN PASSWORD '$password'" >/dev/null
    # The first matching line decides: this login's before everyone's trust.
    hba="$dir/data/pg_hba.conf"
    { echo "local all $name scram-sha-256"; cat "$hba"; } >"$hba.new"
    cat "$hba.new" >"$hba" && rm -f "$hba.new"
    as_owner "$bin/pg_ctl" -D "$dir/data" reload >/dev/null
    # The server reads the file again in its own time: until a login without
    # the password is refused.
    for _ in $(seq 50); do
      PGPASSWORD= "$bin/psql" -w -q "$(cat "$state") user=$name dbname=postgres" -c "SELECT 1" >/dev/null 2>&1 || break
      sleep 0.1
    done
    ;;
  stop)
    [ -f "$state" ] || exit 0
    dir=$(sed -E 's/^host=([^ ]*).*/\1/' "$state")
    case "$dir" in /tmp/varnex-pg.*) ;; *) echo "pg-test-cluster: odd state $state" >&2; exit 1 ;; esac
    as_owner "$bin/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null 2>&1 || true
    rm -rf "$dir" "$state"
    echo "pg-test-cluster: stopped"
    ;;
  *) echo "pg-test-cluster: start or stop" >&2; exit 2 ;;
esac
