#!/usr/bin/env bash
# The daily run over NNTP against the same run on the spool: a private INN (innd, tradspool with
# wireformat: false, and nnrpd on loopback) holds a news.answers of N articles (65,000 unless
# SIZE says otherwise), the saved number is N-10 (N-NEW when NEW says so), and artsift reads the
# new ones once from INN's spool directory and once from nnrpd. Prints the median times and the
# median of the per-round ratios, and the round trips, commands and bytes of one NNTP run,
# counted by a relay between artsift and nnrpd. Then the same rounds over a slow link: bench/delay_relay.py between
# artsift and nnrpd holds each direction DELAY ms (25 unless DELAY says otherwise).
#
#   bench/nntp.sh                       65,000 articles, 11 rounds after one warm-up round
#   SIZE=20000 RUNS=21 bench/nntp.sh
#   DELAY=50 bench/nntp.sh              each direction of the slow link held 50 ms
#   NEW=300 bench/nntp.sh               the daily run finds 300 new articles instead of 10
#   ARTSIFT_BIN=/path/artsift bench/nntp.sh
#
# Run as root from the checkout, after tests/inn/run.sh has unpacked INN under build-inn/pkg.
# Everything goes to build-bench/nntp/; the group is filled once and kept while SIZE stays.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
B=$ROOT/build-bench/nntp
SIZE=${SIZE:-65000}
RUNS=${RUNS:-11}
DELAY=${DELAY:-25}
NEW=${NEW:-10}
export LC_ALL=C

die() { printf 'nntp bench: %s\n' "$*" >&2; exit 1; }
say() { printf 'nntp bench: %s\n' "$*" >&2; }

[[ $(id -u) == 0 ]] || die "must run as root (innd is started as root and becomes news)"
pkg=$ROOT/build-inn/pkg
newslib=$pkg/usr/lib/news
bindir=$newslib/bin
[[ -x $bindir/innd && -x $bindir/nnrpd ]] || die "no INN under $pkg: run tests/inn/run.sh once first"
command -v python3 >/dev/null || die "python3 is needed for the posting generator and the relay"
((SIZE > NEW && SIZE <= 65535)) || die "SIZE must be from $((NEW + 1)) to 65535"

mkdir -p "$B"
ARTSIFT=${ARTSIFT_BIN:-}
if [[ -z $ARTSIFT ]]; then
    say "building artsift (Release)"
    cmake -S "$ROOT" -B "$B/build" -DCMAKE_BUILD_TYPE=Release -DARTSIFT_TESTS=OFF > "$B/cmake.log" 2>&1 &&
        cmake --build "$B/build" --target artsift -j8 >> "$B/cmake.log" 2>&1 || { cat "$B/cmake.log" >&2; die "build failed"; }
    ARTSIFT=$B/build/artsift
fi

# The instance, under a short name: /dir holds at most 53 characters.
inst=$B/inn-$SIZE
short=/tmp/asb-nntp-$$
ln -s "$inst" "$short"
innd_pid=
nnrpd_pid_file=
relay_pid=
delay_pid=
finish() {
    set +e
    if [[ -n $delay_pid ]]; then kill "$delay_pid" 2>/dev/null; wait "$delay_pid" 2>/dev/null; fi
    if [[ -n $relay_pid ]]; then kill "$relay_pid" 2>/dev/null; wait "$relay_pid" 2>/dev/null; fi
    if [[ -n $nnrpd_pid_file && -s $nnrpd_pid_file ]]; then kill "$(cat "$nnrpd_pid_file")" 2>/dev/null; fi
    if [[ -n $innd_pid ]]; then
        inn ctlinnd -t 10 shutdown "bench done" >/dev/null 2>&1
        for _ in $(seq 80); do kill -0 "$innd_pid" 2>/dev/null || break; sleep 0.25; done
        kill -KILL "$innd_pid" 2>/dev/null
        wait "$innd_pid" 2>/dev/null
    fi
    rm -f "$short"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

inn() { env INNCONF="$inst/etc/inn.conf" LD_LIBRARY_PATH="$newslib" "$bindir/$1" "${@:2}"; }
free_port() {
    local p
    for _ in $(seq 50); do
        p=$((20000 + RANDOM % 20000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return; fi
    done
    die "no free port found"
}
listening() { awk -v p="$(printf '0100007F:%04X' "$1")" '$4 == "0A" && $2 == p { f = 1 } END { exit !f }' /proc/net/tcp; }

port=$(free_port)
fresh=
if [[ ! -f $inst/filled ]]; then
    fresh=1
    rm -rf "$inst"
    mkdir -p "$inst"/{etc,db,log,run,tmp,http,filter,articles,overview,incoming,outgoing,archive,fetched,work,z,t}
    # The test suite's settings, without its certificates (nnrpd runs without TLS here).
    sed -e "s|@ROOT@|$inst|g" -e "s|@PATHNEWS@|$newslib|g" -e "s|@PORT@|$port|g" \
        -e "s|@WIREFORMAT@|false|g" -e '/^tls/d' "$ROOT/tests/inn/inn.conf.in" > "$inst/etc/inn.conf.ours"
    # The package's stock inn.conf fills in the keys left out, as in the suite.
    awk 'NR == FNR { if ($1 ~ /^[a-z0-9]+:$/) set[$1] = 1; next } !($1 in set)' \
        "$inst/etc/inn.conf.ours" "$pkg/etc/news/inn.conf" | cat "$inst/etc/inn.conf.ours" - > "$inst/etc/inn.conf"
    cp "$ROOT/tests/inn/storage.conf" "$ROOT/tests/inn/newsfeeds" "$ROOT/tests/inn/incoming.conf" \
        "$ROOT/tests/inn/readers.conf" "$inst/etc/"
    cp "$ROOT/tests/inn/active" "$inst/db/active"
    : > "$inst/db/active.times"
    : > "$inst/db/newsgroups"
    : > "$inst/db/history"
    chown -R news:news "$inst"
    (cd "$inst/db" && inn makedbz -i -o)
else
    sed -i "s|^port:.*|port:                   $port|" "$inst/etc/inn.conf"
fi

INNCONF=$inst/etc/inn.conf LD_LIBRARY_PATH=$newslib "$bindir/innd" -f > "$inst/log/innd.out" 2>&1 &
innd_pid=$!
up=
for _ in $(seq 120); do
    kill -0 "$innd_pid" 2>/dev/null || die "innd stopped while starting: $(cat "$inst/log/innd.out")"
    if inn ctlinnd -t 2 mode 2>/dev/null | grep -q '^Server running'; then up=1; break; fi
    sleep 0.25
done
[[ -n $up ]] || die "innd did not come up"

answers=$inst/articles/news/answers
if [[ -n $fresh ]]; then
    inn ctlinnd -t 10 newgroup news.answers y bench >/dev/null
    say "filling news.answers with $SIZE generated postings through rnews"
    # Postings of 1 to 6 KB; about 70% carry one of eight Archive-names, five of which the
    # configuration wants. The output depends only on SIZE.
    python3 - "$SIZE" > "$inst/work/batch" <<'EOF'
import random, sys
n = int(sys.argv[1])
rng = random.Random(1993)
names = ["unix-faq/faq/part%d" % i for i in (1, 2, 3)] + ["macintosh/comm-faq", "usenet/what-is/part1",
         "games/go-faq", "sci/space/faq", "comp/lang/c/faq"]
out = sys.stdout.buffer
for i in range(1, n + 1):
    head = ["Path: bench.artsift.test!not-for-mail",
            "From: faq%d@bench.artsift.test" % i,
            "Newsgroups: news.answers",
            "Subject: Frequently asked questions, posting %d" % i,
            "Date: Thu, 01 Apr 1993 12:00:00 +0000",
            "Message-ID: <bench.%d@bench.artsift.test>" % i,
            "Approved: news-answers-request@bench.artsift.test"]
    if rng.random() < 0.7:
        head.append("Archive-name: " + rng.choice(names))
    body = []
    for _ in range(rng.randint(15, 90)):
        line = "".join(rng.choice("abcdefghij klmnopqrstuvwxyz.,") for _ in range(rng.randint(10, 70)))
        body.append(("." + line) if rng.random() < 0.02 else line)
    art = ("\n".join(head) + "\n\n" + "\n".join(body) + "\n").encode()
    out.write(b"#! rnews %d\n" % len(art))
    out.write(art)
EOF
    start=$SECONDS
    inn rnews < "$inst/work/batch" || die "rnews failed"
    high=$(awk '$1 == "news.answers" { print $2 + 0 }' "$inst/db/active")
    ((high == SIZE)) || die "INN filed $high of the $SIZE postings (see $inst/log)"
    say "filed $SIZE postings in $((SECONDS - start)) s"
    touch "$inst/filled"
fi

nnrpd_port=$(free_port)
nnrpd_pid_file=$inst/run/nnrpd-$nnrpd_port.pid
INNCONF=$inst/etc/inn.conf LD_LIBRARY_PATH=$newslib \
    "$bindir/nnrpd" -D -f -n -b 127.0.0.1 -p "$nnrpd_port" -c "$inst/etc/readers.conf" > "$inst/log/nnrpd.out" 2>&1 &
up=
for _ in $(seq 120); do
    if [[ -s $nnrpd_pid_file ]] && listening "$nnrpd_port"; then up=1; break; fi
    sleep 0.25
done
[[ -n $up ]] || die "nnrpd did not come up"

# Two configurations that differ only in where the articles come from.
rows="/file='$short/z/faq.zip'
/archive='unix-faq/faq/part1' /name=unix1.faq
/archive='unix-faq/faq/part2' /name=unix2.faq
/archive='macintosh/comm-faq' /name=maccomm.faq
/archive='usenet/what-is/part1' /name=whatis.faq
/archive='sci/space/faq' /name=space.faq"
common="/temp='$short/t/' /script=sh /packer='zip -q -j -m'"
printf '%s\n' "/dir='$short/articles/news/answers/' /last='$short/work/spool.last' /batch='$short/work/spool.sh' $common" \
    "$rows" > "$inst/work/spool.cfg"
printf '%s\n' "/dir='$short/fetched/' /last='$short/work/nntp.last' /batch='$short/work/nntp.sh' $common" \
    "/server='127.0.0.1:$nnrpd_port' /group=news.answers" "$rows" > "$inst/work/nntp.cfg"
nntp_cfg_via() { sed "s|^/server='127.0.0.1:[0-9]*'|/server='127.0.0.1:$1'|" "$inst/work/nntp.cfg"; }

# One daily run: the saved number set back to N-10, the run timed in milliseconds.
daily() { # spool|nntp [configuration]
    printf '%u\r\n' $((SIZE - NEW)) > "$inst/work/$1.last"
    rm -f "$inst/work/$1.sh"
    local t0=$EPOCHREALTIME status=0
    (cd "$inst/work" && TZ=UTC "$ARTSIFT" "${2:-$inst/work/$1.cfg}" > "$inst/work/$1.out" 2> "$inst/work/$1.err") || status=$?
    local t1=$EPOCHREALTIME
    [[ $status == 0 ]] || die "the $1 run ended with status $status: $(cat "$inst/work/$1.err")"
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f\n", (b - a) * 1000 }'
}

daily spool > /dev/null
daily nntp > /dev/null
# Both runs must agree before they are timed: the same report with the folders mapped, the
# same saved number, the same script with the folders mapped.
sed "s|\\\\fetched\\\\|\\\\articles\\\\news\\\\answers\\\\|" "$inst/work/nntp.out" | sort > "$inst/work/nntp.mapped"
sort "$inst/work/spool.out" > "$inst/work/spool.sorted"
cmp -s "$inst/work/spool.sorted" "$inst/work/nntp.mapped" || die "the NNTP run's report differs from the spool run's"
cmp -s "$inst/work/spool.last" "$inst/work/nntp.last" || die "the saved numbers differ"
sed "s|$short/fetched/|$short/articles/news/answers/|" "$inst/work/nntp.sh" | cmp -s - "$inst/work/spool.sh" ||
    die "the NNTP run's script differs from the spool run's"
matches=$(wc -l < "$inst/work/spool.out")
copies=$(grep -c '^cp ' "$inst/work/spool.sh")

say "timing $RUNS rounds (spool, nntp / nntp, spool)"
: > "$inst/work/times"
for r in $(seq "$RUNS"); do
    if ((r % 2)); then s=$(daily spool); n=$(daily nntp); else n=$(daily nntp); s=$(daily spool); fi
    echo "$s $n" >> "$inst/work/times"
done

# The relay: counts what artsift sends (command lines, and round trips: the times it sends after
# it has heard from the server) and the bytes each way, for one run.
relay_port=$(free_port)
python3 - "$relay_port" "$nnrpd_port" "$inst/work/relay.count" <<'EOF' &
import selectors, socket, sys
lport, sport, out = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
ls = socket.socket(); ls.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
ls.bind(("127.0.0.1", lport)); ls.listen(1)
c, _ = ls.accept()
s = socket.create_connection(("127.0.0.1", sport), timeout=30)
sel = selectors.DefaultSelector()
sel.register(c, selectors.EVENT_READ, "c"); sel.register(s, selectors.EVENT_READ, "s")
lines = turns = up = down = 0
heard = True
cmds = {}
sent = []
pending = b""
open_ = True
while open_:
    for key, _ in sel.select(timeout=60):
        data = key.fileobj.recv(65536)
        if not data:
            open_ = False
            break
        if key.data == "c":
            if heard:
                turns += 1
                heard = False
            up += len(data)
            pending += data
            while b"\r\n" in pending:
                line, pending = pending.split(b"\r\n", 1)
                lines += 1
                sent.append(line.decode("ascii", "replace"))
                word = line.split(b" ", 1)[0].upper().decode("ascii", "replace")
                cmds[word] = cmds.get(word, 0) + 1
            s.sendall(data)
        else:
            heard = True
            down += len(data)
            c.sendall(data)
with open(out, "w") as f:
    f.write("%d %d %d %d %s\n" % (turns, lines, up, down, ",".join("%s:%d" % kv for kv in sorted(cmds.items()))))
with open(out + ".commands", "w") as f:
    f.write("".join(line + "\n" for line in sent))
EOF
relay_pid=$!
for _ in $(seq 40); do listening "$relay_port" && break; sleep 0.25; done
listening "$relay_port" || die "the relay did not come up"
nntp_cfg_via "$relay_port" > "$inst/work/relay.cfg"
daily nntp "$inst/work/relay.cfg" > /dev/null
wait "$relay_pid" || die "the relay failed"
relay_pid=
read -r turns lines up down cmds < "$inst/work/relay.count"

# Over a slow link: the delaying relay in front of nnrpd, timed in rounds against the spool run
# as above. Its run must give the loopback run's report and saved number.
delay_port=$(free_port)
python3 "$ROOT/bench/delay_relay.py" "$delay_port" "$nnrpd_port" "$DELAY" &
delay_pid=$!
for _ in $(seq 40); do listening "$delay_port" && break; sleep 0.25; done
listening "$delay_port" || die "the delaying relay did not come up"
nntp_cfg_via "$delay_port" > "$inst/work/slow.cfg"
cp "$inst/work/nntp.out" "$inst/work/loopback.out"
daily nntp "$inst/work/slow.cfg" > /dev/null
cmp -s "$inst/work/nntp.out" "$inst/work/loopback.out" || die "the run over the slow link reports otherwise"
cmp -s "$inst/work/spool.last" "$inst/work/nntp.last" || die "the run over the slow link saves another number"
say "timing $RUNS rounds over a link that holds each direction $DELAY ms"
: > "$inst/work/times.slow"
for r in $(seq "$RUNS"); do
    if ((r % 2)); then s=$(daily spool); n=$(daily nntp "$inst/work/slow.cfg"); else n=$(daily nntp "$inst/work/slow.cfg"); s=$(daily spool); fi
    echo "$s $n" >> "$inst/work/times.slow"
done
kill "$delay_pid" 2>/dev/null || true
wait "$delay_pid" 2>/dev/null || true
delay_pid=

# The floor of such a session: a minimal client that sends the same command lines one at a
# time, each after the whole answer to the one before, timed within the client; the same with
# TCP_QUICKACK, so that nnrpd's second write of an answer is not held back waiting for an
# acknowledgement that the client delays; and the cheapest session of all, greeting and QUIT.
python3 - "$nnrpd_port" "$inst/work/relay.count.commands" "$RUNS" > "$inst/work/floor" <<'EOF'
import socket, statistics, sys, time
port, commands, runs = int(sys.argv[1]), open(sys.argv[2]).read().splitlines(), int(sys.argv[3])
multi = {100, 101, 215, 220, 221, 222, 224, 225, 230, 231}
def session(lines, quick=False):
    t0 = time.perf_counter()
    s = socket.create_connection(("127.0.0.1", port), timeout=30)
    f = s.makefile("rb", buffering=0 if quick else -1)
    def line():
        # Linux turns quick acknowledgement off again by itself, so it is asked for before
        # every read.
        if quick:
            s.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)
        return f.readline()
    line()
    for command in lines:
        s.sendall(command.encode() + b"\r\n")
        first = line()
        if int(first[:3]) in multi:
            while line() != b".\r\n":
                pass
    s.close()
    return (time.perf_counter() - t0) * 1000
same = [session(commands) for _ in range(runs)]
quick = [session(commands, True) for _ in range(runs)]
bare = [session(["QUIT"]) for _ in range(runs)]
print("%.3f %.3f %.3f" % (statistics.median(same), statistics.median(quick), statistics.median(bare)))
EOF
read -r floor_same floor_quick floor_bare < "$inst/work/floor"

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ms_spool=$(awk '{ print $1 }' "$inst/work/times" | median)
ms_nntp=$(awk '{ print $2 }' "$inst/work/times" | median)
ratio=$(awk '{ printf "%.3f\n", $2 / $1 }' "$inst/work/times" | median)
ms_slow_spool=$(awk '{ print $1 }' "$inst/work/times.slow" | median)
ms_slow=$(awk '{ print $2 }' "$inst/work/times.slow" | median)
ratio_slow=$(awk '{ printf "%.3f\n", $2 / $1 }' "$inst/work/times.slow" | median)
per_turn=$(awk -v s="$ms_slow" -v l="$ms_nntp" -v t="$turns" 'BEGIN { printf "%.1f\n", (s - l) / t }')
cat <<EOF
daily run, $NEW new articles in a news.answers of $SIZE (INN $(ls "$ROOT"/build-inn/debs/inn2_*.deb | sed 's/.*inn2_\([^_]*\)_.*/\1/'), tradspool, wireformat: false)
$matches of the new articles match a row, $copies copied (fetched whole over NNTP); $RUNS rounds, median ms
  spool (list $SIZE names, open the $NEW new)        $ms_spool
  NNTP on loopback (nnrpd)                            $ms_nntp
  median of the per-round ratios NNTP / spool         $ratio
  floor: the same commands, one at a time, by a minimal client   $floor_same
  floor: the same, the client acknowledging at once (TCP_QUICKACK) $floor_quick
  floor: greeting and QUIT only                       $floor_bare
one NNTP run through a counting relay:
  round trips (artsift sends after hearing the server) $turns
  command lines sent                                   $lines ($cmds)
  bytes sent / received                                $up / $down
over a link that holds each direction $DELAY ms (bench/delay_relay.py), $RUNS rounds, median ms
  spool (as above, timed in these rounds)             $ms_slow_spool
  NNTP over the slow link                             $ms_slow
  median of the per-round ratios slow NNTP / spool    $ratio_slow
  (slow - loopback) / round trips                     $per_turn
EOF
