#!/usr/bin/env bash
# The loss of the database server, end to end on one host: three etcd members, two PostgreSQL
# nodes under Patroni (primary and synchronous standby) and two daemons on loopback, with a
# client whose server text names both daemons. Each run posts 1,000 grades, one apply each,
# kills the primary's PostgreSQL (SIGKILL) at the 500th, and checks that every acknowledged
# grade is on the new primary exactly once and every other one at most once (after the client
# sent what was pending), that no apply was refused and the session and the failed-login counts
# survived, and that the old primary comes back as the synchronous standby. Runs after the
# first kill the primary of the moment, which is the node that rejoined before.
#
#   bash scripts/failover-test.sh [RUNS] [--throughput]
#
# Prints per run the time from the kill to the first apply that succeeded again and the time
# until the old primary streamed again as synchronous standby, then min/median/max. With
# --throughput it also measures applies per second on the replicated pair and on the primary
# alone (its standby stopped: a single server with the same settings, daemons and client), with
# 1 and 8 clients, and prints their ratio. Needs the Debian packages patroni, etcd-server and
# etcd-client (absent: it says so and exits 0) and builds the release preset's programs.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

runs=1
throughput=false
for a in "$@"; do
  case "$a" in
    --throughput) throughput=true ;;
    *) runs="$a" ;;
  esac
done

for tool in patroni etcd etcdctl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "failover-test: falta $tool (apt-get install patroni etcd-server etcd-client); se omite"
    exit 0
  fi
done

bin="${ORV_BIN_DIR:-build/release/bin}"
if [ -z "${ORV_BIN_DIR:-}" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$(nproc)" --target orvane-appserver orv_failover_applies \
    >/dev/null
fi
cluster=scripts/failover-cluster.sh

work="$(mktemp -d "${TMPDIR:-/tmp}/orv-fo-test.XXXXXX")"
fo_dir=""
daemon_pids=()
cleanup() {
  for pid in "${daemon_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${daemon_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if [ -n "$fo_dir" ]; then bash "$cluster" stop "$fo_dir" || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

eval "$(bash "$cluster" start)"
fo_dir="$ORV_FO_DIR"
password="$(head -c 18 /dev/urandom | base64 | tr -d '/+=' | head -c 16)"
export ORV_FO_PASSWORD="$password"
printf '%s\n' "$password" | "$bin/orvane-appserver" demo "$ORV_FO_URI" >/dev/null

# Two daemons on the same database, each on a free port it reports.
servers=""
for n in 1 2; do
  cat >"$work/appserver-$n.ini" <<EOF
[server]
listen = 127.0.0.1:0
threads = 4
database = $ORV_FO_URI
EOF
  "$bin/orvane-appserver" serve --config "$work/appserver-$n.ini" 2>"$work/daemon-$n.log" &
  daemon_pids+=("$!")
  port=""
  for _ in $(seq 1 300); do
    port="$(sed -n 's/.*escuchando en 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/daemon-$n.log")"
    [ -n "$port" ] && break
    sleep 0.1
  done
  if [ -z "$port" ]; then
    echo "failover-test: el daemon $n no arrancó" >&2
    cat "$work/daemon-$n.log" >&2
    exit 1
  fi
  servers+="${servers:+,}127.0.0.1:$port"
done
echo "failover-test: daemons en $servers; nodos: $(bash "$cluster" leader "$fo_dir") primario"

app_db="${ORV_FO_SUPER/\/postgres\?/\/orvane?}"
sql() { runuser -u postgres -- psql -qAt "$app_db" -c "$1"; }
api_of() { sed -n "s/^api${1#pg}=//p" "$fo_dir/ports"; }

median() { sort -n | awk '{a[NR]=$1} END {m=(NR%2)?a[(NR+1)/2]:(a[NR/2]+a[NR/2+1])/2; printf "%.2f", m}'; }

failures=0
answer_times=()
rejoin_times=()
for run in $(seq 1 "$runs"); do
  old="$(bash "$cluster" leader "$fo_dir")"
  kill_log="$work/kill-$run.log"
  set +e
  out="$("$bin/orv_failover_applies" --servers "$servers" --database "$ORV_FO_URI" \
    --posts 1000 --kill-at 500 --prefix "R$run-" --wrong-logins 3 \
    --kill "bash $cluster kill-primary $fo_dir >$kill_log; date +%s.%N >>$kill_log" 2>"$work/run-$run.err")"
  rc=$?
  set -e
  killed_at="$(tail -1 "$kill_log" 2>/dev/null || true)"
  echo "run $run (primario $old): $out"
  if [ "$rc" -ne 0 ]; then
    failures=$((failures + 1))
    sed 's/^/  /' "$work/run-$run.err" | tail -20
  else
    # What the applies in the gap were answered.
    grep ' × ' "$work/run-$run.err" | sed 's/^ */  respuesta: /' || true
  fi
  new="$(bash "$cluster" leader "$fo_dir" || echo ninguno)"
  # The old primary streams again as the synchronous standby.
  rejoined=""
  for _ in $(seq 1 1200); do
    if curl -fs -o /dev/null "http://127.0.0.1:$(api_of "$old")/synchronous"; then
      rejoined="$(date +%s.%N)"
      break
    fi
    sleep 0.1
  done
  answer="$(sed -n 's/.*answering again \([0-9.-]*\) s.*/\1/p' <<<"$out")"
  answer_times+=("$answer")
  if [ -n "$rejoined" ]; then
    rejoin_times+=("$(awk -v a="$rejoined" -v b="$killed_at" 'BEGIN {printf "%.2f", a - b}')")
  else
    failures=$((failures + 1))
    echo "  el antiguo primario $old no volvió como réplica síncrona" >&2
  fi
  if [ "$new" = "$old" ]; then
    echo "  aviso: $old volvió a ser el primario (no hubo conmutación)" >&2
  fi
  throttled="$(sql "SELECT count(*) FROM orv_login_failure WHERE failures >= 3")"
  echo "  nuevo primario $new; $old réplica síncrona de nuevo a los" \
    "${rejoined:+$(printf '%s\n' "${rejoin_times[@]}" | tail -1)} s;" \
    "contadores de inicios fallidos en el nuevo primario: $throttled"
  if [ "$throttled" -lt 1 ]; then
    failures=$((failures + 1))
    echo "  los inicios de sesión fallidos no sobrevivieron a la conmutación" >&2
  fi
done

if [ "${#answer_times[@]}" -gt 0 ]; then
  a_sorted="$(printf '%s\n' "${answer_times[@]}" | sort -n)"
  echo "failover-test: servicio de nuevo tras la caída, $runs ejecuciones (s):" \
    "min $(head -1 <<<"$a_sorted") mediana $(median <<<"$a_sorted") max $(tail -1 <<<"$a_sorted")"
fi
if [ "${#rejoin_times[@]}" -gt 0 ]; then
  r_sorted="$(printf '%s\n' "${rejoin_times[@]}" | sort -n)"
  echo "failover-test: antiguo primario de nuevo réplica síncrona (s):" \
    "min $(head -1 <<<"$r_sorted") mediana $(median <<<"$r_sorted") max $(tail -1 <<<"$r_sorted")"
fi

if $throughput; then
  measure() { # PREFIX CLIENTS
    "$bin/orv_failover_applies" --servers "$servers" --database "$ORV_FO_URI" --posts 3000 \
      --clients "$2" --prefix "$1" 2>>"$work/throughput.err" |
      sed -n 's/.*applies\/s \([0-9.]*\).*/\1/p'
  }
  primary="$(bash "$cluster" leader "$fo_dir")"
  standby=pg1
  [ "$primary" = pg1 ] && standby=pg2
  # The two set-ups in turn, three times, so that whatever else the machine does weighs on both
  # alike; the medians are compared.
  sync1=() sync8=() single1=() single8=()
  for round in 1 2 3; do
    for _ in $(seq 1 600); do
      curl -fs -o /dev/null "http://127.0.0.1:$(api_of "$standby")/synchronous" && break
      sleep 0.1
    done
    sync1+=("$(measure "S1-$round-" 1)") sync8+=("$(measure "S8-$round-" 8)")
    bash "$cluster" stop-node "$fo_dir" "$standby"
    # Alone, the primary commits without waiting for a standby.
    for _ in $(seq 1 300); do
      [ -z "$(sql "SHOW synchronous_standby_names")" ] && break
      sleep 0.1
    done
    single1+=("$(measure "A1-$round-" 1)") single8+=("$(measure "A8-$round-" 8)")
    bash "$cluster" start-node "$fo_dir" "$standby"
  done
  for clients in 1 8; do
    eval "s=(\"\${sync$clients[@]}\") a=(\"\${single$clients[@]}\")"
    ms="$(printf '%s\n' "${s[@]}" | median)" ma="$(printf '%s\n' "${a[@]}" | median)"
    echo "failover-test: aplicaciones por segundo, $clients cliente(s): réplica síncrona" \
      "${s[*]} (mediana $ms), servidor solo ${a[*]} (mediana $ma)," \
      "razón $(awk -v a="$ms" -v b="$ma" 'BEGIN {printf "%.2f", a / b}')"
  done
fi

if [ "$failures" -ne 0 ]; then
  echo "failover-test: $failures fallos" >&2
  exit 1
fi
echo "failover-test: todo en orden"
