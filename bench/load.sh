#!/usr/bin/env bash
# Load benchmark: this server and its peers (nginx, lighttpd, h2o) serve the
# same files, pinned to the same CPUs with the same number of workers, and a
# load generator on the other CPUs measures each in interleaved rounds.
#
#   bench/load.sh            full run: 10 s per measurement, 3 rounds
#   bench/load.sh --quick    a few minutes: 3 s per measurement, 1 round
#   bench/load.sh --sweeps   also throughput against file size and against
#                            connections, drawn as charts
#
# Servers take CPUs 0..N-1 for N workers; the load generator the upper half
# of the CPUs, or CLIENT_CPUS (e.g. CLIENT_CPUS=4-5 under taskset -c 0-5
# when 6 and 7 are busy elsewhere), and the servers the CPUs left below it.
# WORKER_COUNTS overrides the worker counts measured (1, and 4 where the
# servers have 4 CPUs), ROUNDS the number of interleaved rounds.
#
# Prints a table of medians with ratios to the best peer: requests per
# second and p99 latency, the server's CPU time per request (user + system
# time of all its processes over the requests answered), system calls per
# request where bpftrace can count them (as root, with tracefs mounted:
# `mount -t tracefs nodev /sys/kernel/tracing`; SYSCALLS=0 turns it off),
# the loopback's own limit, and the resident memory of idle connections,
# fresh and after a request. Writes the table (and with --sweeps the charts)
# to build/bench/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=10
rounds=${ROUNDS:-3}
withSweeps=0
for argument in "$@"; do
  case $argument in
    --quick) seconds=3; rounds=1 ;;
    --sweeps) withSweeps=1 ;;
    *) echo "usage: $0 [--quick] [--sweeps]" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh wrk nginx-light lighttpd h2o gnuplot-nox python3 bpftrace
scripts/build.sh release >/dev/null
out=$root/build/bench
mkdir -p "$out"
g++ -std=c++20 -O2 -pthread bench/bulk.cpp -o "$out/bulk"
g++ -std=c++20 -O2 -pthread bench/loopback.cpp -o "$out/loopback"

# Servers take the first half of the CPUs, the load generator the rest.
cpus=$(nproc)
half=$((cpus / 2))
[ "$half" -ge 1 ] || { echo "needs at least 2 CPUs" >&2; exit 1; }
clientCpus=${CLIENT_CPUS:-"$half-$((cpus - 1))"}
clientThreads=$(taskset -c "$clientCpus" nproc)
serverCpus=$((cpus - clientThreads)) # the servers take CPUs 0..serverCpus-1
workerCounts="1"
[ "$serverCpus" -ge 4 ] && workerCounts="1 4"
workerCounts=${WORKER_COUNTS:-$workerCounts}
countSyscalls=${SYSCALLS:-1}
if [ "$countSyscalls" = 1 ] && ! bpftrace -e 'BEGIN { exit(); }' >/dev/null 2>&1; then
  echo "bpftrace cannot trace here: no system call counts" >&2
  countSyscalls=0
fi
ulimit -n "$(ulimit -Hn)"

# ---- the fixture: the same files for every server, under /site/
fixture=$(mktemp -d /tmp/bench-fixture-XXXXXX)
work=$(mktemp -d /tmp/bench-work-XXXXXX)
chmod 755 "$fixture" "$work"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL -- -"$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$fixture" "$work"
}
trap cleanup EXIT
mkdir -p "$fixture/site"
for size in 1K 16K 256K 1M 16M 100M; do
  head -c "$size" /dev/urandom > "$fixture/site/$(echo "$size" | tr 'KM' 'km').bin"
done
chmod -R a+rX "$fixture"

# ---- starting and stopping each server with N workers on CPUs 0..N-1, each
# in a session of its own: a master that signals its process group to stop
# its workers must not stop this script too.
start_server() { # name workers -> sets pid and port
  local name=$1 workers=$2 cpuset="0-$(($2 - 1))"
  case $name in
    server)
      port=55123
      (cd "$fixture/site" && exec setsid taskset -c "$cpuset" "$root/build/release/server" site >/dev/null 2>&1) &
      ;;
    nginx)
      port=8080
      cat > "$work/nginx.conf" <<EOF
worker_processes $workers;
daemon off;
master_process off;
error_log /dev/null crit;
pid $work/nginx.pid;
events { worker_connections 20000; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  keepalive_requests 100000000;
  keepalive_timeout 600s;
  server { listen 127.0.0.1:$port reuseport; root $fixture; }
}
EOF
      # With several workers nginx needs its master process.
      [ "$workers" -gt 1 ] && sed -i '/master_process off;/d' "$work/nginx.conf"
      setsid taskset -c "$cpuset" nginx -c "$work/nginx.conf" >/dev/null 2>&1 &
      ;;
    lighttpd)
      port=8081
      cat > "$work/lighttpd.conf" <<EOF
server.document-root = "$fixture"
server.port = $port
server.bind = "127.0.0.1"
server.max-worker = $([ "$workers" -gt 1 ] && echo "$workers" || echo 0)
server.max-fds = 65536
server.max-connections = 30000
server.max-keep-alive-requests = 100000000
server.max-keep-alive-idle = 600
server.network-backend = "sendfile"
server.errorlog = "/dev/null"
EOF
      setsid taskset -c "$cpuset" lighttpd -D -f "$work/lighttpd.conf" >/dev/null 2>&1 &
      ;;
    h2o)
      port=8082
      cat > "$work/h2o.conf" <<EOF
listen: {host: 127.0.0.1, port: $port}
num-threads: $workers
max-connections: 30000
http1-request-timeout: 600
error-log: /dev/null
hosts: {default: {paths: {/: {file.dir: $fixture}}}}
EOF
      setsid taskset -c "$cpuset" h2o -c "$work/h2o.conf" >/dev/null 2>&1 &
      ;;
  esac
  pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/site/1k.bin" && break
    sleep 0.05
  done
}

running() { # pid: alive and not yet a zombie
  local state
  state=$(awk '{ print $3 }' /proc/"$1"/stat 2>/dev/null)
  [ -n "$state" ] && [ "$state" != Z ]
}

# Each server leads a process group of its own (setsid). One that has not
# ended 5 s after being asked (h2o, with connections still open, was seen
# to hang), and any helper it started, is killed.
stop_server() {
  kill -TERM -- -"$1" 2>/dev/null || true
  for _ in $(seq 50); do
    running "$1" || break
    sleep 0.1
  done
  kill -KILL -- -"$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  sleep 0.3
}

# ---- measurements; each prints "value p99ms cpu_us_per_request syscalls_per_request"
# ("-" where there is none)

# The server's processes: nginx and lighttpd run workers beside a master.
server_pids() {
  echo "$pid" $(cat /proc/"$pid"/task/*/children 2>/dev/null)
}

# User + system time of the server's processes so far, in clock ticks.
cpu_ticks() {
  local total=0 p
  for p in $(server_pids); do
    total=$((total + $(awk '{ print $14 + $15 }' /proc/"$p"/stat 2>/dev/null || echo 0)))
  done
  echo "$total"
}

# Counts the server's system calls until stopped; the count is in $work/syscalls.
start_syscall_count() {
  [ "$countSyscalls" = 1 ] || return 0
  local filter
  filter=$(server_pids | sed 's/\([0-9]*\)/pid == \1/g; s/ pid/ || pid/g')
  stdbuf -oL bpftrace -e "tracepoint:raw_syscalls:sys_enter /$filter/ { @calls = count(); }" > "$work/syscalls" 2>/dev/null &
  tracer=$!
  # It can take seconds to start, and says so, a line at a time, before
  # it attaches.
  for _ in $(seq 100); do
    grep -q Attaching "$work/syscalls" 2>/dev/null && break
    sleep 0.2
  done
  sleep 1
}

stop_syscall_count() { # -> calls, or "-"
  if [ "$countSyscalls" != 1 ]; then echo -; return; fi
  kill -INT "$tracer"; wait "$tracer" 2>/dev/null || true
  awk '/@calls/ { print $2 }' "$work/syscalls"
}

wrk_run() { # port path connections [extra wrk args...]
  local port=$1 path=$2 connections=$3
  shift 3
  local threads=$clientThreads
  [ "$connections" -lt "$threads" ] && threads=$connections
  start_syscall_count
  local before after calls
  before=$(cpu_ticks)
  taskset -c "$clientCpus" wrk -t"$threads" -c"$connections" -d"${seconds}s" --latency "$@" \
    "http://127.0.0.1:$port$path" > "$work/wrk" 2>/dev/null
  after=$(cpu_ticks)
  calls=$(stop_syscall_count)
  awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v calls="$calls" '
      / requests in / { requests = $1 }
      /Requests\/sec/ { rps = $2 }
      /^ +99%/ { v = $2; unit = v; sub(/[0-9.]+/, "", unit); sub(/[a-z]+$/, "", v)
                 ms = (unit == "us") ? v / 1000 : (unit == "s") ? v * 1000 : v; p99 = ms }
      END { cpu = requests ? sprintf("%.2f", ticks * 1e6 / hz / requests) : "-"
            sys = (requests && calls != "-" && calls != "") ? sprintf("%.2f", calls / requests) : "-"
            printf "%.0f %.2f %s %s\n", rps, p99, cpu, sys }' "$work/wrk"
}

bulk_run() { # port path connections -> GB/s
  echo "$(taskset -c "$clientCpus" "$out/bulk" "$1" "$2" "$3" "$seconds" | cut -d' ' -f1) - - -"
}

measure() { # workload port
  case $1 in
    small-64) wrk_run "$2" /site/1k.bin 64 ;;
    small-1000) wrk_run "$2" /site/1k.bin 1000 ;;
    small-close) wrk_run "$2" /site/1k.bin 64 -H "Connection: close" ;;
    missing-64) wrk_run "$2" /site/missing.bin 64 ;;
    large-1m) bulk_run "$2" /site/1m.bin 16 ;;
    large-100m) bulk_run "$2" /site/100m.bin 4 ;;
    size-*) bulk_run "$2" "/site/${1#size-}.bin" 16 ;;
    conns-*) wrk_run "$2" /site/1k.bin "${1#conns-}" ;;
  esac
}

servers="server nginx lighttpd h2o"
workloads="small-64 small-1000 small-close missing-64 large-1m large-100m"
sweeps="size-1k size-16k size-256k size-1m size-16m size-100m conns-64 conns-256 conns-1000 conns-4000 conns-10000"

results=$work/results # lines: workers workload server value p99
: > "$results"
for workers in $workerCounts; do
  list=$workloads
  if [ "$withSweeps" = 1 ] && { [ "$workers" = "$serverCpus" ] || [ "$serverCpus" -lt 4 ]; }; then
    list="$workloads $sweeps"
  fi
  for round in $(seq "$rounds"); do
    for server in $servers; do
      start_server "$server" "$workers"
      for workload in $list; do
        echo "$workers $workload $server $(measure "$workload" "$port")" >> "$results"
        echo "workers=$workers round=$round $server $workload: $(tail -1 "$results" | cut -d' ' -f4-)" >&2
      done
      stop_server "$pid"
    done
  done
done

loopback=$(taskset -c "0-$((serverCpus - 1)),$clientCpus" "$out/loopback" 4 "$seconds" "0-$((serverCpus - 1))" "$clientCpus")

# Resident memory of idle connections, for each server: fresh ones that have
# sent nothing, and keep-alive ones after a request.
idle_memory() { # pid port fresh|after-request
  python3 - "$1" "$2" "$3" <<'EOF'
import resource, socket, sys, time
pid, port, fresh = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == "fresh"
limit = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))
def rss():
    # every process of the server: nginx and lighttpd run workers beside a master
    import os
    total = 0
    for p in [pid] + [int(c) for c in open("/proc/%d/task/%d/children" % (pid, pid)).read().split()]:
        for line in open("/proc/%d/status" % p):
            if line.startswith("VmRSS"): total += int(line.split()[1])
    return total
request = b"GET /site/1k.bin HTTP/1.1\r\nHost: x\r\n\r\n"
held = []
def open_idle(count):
    for _ in range(count):
        s = socket.create_connection(("127.0.0.1", port), timeout=10); held.append(s)
        if fresh: continue
        s.sendall(request)
        got = b""
        while b"\r\n\r\n" not in got:
            more = s.recv(65536)
            if not more: raise ConnectionError("closed")
            got += more
try:
    open_idle(1000); time.sleep(0.5); before = rss()
    open_idle(10000); time.sleep(0.5); after = rss()
    print("%.0f" % ((after - before) * 1024.0 / 10000))
except (OSError, ConnectionError):
    print("-")  # the server does not keep that many connections
EOF
}
for server in $servers; do
  for kind in fresh after-request; do
    start_server "$server" 1
    echo "1 idle-$kind $server $(idle_memory "$pid" "$port" "$kind") - - -" >> "$results"
    stop_server "$pid"
  done
done

cp "$results" "$out/results.txt"

# ---- the report
python3 - "$results" "$loopback" "$out" "$(date -u +%Y-%m-%d)" "$serverCpus" "$clientCpus" <<'EOF'
import collections, statistics, sys
path, loopback, out, day, serverCpus, clientCpus = sys.argv[1], float(sys.argv[2]), sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6]
values = collections.defaultdict(list)
extras = {name: collections.defaultdict(list) for name in ("p99", "cpu", "calls")}
for line in open(path):
    workers, workload, server, value, *rest = line.split()
    if value == "-":
        continue
    values[(workers, workload, server)].append(float(value))
    for name, extra in zip(("p99", "cpu", "calls"), rest):
        if extra != "-": extras[name][(workers, workload, server)].append(float(extra))
servers = ["server", "nginx", "lighttpd", "h2o"]
units = {"large-1m": "GB/s", "large-100m": "GB/s", "idle-fresh": "bytes", "idle-after-request": "bytes"}
def pair(name, workers, workload, best, digits):
    ours, theirs = extras[name].get((workers, workload, "server")), extras[name].get((workers, workload, best))
    if not ours or not theirs:
        return ""
    return "%.*f / %.*f" % (digits, statistics.median(ours), digits, statistics.median(theirs))
rows = []
header = ("| workers | workload | unit | " + " | ".join(servers) + " | ratio to best peer"
          + " | p99 ms | CPU us per request | system calls per request |")
rows.append(header); rows.append("|" + "---|" * (header.count("|") - 1))
keys = sorted({(w, l) for (w, l, s) in values if not l.startswith(("size-", "conns-"))})
for workers, workload in keys:
    med = {s: statistics.median(values[(workers, workload, s)]) for s in servers if (workers, workload, s) in values}
    peers = {s: v for s, v in med.items() if s != "server"}
    if "server" not in med or not peers:
        continue
    lower_better = workload.startswith("idle-")
    best = min(peers, key=peers.get) if lower_better else max(peers, key=peers.get)
    ratio = (peers[best] / med["server"]) if lower_better else (med["server"] / peers[best])
    fmt = (lambda v: "%.2f" % v) if units.get(workload) == "GB/s" else (lambda v: "%.0f" % v)
    rows.append("| %s | %s | %s | %s | %.2f (%s) | %s | %s | %s |" % (workers, workload, units.get(workload, "req/s"),
        " | ".join(fmt(med[s]) if s in med else "-" for s in servers), ratio, best,
        pair("p99", workers, workload, best, 2), pair("cpu", workers, workload, best, 1),
        pair("calls", workers, workload, best, 2)))
table = "\n".join(rows)
note = ("Run of %s: N workers on CPUs 0..N-1 of 0-%d, load on CPUs %s; loopback limit %.2f GB/s (4 streams);"
        " p99, CPU time and system calls as this server / the best peer." % (day, serverCpus - 1, clientCpus, loopback))
print(note); print(table)
open(out + "/latest.md", "w").write(note + "\n\n" + table + "\n")
# chart data: throughput against file size and against connections, at the most workers
if not any(l.startswith("size-") for (w, l, s) in values):
    sys.exit(0)
most = max(w for (w, l, s) in values)
def series(prefix, name):
    with open("%s/%s.dat" % (out, name), "w") as f:
        def magnitude(x):
            scale = {"k": 1024, "m": 1024 * 1024}.get(x[-1], 1)
            return float(x.rstrip("km")) * scale
        xs = sorted({l[len(prefix):] for (w, l, s) in values if l.startswith(prefix)}, key=magnitude)
        for x in xs:
            f.write(x + " " + " ".join("%.3f" % statistics.median(values.get((most, prefix + x, s), [0])) for s in servers) + "\n")
series("size-", "by-size"); series("conns-", "by-connections")
EOF

[ "$withSweeps" = 1 ] || { echo "table in $out/latest.md"; exit 0; }
gnuplot <<EOF
set terminal pngcairo size 900,500
set key top left
set style data linespoints
set output "$out/by-size.png"
set title "Throughput against file size (16 connections)"
set ylabel "GB/s"; set xlabel "file size"
plot for [i=2:5] "$out/by-size.dat" using i:xtic(1) title word("server nginx lighttpd h2o", i-1)
set output "$out/by-connections.png"
set title "1 KiB requests against open connections"
set ylabel "requests/s"; set xlabel "connections"
plot for [i=2:5] "$out/by-connections.dat" using i:xtic(1) title word("server nginx lighttpd h2o", i-1)
EOF
echo "table and charts in $out"
