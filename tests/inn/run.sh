#!/usr/bin/env bash
# artsift on a news spool written by a real INN.
#
#   tests/inn/run.sh [WORK_FOLDER [ARTSIFT]]
#
# WORK_FOLDER defaults to build-inn/ in the repository; ARTSIFT (or the environment variable
# ARTSIFT) names the program to test, otherwise it is built with cmake under WORK_FOLDER.
# Run as root on Debian 12. Exits 0 when every check passed, 1 otherwise. INN_TESTS names the
# instances to run, of "wire plain cnfs cnfs-wire high" (all by default).
#
# For each of wireformat: true (CR LF articles, INN's default) and wireformat: false, it starts
# a private innd on 127.0.0.1, creates news.answers, feeds it FAQ postings with rnews, runs
# artsift on the tradspool directory <patharticles>/news/answers/, and compares the report, the
# batch file and the saved number byte for byte with what they must be. Then it feeds nine more
# postings (one with lines that begin with dots, six with the Archive-name line in the body, past
# line 49 or nowhere) and runs again (only the new ones may be looked at), and once more with
# nothing new.
#
# Beside each innd, nnrpd serves readers as a standalone daemon on three more ports: to anyone
# on this machine; to the user of a newsusers file checked by INN's ckpasswd, in the clear or
# after STARTTLS; and that user in TLS from the first byte (nnrpd -S, as on port 563). In the
# first instance nnrpd also listens on the default ports themselves, 119 and 563, in a network
# namespace of the test's own, where /server=127.0.0.1 is read without a port. The
# certificates come from a CA made for the run with openssl. Each round, artsift also reads the
# group over NNTP in every way the server offers (/server, /auth as two lines and as a password
# file of host:user:password lines, /tls, /cafile), and every run
# must give what it must: the fetched articles in /dir are plain numbers, each the posting as
# posted (dots and line ends undone), and so is every copy the shell script (dash, zip) puts in
# the archives. A run over NNTP and a run on the tradspool with the same configuration (the DOS
# batch file's, and the shell script's) must give the same status, report, batch file and
# saved number, compared with the folders' names mapped (see compare_runs). Runs that must be
# refused (no password, a wrong one, an auth file others may read, a password file without a
# line for the server, another CA, a certificate for another host, a group the server lacks)
# must end with status 1 and the message (saying what to do where there is something), the saved
# number unchanged and no batch file. An artsift built without TLS leaves the runs in TLS out,
# and its last line says so. With TLS, the README's configuration and cron line "On a remote
# server" also run two nights against the reader with a password and STARTTLS.
#
# A CNFS instance keeps every article in one buffer file, in wire format whatever wireformat
# says; there is no directory to list, and artsift reads it over NNTP only, as above.
#
# A further instance starts news.answers at 65534 (its line in the active file is written before
# innd starts), as on a server where the group has lived long. There the runs with 16-bit
# numbers take only the articles below 65536; runs with /script=sh and /numbers=32 take them
# all, their shell scripts are run by dash as the user news with Info-ZIP's zip as the packer,
# and unzip -p of every archive must give each wanted posting byte for byte. On that spool the
# README's configuration and cron line run two nights, as cron runs them.
#
# How INN gets here: the inn2 and inn2-inews packages are fetched with apt-get download and
# unpacked with dpkg-deb -x under WORK_FOLDER; only their shared-library dependencies are
# installed with apt. Installing inn2 with apt instead would pull in cron and a mail transport
# agent, run maintainer scripts that fail when the host name has no dot (leaving dpkg with a
# half-configured package that breaks every later apt-get on the machine), write /etc/news and
# /var/spool/news, and still start nothing without an init system. The unpacked copy touches
# nothing outside WORK_FOLDER, needs no configured host name, and every INN program follows
# the private inn.conf that INNCONF names.
#
# innd always switches to the user news (uid 9 in Debian's base-passwd) before it reads
# inn.conf, so the instance folders belong to news and must be reachable by it. When
# WORK_FOLDER is not (a clone under /root, say), the instances go to a folder in /tmp instead.
#
# artsift refuses a spool directory longer than 53 characters, and WORK_FOLDER may be deep.
# So artsift is always given the instances under a short name, /tmp/artsift-<pid>, a symbolic
# link to WORK_FOLDER/inn (or that /tmp folder itself), removed again at the end.
#
# INN writes its notices with syslog; without a syslog daemon (no /dev/log) glibc falls back
# to /dev/console. Where a private mount namespace can be made, innd runs in one whose
# /dev/console is a pipe into <instance>/log/syslog, so that its complaints can be read there.
set -euo pipefail

started=$SECONDS
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
work=${1:-$repo/build-inn}
artsift=${2:-${ARTSIFT:-}}
export LC_ALL=C

# How many times, a quarter of a second apart, a daemon is looked at before it is taken not to
# have started or stopped: five minutes, for a machine many times slower than an idle one. Each
# wait ends as soon as the daemon is ready, so an idle machine waits no longer for it.
ready_polls=1200

say() { printf 'inn test: %s\n' "$*"; }
die() { printf 'inn test: %s\n' "$*" >&2; exit 1; }

[[ $(id -u) == 0 ]] || die "must run as root (innd is started as root and becomes news)"
say "needs root, as innd is started as root and becomes news: running as root"
mkdir -p "$work"
work=$(cd "$work" && pwd)

apt_install() {
    env -u INNCONF DEBIAN_FRONTEND=noninteractive \
        apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "$@" >/dev/null
}
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# ---------------------------------------------------------------------------------------------
# INN, unpacked under $work/pkg.

pkg=$work/pkg
debs=$work/debs
if [[ ! -x $pkg/usr/lib/news/bin/innd ]] || ! ls "$debs"/inn2_*.deb "$debs"/inn2-inews_*.deb >/dev/null 2>&1; then
    rm -rf "$debs" "$pkg" "$pkg.part"
    mkdir -p "$debs" "$pkg.part"
    download() {
        (cd "$debs" && env -u INNCONF apt-get download inn2 inn2-inews 2>"$debs/download.err" >/dev/null)
    }
    # Without package lists, or with stale ones, update them and try again.
    if ! download; then
        env -u INNCONF apt-get -o DPkg::Lock::Timeout=600 update >/dev/null
        download || { cat "$debs/download.err" >&2; die "apt-get download inn2 inn2-inews failed"; }
    fi
    for deb in "$debs"/inn2_*.deb "$debs"/inn2-inews_*.deb; do
        [[ -f $deb ]] || die "apt-get download inn2 inn2-inews did not give $deb"
        dpkg-deb -x "$deb" "$pkg.part"
    done
    # rnews is setuid news in the package; a setuid program ignores LD_LIBRARY_PATH, and
    # nothing here needs the bits.
    chmod -R u-s,g-s "$pkg.part"
    mv "$pkg.part" "$pkg"
fi
newslib=$pkg/usr/lib/news
bindir=$newslib/bin

# The packages' library dependencies (not cron, the MTA or the Perl modules of the scripts).
missing=()
for dep in $(for deb in "$debs"/inn2_*.deb "$debs"/inn2-inews_*.deb; do dpkg-deb -f "$deb" Depends; done |
             tr ',' '\n' | sed -e 's/(.*//' -e 's/|.*//' -e 's/[[:space:]]//g' |
             grep '^lib' | grep -v -- '-perl$' | sort -u); do
    installed "$dep" || missing+=("$dep")
done
if ((${#missing[@]})); then
    say "installing INN's libraries: ${missing[*]}"
    apt_install "${missing[@]}" || {
        env -u INNCONF apt-get -o DPkg::Lock::Timeout=600 update >/dev/null
        apt_install "${missing[@]}"
    }
fi
for prog in innd rnews ctlinnd makedbz; do
    if LD_LIBRARY_PATH=$newslib ldd "$bindir/$prog" | grep 'not found'; then
        die "$prog misses libraries"
    fi
done
inn_version=$(dpkg-deb -f "$(ls "$debs"/inn2_*.deb)" Version)

# ---------------------------------------------------------------------------------------------
# artsift.

if [[ -z $artsift ]]; then
    for tool in cmake:cmake g++:g++ make:make; do
        command -v "${tool%%:*}" >/dev/null || apt_install "${tool#*:}"
    done
    cmake -S "$repo" -B "$work/artsift-build" -DCMAKE_BUILD_TYPE=Release -DARTSIFT_TESTS=OFF >/dev/null
    cmake --build "$work/artsift-build" -j2 --target artsift >/dev/null
    artsift=$work/artsift-build/artsift
fi
[[ -x $artsift ]] || die "no artsift program at $artsift"
# The shell-script runs: Info-ZIP's zip as the packer, unzip to check the archives, Debian's dash.
# The readers: openssl for the certificates and the TLS checks, ip for the network namespace.
for tool in zip:zip unzip:unzip dash:dash openssl:openssl ip:iproute2; do
    command -v "${tool%%:*}" >/dev/null || apt_install "${tool#*:}"
done
artsift=$(cd "$(dirname "$artsift")" && pwd)/$(basename "$artsift")

# ---------------------------------------------------------------------------------------------
# Where the instances live, and their short name.

getent passwd news >/dev/null ||
    useradd --system --user-group --home-dir /nonexistent --shell /usr/sbin/nologin news
news_uid=$(id -u news)
news_gid=$(id -g news)
as_news() { setpriv --reuid="$news_uid" --regid="$news_gid" --clear-groups -- "$@"; }
# innd opens /dev/null as news before anything else; say so plainly when it cannot.
as_news test -w /dev/null || die "user news cannot write /dev/null ($(stat -c %A /dev/null))"

short=/tmp/artsift-$$
rm -rf "$short"
if as_news test -x "$work"; then
    inn_base=$work/inn
    rm -rf "$inn_base"
    mkdir -p "$inn_base"
    ln -s "$inn_base" "$short"
else
    say "user news cannot reach $work; the INN instances go to $short"
    inn_base=$short
    mkdir -m 0755 "$inn_base"
fi

innd_pid=
innd_pids=()
reader_pid=
with_tls=
netns=
run_prefix=()
nnrpd_pid_files=()
# nnrpd -D writes its process number into <pathrun>/nnrpd-PORT.pid (nnrpd.pid on port 119).
# It is stopped by that number: the number of the background job that started it is that of
# a shell around it. The children it forks for connections end with them.
stop_nnrpd() {
    local file pid
    for file in "${nnrpd_pid_files[@]}"; do
        pid=$(cat "$file" 2>/dev/null) || continue
        [[ $pid =~ ^[0-9]+$ ]] || continue
        kill -TERM "$pid" 2>/dev/null || continue
        for _ in $(seq "$ready_polls"); do
            alive "$pid" || break
            sleep 0.25
        done
        if alive "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    done
    nnrpd_pid_files=()
    if [[ -n $netns ]]; then
        kill "$netns" 2>/dev/null || true
        wait "$netns" 2>/dev/null || true
        netns=
    fi
}
failures=0
finish() {
    local status=$?
    set +e
    stop_innd
    if [[ -L $short ]]; then
        rm -f "$short"
    elif [[ -d $short && $status == 0 ]]; then
        rm -rf "$short"
    fi
    if [[ $status == 0 ]]; then
        say "ran with INN $inn_version (${INN_TESTS:-wire plain cnfs cnfs-wire high}; over NNTP $([[ -n $with_tls ]] && echo 'plainly and in TLS' || echo 'without TLS, which this artsift lacks')): all checks passed in $((SECONDS - started)) s"
    else
        say "ran with INN $inn_version: FAILED after $((SECONDS - started)) s; INN's files are in $inn_base"
    fi
    exit "$status"
}
trap finish EXIT
trap 'exit 1' INT TERM HUP

# ---------------------------------------------------------------------------------------------
# One INN instance.

inn() { env INNCONF="$root/etc/inn.conf" LD_LIBRARY_PATH="$newslib" "$bindir/$1" "${@:2}"; }

alive() {
    local state
    state=$(sed -e 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
    [[ -n $state && $state != Z ]]
}

show_logs() {
    inn ctlinnd -t 5 flushlogs >/dev/null 2>&1 || true
    local f
    for f in "$root"/log/*; do
        [[ -f $f && -s $f ]] || continue
        printf -- '--- %s\n' "$f"
        tail -n 20 "$f"
    done
}

# A port that nothing listens on, below the range the kernel hands out to outgoing connections,
# so that no connection of this machine's can hold it when innd or nnrpd binds it.
free_port() {
    local p low
    read -r low _ < /proc/sys/net/ipv4/ip_local_port_range
    (( low > 12000 )) || low=32768
    for _ in $(seq 50); do
        p=$((10000 + RANDOM % (low - 10000)))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
            echo "$p"
            return
        fi
    done
    die "no free port found"
}

# The storage method of the next instance: tradspool (one file per article) or cnfs (one
# buffer file that holds them all).
storage=tradspool

setup_instance() { # mode wireformat [first news.answers number]
    root=$inn_base/$1
    short_root=$short/$1
    wireformat=$2
    port=$(free_port)
    mkdir -p "$root"/{etc,db,log,run,tmp,http,filter,articles,overview,incoming,outgoing,archive,artsift,postings,cycbuffs}

    # Our settings first, then the package's inn.conf without the keys we set.
    sed -e "s|@ROOT@|$root|g" -e "s|@PATHNEWS@|$newslib|g" -e "s|@PORT@|$port|g" \
        -e "s|@WIREFORMAT@|$2|g" -e "s|@TLS@|$tls|g" "$here/inn.conf.in" > "$root/etc/inn.conf"
    awk 'NR == FNR { if ($1 ~ /^[a-z0-9]+:$/) set[$1] = 1; next }
         !($1 in set)' "$root/etc/inn.conf" "$pkg/etc/news/inn.conf" > "$root/etc/inn.conf.stock"
    cat "$root/etc/inn.conf.stock" >> "$root/etc/inn.conf"
    rm "$root/etc/inn.conf.stock"
    cp "$here/newsfeeds" "$here/incoming.conf" "$here/readers.conf" "$root/etc/"
    sed -e "s|@ROOT@|$root|g" "$here/readers-auth.conf" > "$root/etc/readers-auth.conf"
    if [[ $storage == cnfs ]]; then
        cp "$here/storage-cnfs.conf" "$root/etc/storage.conf"
        sed -e "s|@ROOT@|$root|g" "$here/cycbuff.conf.in" > "$root/etc/cycbuff.conf"
        dd if=/dev/zero of="$root/cycbuffs/one" bs=1024 count=16384 status=none
    else
        cp "$here/storage.conf" "$root/etc/"
    fi
    # The reader of readers-auth.conf, in ckpasswd's file of user names and crypt(3) passwords.
    printf '%s:%s\n' "$reader_user" "$(openssl passwd -6 -salt artsift "$reader_password")" > "$root/etc/newsusers"
    cp "$here/active" "$root/db/active"
    # A group that has lived long: its next article gets the number given, and the numbers
    # that follow it in order.
    if [[ -n ${3:-} ]]; then
        printf 'news.answers %010u %010u y\n' $(($3 - 1)) "$3" >> "$root/db/active"
    fi
    : > "$root/db/active.times"
    : > "$root/db/newsgroups"
    : > "$root/db/history"
    chown -R news:news "$root"
    (cd "$root/db" && inn makedbz -i -o)
    [[ $(inn innconfval wireformat) == "$2" && $(inn innconfval port) == "$port" ]] ||
        die "$root/etc/inn.conf is not what INN reads"
}

# Runs an INN program of the instance, with its syslog going to <instance>/log/syslog where
# that can be arranged (see start_innd).
logged() { # program arguments...
    if [[ -n $console ]]; then
        INNCONF=${innconf:-$root/etc/inn.conf} LD_LIBRARY_PATH=$newslib \
            unshare -m sh -c 'mount --bind "$1" /dev/console && shift && exec "$@"' \
            sh "$root/log/console" "$bindir/$1" "${@:2}"
    else
        INNCONF=${innconf:-$root/etc/inn.conf} LD_LIBRARY_PATH=$newslib "$bindir/$1" "${@:2}"
    fi
}

start_innd() {
    local log=$root/log
    console=
    if unshare -m true 2>/dev/null; then
        mkfifo -m 0620 "$log/console"
        chown news:news "$log/console"
        cat 0<>"$log/console" >> "$log/syslog" &
        reader_pid=$!
    fi
    if [[ -n $reader_pid ]] &&
        unshare -m sh -c 'mount --bind "$1" /dev/console' sh "$log/console" 2>/dev/null; then
        console=1
    fi
    logged innd -f > "$log/innd.out" 2>&1 &
    innd_pid=$!
    innd_pids+=("$innd_pid")
    local ready=
    for _ in $(seq "$ready_polls"); do
        alive "$innd_pid" || { show_logs; die "innd stopped while starting"; }
        if inn ctlinnd -t 2 mode 2>/dev/null | grep -q '^Server running'; then
            ready=1
            break
        fi
        sleep 0.25
    done
    [[ -n $ready ]] || { show_logs; die "innd did not come up"; }

    # It must listen on the loopback address only, and answer there.
    local hex listeners greeting fd
    hex=$(printf '%04X' "$port")
    listeners=$(for f in /proc/net/tcp /proc/net/tcp6; do [[ -r $f ]] && cat "$f"; done |
        awk -v p=":$hex" '$4 == "0A" && substr($2, length($2) - 4) == p { print $2 }')
    [[ $listeners == "0100007F:$hex" ]] ||
        die "innd listens on port $port at ${listeners:-nothing} (hex), not on 127.0.0.1 alone"
    exec {fd}<>"/dev/tcp/127.0.0.1/$port" || die "innd does not listen on 127.0.0.1:$port"
    read -r -t 120 greeting <&"$fd" || greeting=
    printf 'QUIT\r\n' >&"$fd"
    exec {fd}>&-
    [[ $greeting == 20[01]* ]] || die "innd greets with '$greeting' on 127.0.0.1:$port"

    for group in news.answers news.announce.newusers; do
        grep -q "^$group " "$root/db/active" && continue
        inn ctlinnd -t 120 newgroup "$group" y artsift-test >/dev/null ||
            { show_logs; die "ctlinnd newgroup $group failed"; }
    done
}

stop_innd() {
    stop_nnrpd
    if [[ -n $innd_pid ]]; then
        if alive "$innd_pid"; then
            inn ctlinnd -t 120 shutdown "artsift test done" >/dev/null 2>&1 || true
            for _ in $(seq "$ready_polls"); do
                alive "$innd_pid" || break
                sleep 0.25
            done
            if alive "$innd_pid"; then
                say "innd $innd_pid ignored ctlinnd shutdown; killing it"
                kill -TERM "$innd_pid" 2>/dev/null || true
                sleep 2
                kill -KILL "$innd_pid" 2>/dev/null || true
            fi
        fi
        wait "$innd_pid" 2>/dev/null || true
        innd_pid=
    fi
    if [[ -n $reader_pid ]]; then
        kill "$reader_pid" 2>/dev/null || true
        wait "$reader_pid" 2>/dev/null || true
        reader_pid=
    fi
    return 0
}

# ---------------------------------------------------------------------------------------------
# Postings. What artsift must report for each: the first word after Archive-name: of the first
# line that begins with it among the article's first 49 lines as INN stores it (its Xref: line
# added to the header), header or body alike, in its own spelling; nothing for a posting
# without such a line. The second round's last six are real FAQ texts with the line at the top
# of the body, at line 49 and at line 50 of the body, below line 49 of a long header, and none.

declare -A archive_of=(
    [r1-1-unix-faq-part1]=unix-faq/faq/part1
    [r1-2-unix-faq-part2]=unix-faq/faq/part2
    [r1-3-mac-comm-faq]=Macintosh/comm-faq
    [r1-4-what-is-usenet]=usenet/what-is/part1
    [r1-5-unix-faq-part1-again]=unix-faq/faq/part1
    [r1-6-posting-guidelines]=""
    [r2-1-unix-faq-part3]=unix-faq/faq/part3
    [r2-2-mac-comm-faq-again]=macintosh/comm-faq
    [r2-3-unix-faq-part2-dots]=unix-faq/faq/part2
    [r2-4-atheism-overview-body-line1]=atheism/overview
    [r2-5-northern-exposure-line-49]=northern-exposure-faq
    [r2-6-sca-faq-part2-line-50]=""
    [r2-7-sca-faq-part1-long-header]=""
    [r2-8-letterman-no-line]=""
    [r2-9-adventure-no-line]=""
)
round1=(r1-1-unix-faq-part1 r1-2-unix-faq-part2 r1-3-mac-comm-faq r1-4-what-is-usenet
        r1-5-unix-faq-part1-again r1-6-posting-guidelines)
round2=(r2-1-unix-faq-part3 r2-2-mac-comm-faq-again r2-3-unix-faq-part2-dots
        r2-4-atheism-overview-body-line1 r2-5-northern-exposure-line-49 r2-6-sca-faq-part2-line-50
        r2-7-sca-faq-part1-long-header r2-8-letterman-no-line r2-9-adventure-no-line)

# The rows of artsift.cfg.in: archive name | archive file | copy name.
rows=(
    'unix-faq/faq/part1|c:\archive\unix.zip|unix1.faq'
    'unix-faq/faq/part2|c:\archive\unix.zip|unix2.faq'
    'unix-faq/faq/part3|c:\archive\unix.zip|unix3.faq'
    'macintosh/comm-faq|c:\archive\mac.zip|maccomm.faq'
    'usenet/what-is/part1|c:\archive\usenet.zip|whatis.faq'
    'news-answers/guidelines|c:\archive\usenet.zip|guide.faq'
    'atheism/overview|c:\archive\body.zip|atheism.faq'
    'northern-exposure-faq|c:\archive\body.zip|northexp.faq'
    'sca-faq/part01|c:\archive\body.zip|sca1.faq'
    'sca-faq/part02|c:\archive\body.zip|sca2.faq'
    'letterman/songs/list|c:\archive\body.zip|letter.faq'
    'games/adventure-systems|c:\archive\body.zip|advent.faq'
)
temp='c:\faq\'
packer='pkzip -mex'

post_date=$(date -u '+%a, %d %b %Y %H:%M:%S +0000')
post_expires=$(date -u -d '+30 days' '+%a, %d %b %Y %H:%M:%S +0000')

declare -A archive_at # article number in news.answers -> archive name it carries
declare -A posting_at # article number in news.answers -> the posting it is

# The article numbers of news.answers as a listing gives them: the spool directory's own order,
# or over NNTP (source=nntp) the order of the numbers.
source=spool
entries() {
    if [[ $source == nntp ]]; then
        printf '%s\n' "${!posting_at[@]}" | sort -n
    else
        find "$answers" -mindepth 1 -maxdepth 1 -printf '%f\n'
    fi
}
numbers() { entries | sort -n | tr '\n' ' '; }

# Files a posting with rnews and notes its number. <instance>/posted/N is then the posting as
# it was posted, with the two changes innd makes when it files it: its own name first in
# Path:, and an Xref: line last in the header. On a tradspool it must equal the stored
# article, with the line ends, dots and end line of wire format undone.
inject() { # posting
    local art=$root/postings/$1 msgid found
    sed -e "s|@DATE@|$post_date|" -e "s|@EXPIRES@|$post_expires|" "$here/postings/$1" > "$art"
    msgid=$(sed -n 's/^Message-ID: //p' "$art")
    # rnews says 0 whether or not innd took the article; look for it in the spool.
    local before group xref=
    local -A high_before=()
    while read -r group n; do high_before[$group]=$n; done < <(awk '{ print $1, $2 + 0 }' "$root/db/active")
    before=${high_before[news.answers]}
    inn rnews < "$art" || { show_logs; die "rnews failed on $1"; }
    # The Xref: line innd writes: each group of Newsgroups: that it has, in that order, with
    # the number it gave the article there.
    while read -r group n; do
        if [[ -n ${high_before[$group]+set} ]] && ((n > high_before[$group])); then
            xref+=" $group:$n"
        fi
    done < <(sed -n 's/^Newsgroups: //p' "$art" | tr ',' '\n' |
             awk 'NR == FNR { high[$1] = $2 + 0; next } $1 in high { print $1, high[$1] }' "$root/db/active" -)
    if [[ $storage == cnfs ]]; then
        # No file to look for: innd numbers what it files in order, in the active file.
        found=$(awk '$1 == "news.answers" { print $2 + 0 }' "$root/db/active")
        ((found == before + 1)) || { show_logs; die "INN did not file $1 $msgid in news.answers (active: $before, then $found)"; }
        archive_at[$found]=${archive_of[$1]}
        posting_at[$found]=$1
        as_posted "$art" "$found" "$xref"
        return
    fi
    found=$(grep -l -F -e "Message-ID: $msgid" "$answers"/* 2>/dev/null || true)
    if [[ -z $found || $found == *$'\n'* ]]; then
        show_logs
        die "INN did not file $1 $msgid once in news.answers (found: ${found:-nothing})"
    fi
    found=${found##*/}
    archive_at[$found]=${archive_of[$1]}
    posting_at[$found]=$1
    as_posted "$art" "$found" "$xref"
    if [[ $wireformat == true ]]; then
        # Wire format also keeps the line of one dot that ends the article on the wire.
        sed -e 's/\r$//' -e '${/^\.$/d;}' -e 's/^\.//' "$answers/$found" > "$root/posted/$found.stored"
    else
        cp "$answers/$found" "$root/posted/$found.stored"
    fi
    cmp -s "$root/posted/$found" "$root/posted/$found.stored" ||
        die "INN stored $1 as $answers/$found, which is not the posting as posted: $(diff "$root/posted/$found" "$root/posted/$found.stored")"
}

as_posted() { # posting-file number xref
    mkdir -p "$root/posted"
    awk -v xref="$3" 'NR == 1 { sub(/^Path: /, "Path: inn.artsift.test!") }
                   !body && $0 == "" { print "Xref: inn.artsift.test" xref; body = 1 }
                   { print }' "$1" > "$root/posted/$2"
}

# Writes expect.out, expect.bat (or removes it), expect.last and expect.status for a run that
# starts from saved number $1, with the article numbers of $numbers bits (16 or 32) and the
# batch file of kind $script (bat or sh). With 16 bits a name counts modulo 65536, and one
# that is not its number so is never taken.
expect() {
    local last=$1 high=$1 n r a i archive file name
    local -a found=()
    for i in "${!rows[@]}"; do found[i]=0; done
    : > "$run_dir/expect.out"
    # The report follows the order of the directory listing (unsorted), as the scan meets it.
    for n in $(entries); do
        [[ $n =~ ^[1-9][0-9]*$ ]] || die "unexpected entry $answers/$n"
        r=$n
        if ((numbers == 16)); then r=$((n % 65536)); fi
        ((r > last)) || continue
        if ((r > high)); then high=$r; fi
        ((r == n)) || continue
        a=${archive_at[$n]-}
        [[ -n $a ]] || continue
        for i in "${!rows[@]}"; do
            IFS='|' read -r archive file name <<< "${rows[i]}"
            if [[ ${a,,} == "${archive,,}" ]]; then
                printf '%s%s (%s)\n' "$dos_answers" "$n" "$a" >> "$run_dir/expect.out"
                if ((n > found[i])); then found[i]=$n; fi
            fi
        done
    done
    : > "$run_dir/expect.bat"
    for i in "${!rows[@]}"; do
        ((found[i])) || continue
        IFS='|' read -r archive file name <<< "${rows[i]}"
        if [[ $script == sh ]]; then
            if [[ ! -s $run_dir/expect.bat ]]; then
                printf '#!/bin/sh\n%s\n%s\nstatus=0\n' \
                    '# Written by artsift. A failed copy or packer run does not stop the rows after it;' \
                    '# the script then ends with status 1.' > "$run_dir/expect.bat"
            fi
            file=$sh_archives/${file##*\\}
            printf "cp -- '%s%u' '%s%s' &&\n%s '%s' '%s%s' || status=1\n" "$dir" "${found[i]}" "$sh_temp" \
                "$name" "$sh_packer" "$file" "$sh_temp" "$name" >> "$run_dir/expect.bat"
            member_at["$file|$name"]=${found[i]}
        else
            printf 'copy %s%u %s%s\r\n%s %s %s%s\r\n' "$dos_answers" "${found[i]}" "$temp" "$name" \
                "$packer" "$file" "$temp" "$name" >> "$run_dir/expect.bat"
        fi
    done
    if [[ $script == sh && -s $run_dir/expect.bat ]]; then
        echo 'exit $status' >> "$run_dir/expect.bat"
    fi
    printf '%u\r\n' "$high" > "$run_dir/expect.last"
    expect_high=$high
    if [[ -s $run_dir/expect.bat ]]; then
        echo 0 > "$run_dir/expect.status"
    else
        rm "$run_dir/expect.bat"
        echo 1 > "$run_dir/expect.status"
    fi
}

check_same() { # what expected actual
    if ! cmp -s "$2" "$3"; then
        failures=$((failures + 1))
        printf 'inn test: MISMATCH in %s (%s): expected, then got (cat -A):\n' "$1" "$3" >&2
        cat -A "$2" >&2
        printf -- '---\n' >&2
        cat -A "$3" >&2 2>/dev/null || echo '(missing)' >&2
    fi
}

spool_sums() { (cd "$root/articles" && find . -type f -exec md5sum {} + | sort); }

# Runs artsift with the configuration $cfg (its last file $last_file, its batch file
# $batch_file, numbers of $numbers bits, a batch file of kind $script) and checks what it did;
# the saved number it must start from is $saved.
run_artsift() { # label
    local label=$1 status
    run_dir=$root/artsift/$label
    mkdir -p "$run_dir"
    expect "$saved"
    saved=$expect_high
    spool_sums > "$run_dir/spool.before"
    status=0
    (cd "$run_dir" && env -u SWITCHAR TZ=UTC "${run_prefix[@]}" "$artsift" "$cfg" \
        > "$run_dir/out" 2> "$run_dir/err") || status=$?
    echo "$status" > "$run_dir/status"
    spool_sums > "$run_dir/spool.after"

    local what="$mode_label $label"
    check_same "$what: exit status" "$run_dir/expect.status" "$run_dir/status"
    check_same "$what: report on standard output" "$run_dir/expect.out" "$run_dir/out"
    check_same "$what: saved number" "$run_dir/expect.last" "$last_file"
    if [[ -f $run_dir/expect.bat ]]; then
        check_same "$what: batch file" "$run_dir/expect.bat" "$batch_file"
        cp "$batch_file" "$run_dir/" 2>/dev/null || true
    elif [[ -e $batch_file ]]; then
        failures=$((failures + 1))
        say "MISMATCH in $what: a batch file is left although nothing was found" >&2
    fi
    # A 16-bit run on a spool with numbers past 65535 says once that it needs /numbers=32.
    local lines=1
    [[ -n ${expect_note:-} ]] && lines=2
    if [[ $(wc -l < "$run_dir/err") != "$lines" ]] || [[ $(head -c 24 "$run_dir/err") != 'artsift 1.0 Apr  5 1993 ' ]] ||
        [[ -n ${expect_note:-} && $(sed -n 2p "$run_dir/err") != "$expect_note" ]]; then
        failures=$((failures + 1))
        say "MISMATCH in $what: standard error must hold the banner line${expect_note:+ and the note on /numbers=32} only, not:" >&2
        cat -A "$run_dir/err" >&2
    fi
    check_same "$what: spool left as it was" "$run_dir/spool.before" "$run_dir/spool.after"
    if [[ $script == sh && -f $batch_file ]]; then
        run_script
    fi
}

# Runs the shell script with Debian's dash as the news user would, in an empty folder, and
# checks that every archive holds, under each copy's name, the posting it must hold byte for
# byte, and nothing else; the copies have gone into the archives.
run_script() {
    local status=0 key file name members ref
    mkdir -p "$run_dir/cwd"
    (cd "$run_dir/cwd" && as_news dash "$batch_file" > "$run_dir/script.out" 2>&1) || status=$?
    if [[ $status != 0 ]]; then
        failures=$((failures + 1))
        say "MISMATCH in $what: dash $batch_file ended with status $status:" >&2
        cat "$run_dir/script.out" >&2
    fi
    for key in "${!member_at[@]}"; do
        file=${key%%|*}
        name=${key#*|}
        [[ $file == "$sh_archives"/* ]] || continue
        unzip -p "$file" "$name" > "$run_dir/member" 2>/dev/null || true
        # Over NNTP every copy must be the posting as posted; from the spool, the stored file.
        if [[ $source == nntp ]]; then ref=$root/posted/${member_at[$key]}; else ref=$answers/${member_at[$key]}; fi
        check_same "$what: $name in $file (unzip -p)" "$ref" "$run_dir/member"
    done
    for file in "$sh_archives"/*.zip; do
        [[ -f $file ]] || continue
        members=$(unzip -Z1 "$file" | sort | tr '\n' ' ') || members="(unreadable)"
        local want=
        want=$(for key in "${!member_at[@]}"; do if [[ ${key%%|*} == "$file" ]]; then echo "${key#*|}"; fi; done |
               sort | tr '\n' ' ')
        if [[ $members != "$want" ]]; then
            failures=$((failures + 1))
            say "MISMATCH in $what: $file holds $members, not $want" >&2
        fi
    done
    if [[ -n $(ls -A "$sh_temp_dir") || -n $(ls -A "$run_dir/cwd") ]]; then
        failures=$((failures + 1))
        say "MISMATCH in $what: copies left behind: $(ls -A "$sh_temp_dir" "$run_dir/cwd")" >&2
    fi
}

# The tradspool must really hold the line ends that wireformat says.
check_line_ends() { # wireformat
    local f cr
    for f in "$answers"/*; do
        cr=$(tr -cd '\r' < "$f" | wc -c)
        if [[ $1 == true && $cr == 0 ]] || [[ $1 == false && $cr != 0 ]]; then
            die "$f does not have the line ends of wireformat: $1"
        fi
    done
}

# Article numbers from the active file must agree with what the spool holds.
check_active() {
    local high
    high=$(awk '$1 == "news.answers" { print $2 + 0 }' "$root/db/active")
    [[ $high == "$(entries | sort -n | tail -n 1)" ]] ||
        die "active says news.answers ends at $high, the spool holds $(numbers)"
}

# ---------------------------------------------------------------------------------------------
# Reading over NNTP: nnrpd beside innd, on ports of its own.

reader_user=reader
reader_password='faq archive, 1993'

# A certificate authority of the test, a server certificate it signs for 127.0.0.1 and
# localhost, one it signs for another name, and a second authority that signed nothing here:
# made once per run.
make_certificates() {
    tls=$inn_base/tls
    mkdir -p "$tls"
    local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
    (
        cd "$tls"
        for ca in ca other; do
            openssl req -x509 "${ec[@]}" -days 2 -subj "/CN=artsift test $ca" \
                -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
                -keyout "$ca.key" -out "$ca.pem"
        done
        openssl req "${ec[@]}" -subj /CN=localhost -keyout key.pem -out server.csr
        printf '%s\n' subjectAltName=IP:127.0.0.1,DNS:localhost basicConstraints=CA:FALSE \
            extendedKeyUsage=serverAuth > server.ext
        openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile server.ext -out cert.pem
        openssl req "${ec[@]}" -subj /CN=news.elsewhere.test -keyout elsewhere.key -out elsewhere.csr
        printf '%s\n' subjectAltName=DNS:news.elsewhere.test basicConstraints=CA:FALSE \
            extendedKeyUsage=serverAuth > elsewhere.ext
        openssl x509 -req -in elsewhere.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
            -extfile elsewhere.ext -out elsewhere.pem
    ) > "$inn_base/openssl.log" 2>&1 || { cat "$inn_base/openssl.log" >&2; die "openssl could not make the test's certificates"; }
    chown -R news:news "$tls"
    chmod 0600 "$tls"/*.key "$tls/key.pem"
}

# Starts nnrpd as a standalone daemon on 127.0.0.1:$1 with the readers file $2 and the flags
# that follow (-S: TLS from the first byte), and waits until it listens.
start_nnrpd() { # port readers-file [flags]
    local hex listening=
    nnrpd_pid_files+=("$root/run/nnrpd-$1.pid")
    logged nnrpd -D -f -n -b 127.0.0.1 -p "$1" -c "$root/etc/$2" "${@:3}" >> "$root/log/nnrpd.out" 2>&1 &
    hex=$(printf '%04X' "$1")
    for _ in $(seq "$ready_polls"); do
        if [[ -s $root/run/nnrpd-$1.pid ]] && awk -v p="0100007F:$hex" '$4 == "0A" && $2 == p { found = 1 } END { exit !found }' /proc/net/tcp; then
            listening=1
            break
        fi
        sleep 0.25
    done
    [[ -n $listening ]] || { show_logs; die "nnrpd did not come up on port $1"; }
}

# A small client of the test's own: sends the commands given, one a line, to the reader on
# 127.0.0.1:$1, with QUIT after them, and prints what the server says, CR removed. Every read
# waits two minutes at most.
talk() { # port command...
    local fd line c
    exec {fd}<>"/dev/tcp/127.0.0.1/$1" || return 1
    for c in "${@:2}" QUIT; do printf '%s\r\n' "$c" >&"$fd"; done
    while IFS= read -r -t 120 line <&"$fd"; do printf '%s\n' "${line%$'\r'}"; done
    exec {fd}>&-
}

# What nnrpd serves must be what the instance holds, before artsift is pointed at it: the
# greeting, the capabilities it advertises, GROUP's range and the Message-ID of every article,
# plainly and (with openssl s_client checking the certificate against the test's CA) in TLS,
# and the refusal of a reader without a password.
check_readers() {
    local low high count out want n
    high=$(awk '$1 == "news.answers" { print $2 + 0 }' "$root/db/active")
    low=$(printf '%s\n' "${!posting_at[@]}" | sort -n | head -n 1)
    count=${#posting_at[@]}
    out=$(talk "$nntp_port" CAPABILITIES 'GROUP news.answers' "HDR Message-ID $low-$high")
    grep -q '^20[01] ' <<< "$out" || die "nnrpd on port $nntp_port greets with: $(head -n 1 <<< "$out")"
    grep -q '^STARTTLS$' <<< "$out" || die "nnrpd on port $nntp_port does not advertise STARTTLS: $out"
    grep -q "^211 $count $low $high news.answers$" <<< "$out" ||
        die "nnrpd says of news.answers: $(grep '^211\|^4' <<< "$out"), the instance holds $count articles from $low to $high"
    want=$(for n in $(printf '%s\n' "${!posting_at[@]}" | sort -n); do
        printf '%s %s\n' "$n" "$(sed -n 's/^Message-ID: //p' "$here/postings/${posting_at[$n]}")"; done)
    [[ $(sed -n '/^225 /,/^\.$/p' <<< "$out" | sed '1d;$d') == "$want" ]] ||
        die "nnrpd's HDR Message-ID is not what was filed: $out"
    out=$(talk "$auth_port" 'GROUP news.answers')
    grep -q '^480 ' <<< "$out" || die "nnrpd with readers-auth.conf lets a reader in without a password: $out"
    out=$(talk "$auth_port" "AUTHINFO USER $reader_user" "AUTHINFO PASS $reader_password" 'GROUP news.answers')
    grep -q '^281 ' <<< "$out" && grep -q "^211 $count $low $high " <<< "$out" ||
        die "ckpasswd does not let $reader_user in: $out"
    out=$( (printf 'GROUP news.answers\r\nQUIT\r\n') | timeout 120 openssl s_client -quiet -verify_return_error \
        -CAfile "$tls/ca.pem" -verify_ip 127.0.0.1 -connect "127.0.0.1:$tls_port" 2>&1) || true
    grep -q '^480 ' <<< "$out" || die "nnrpd -S on port $tls_port does not answer in TLS: $out"
    out=$( (printf 'GROUP news.answers\r\nQUIT\r\n') | timeout 120 openssl s_client -quiet -verify_return_error \
        -CAfile "$tls/ca.pem" -verify_ip 127.0.0.1 -starttls nntp -connect "127.0.0.1:$auth_port" 2>&1) || true
    grep -q '^480 ' <<< "$out" || die "nnrpd on port $auth_port does not take STARTTLS: $out"
}

# The runs of artsift over NNTP. Each kind of run ("variant") has a configuration of its own,
# made from the rows of artsift.cfg.in as the shell-script runs are (zip as the packer, 32-bit
# numbers), with the switches given and /dir naming a folder of fetched articles, and keeps its
# own saved number, archives and copies' folder across the rounds.
declare -A v_saved v_switches v_source v_netns v_script
variant() { # name source(spool|nntp) switches...
    local name=$1 vdir
    if [[ $2 == spool ]]; then vdir=$short_root/articles/news/answers/; else vdir=$short_root/n-$name/; fi
    ((${#vdir} <= 53)) || die "directory $vdir is longer than artsift takes"
    mkdir -p "$root/z-$name" "$root/t-$name"
    [[ $2 == spool ]] || mkdir -p "$root/n-$name"
    chown news:news "$root/z-$name" "$root/t-$name"
    sed -e "s|^/dir='.*'|/dir='$vdir'|" -e "s|@SHORT@/artsift/lastfind|@SHORT@/artsift/$name.last|" \
        -e "s|@SHORT@/artsift/faqbatch.bat|@SHORT@/artsift/$name.sh|" -e "s|@SHORT@|$short_root|g" \
        -e "s|'c:/archive/|'$short_root/z-$name/|" -e "s|^/temp='c:/faq/'|/temp='$short_root/t-$name/'|" \
        "$here/artsift.cfg.in" > "$state/$name.cfg"
    printf '%s\n' "/script=sh /numbers=32 /packer='zip -q -j -m'" >> "$state/$name.cfg"
    if (($# > 2)); then printf '%s\n' "${*:3}" >> "$state/$name.cfg"; fi
    v_saved[$name]=0
    v_source[$name]=$2
    v_netns[$name]=
    v_script[$name]=sh
}

# A variant with the configuration of the DOS batch-file runs (artsift.cfg.in as it is: 16-bit
# numbers, DOS paths), reading over NNTP with the switches given.
variant_bat() { # name switches...
    local name=$1 vdir=$short_root/n-$1/
    ((${#vdir} <= 53)) || die "directory $vdir is longer than artsift takes"
    mkdir -p "$root/n-$name"
    sed -e "s|^/dir='.*'|/dir='$vdir'|" -e "s|@SHORT@/artsift/lastfind|@SHORT@/artsift/$name.last|" \
        -e "s|@SHORT@/artsift/faqbatch.bat|@SHORT@/artsift/$name.bat|" -e "s|@SHORT@|$short_root|g" \
        "$here/artsift.cfg.in" > "$state/$name.cfg"
    printf '%s\n' "${*:2}" >> "$state/$name.cfg"
    v_saved[$name]=0
    v_source[$name]=nntp
    v_netns[$name]=
    v_script[$name]=bat
}

# Runs artsift in variant $1 as run_artsift does, and then checks the folder of fetched
# articles: plain numbers only, each the posting as posted, and the folder's mark.
nntp_run() { # variant label
    local name=$1 f
    cfg=$state/$name.cfg last_file=$state/$name.last batch_file=$state/$name.sh numbers=32 script=sh
    if [[ ${v_script[$name]} == bat ]]; then batch_file=$state/$name.bat numbers=16 script=bat; fi
    source=${v_source[$name]}
    if [[ $source == spool ]]; then dir=$short_root/articles/news/answers/; else dir=$short_root/n-$name/; fi
    dos_answers=${dir//\//\\}
    sh_archives=$short_root/z-$name sh_temp=$short_root/t-$name/ sh_temp_dir=$root/t-$name
    sh_packer='zip -q -j -m'
    expect_note=
    saved=${v_saved[$name]}
    run_prefix=()
    if [[ -n ${v_netns[$name]} ]]; then run_prefix=(nsenter -t "$netns" -n); fi
    run_artsift "$2-$name"
    run_prefix=()
    v_saved[$name]=$saved
    if [[ $source == nntp ]]; then
        for f in "$root/n-$name"/* "$root/n-$name"/.[!.]*; do
            [[ -e $f ]] || continue
            [[ ${f##*/} == artsift.own && -f $f ]] && continue
            if [[ ! ${f##*/} =~ ^[1-9][0-9]*$ || ! -f $f ]]; then
                failures=$((failures + 1))
                say "MISMATCH in $mode_label $2-$name: $f is not a numbered article" >&2
            else
                check_same "$mode_label $2-$name: fetched article ${f##*/}" "$root/posted/${f##*/}" "$f"
            fi
        done
    fi
    source=spool
}

# The same postings, read from the tradspool and over NNTP, must give the same status, report,
# batch file and saved number. The folders differ (the spool, and the folder the articles are
# fetched into), and so do the archives' and copies' folders of the two variants: the NNTP
# run's files are compared with those folders' names mapped to the spool run's. The report
# follows the order of the listing, which is the directory's own order on the spool and the
# numbers' order over NNTP, so the two reports are compared with their lines sorted.
sed_quoted() { printf '%s' "$1" | sed -e 's/[][\\|.*^$]/\\&/g'; }
compare_runs() { # label spool-run spool-last-file spool-batch-file nntp-variant
    local from to a=$root/artsift/$2 b=$root/artsift/$1-$5 out=$root/artsift/$1-$5-vs-$2 batch=${4##*/}
    local nntp_batch=$5.${batch##*.}
    local -a map=() pair
    for pair in "n-$5/|articles/news/answers/" "z-$5/|z-spool-sh/" "t-$5/|t-spool-sh/"; do
        from=$short_root/${pair%%|*} to=$short_root/${pair#*|}
        map+=(-e "s|$(sed_quoted "$from")|$(sed_quoted "$to")|g"
              -e "s|$(sed_quoted "${from//\//\\}")|$(sed_quoted "${to//\//\\}")|g")
    done
    mkdir -p "$out"
    sort "$a/out" > "$out/spool.out"
    sed "${map[@]}" "$b/out" | sort > "$out/nntp.out"
    check_same "$mode_label $1: the NNTP run's report against the spool run's (sorted)" "$out/spool.out" "$out/nntp.out"
    check_same "$mode_label $1: the NNTP run's status against the spool run's" "$a/status" "$b/status"
    check_same "$mode_label $1: the NNTP run's saved number against the spool run's" "$3" "$state/$5.last"
    if [[ -f $a/$batch || -f $b/$nntp_batch ]]; then
        sed "${map[@]}" "$b/$nntp_batch" > "$out/$nntp_batch" 2>/dev/null || : > "$out/$nntp_batch"
        check_same "$mode_label $1: the NNTP run's batch file against the spool run's" "$a/$batch" "$out/$nntp_batch"
    fi
}

# A run that the server or artsift must refuse: status 1, the banner and one message line
# that matches the pattern given, the saved number as it was, no batch file.
nntp_refused() { # variant label message-start
    local name=$1 run=$root/artsift/$2-$1 status=0 before=
    mkdir -p "$run"
    [[ -f $state/$name.last ]] && before=$(cat "$state/$name.last")
    (cd "$run" && env -u SWITCHAR TZ=UTC "$artsift" "$state/$name.cfg" > "$run/out" 2> "$run/err") || status=$?
    if [[ $status != 1 || -s $run/out || $(wc -l < "$run/err") != 2 || $(sed -n 2p "$run/err") != $3 ]]; then
        failures=$((failures + 1))
        say "MISMATCH in $mode_label $2-$name: status $status (not 1), or standard error is not the banner and '$3':" >&2
        cat -A "$run/err" "$run/out" >&2
    fi
    if [[ $(cat "$state/$name.last" 2>/dev/null) != "$before" ]]; then
        failures=$((failures + 1))
        say "MISMATCH in $mode_label $2-$name: the saved number changed" >&2
    fi
    if [[ -e $state/$name.sh ]]; then
        failures=$((failures + 1))
        say "MISMATCH in $mode_label $2-$name: a batch file is left" >&2
    fi
}

# The readers of an instance: nnrpd on three ports of its own beside innd. On $nntp_port anyone
# on this machine may read; on $auth_port (plain, or STARTTLS) and $tls_port (TLS from the
# first byte, as on 563) only the user of newsusers, checked by ckpasswd.
start_readers() {
    nntp_port=$(free_port)
    start_nnrpd "$nntp_port" readers.conf
    auth_port=$(free_port)
    start_nnrpd "$auth_port" readers-auth.conf
    tls_port=$(free_port)
    start_nnrpd "$tls_port" readers-auth.conf -S
    # The user name and password for /auth, readable by its owner only; a copy others may read,
    # and one with a wrong password.
    printf '%s\n%s\n' "$reader_user" "$reader_password" > "$state/auth"
    printf '%s\n%s\n' "$reader_user" "not the password" > "$state/auth-wrong"
    cp "$state/auth" "$state/auth-open"
    # The same login as a news server's password file keeps it, among comments and a line for
    # another host; and a password file with a line for another host only.
    printf '# news servers\n\nnews.example.org:someone:else\n127.0.0.1:%s:%s\n' "$reader_user" "$reader_password" \
        > "$state/passwd.nntp"
    printf 'news.example.org:%s:%s\n' "$reader_user" "$reader_password" > "$state/passwd-other"
    chmod 0600 "$state/auth" "$state/auth-wrong" "$state/passwd.nntp" "$state/passwd-other"
    chmod 0644 "$state/auth-open"
    say "$mode_label nnrpd on 127.0.0.1:$nntp_port (open), :$auth_port (ckpasswd, STARTTLS), :$tls_port (ckpasswd, TLS)"
}

# The NNTP variants of an instance, and the runs of each round. $1 names the variants that
# read the group in TLS with a password (none, or "tls" for STARTTLS and TLS from the first
# byte); with "refusals", the runs that must be refused are made in the first round.
nntp_variants() { # [tls] [refusals]
    local g='/group=news.answers' ca="/cafile='$short/tls/ca.pem'" auth="/auth='$short_root/artsift/auth'"
    nntp_names=(nntp)
    variant nntp nntp "/server='127.0.0.1:$nntp_port' $g"
    if [[ " $* " == *' tls '* && -n $with_tls ]]; then
        variant starttls nntp "/server='127.0.0.1:$auth_port' $g /tls=starttls $ca $auth"
        variant tls nntp "/server='127.0.0.1:$tls_port' $g /tls=implicit $ca $auth"
        nntp_names+=(starttls tls)
    fi
    refusals=
    if [[ " $* " == *' refusals '* ]]; then
        refusals=1
        variant no-auth nntp "/server='127.0.0.1:$auth_port' $g"
        # A password goes in the clear only with /plainauth=yes: without it the run is refused.
        variant bad-password nntp "/server='127.0.0.1:$auth_port' $g /auth='$short_root/artsift/auth-wrong' /plainauth=yes"
        variant open-auth nntp "/server='127.0.0.1:$auth_port' $g /auth='$short_root/artsift/auth-open' /plainauth=yes"
        variant plain-auth nntp "/server='127.0.0.1:$auth_port' $g $auth /plainauth=yes"
        nntp_names+=(plain-auth)
        variant clear-auth nntp "/server='127.0.0.1:$auth_port' $g $auth"
        variant passwd-nntp nntp "/server='127.0.0.1:$auth_port' $g /auth='$short_root/artsift/passwd.nntp' /plainauth=yes"
        nntp_names+=(passwd-nntp)
        variant passwd-other nntp "/server='127.0.0.1:$auth_port' $g /auth='$short_root/artsift/passwd-other' /plainauth=yes"
        variant wrong-ca nntp "/server='127.0.0.1:$tls_port' $g /tls=implicit /cafile='$short/tls/other.pem' $auth"
        variant wrong-ca-starttls nntp "/server='127.0.0.1:$auth_port' $g /tls=starttls /cafile='$short/tls/other.pem' $auth"
        # An nnrpd whose certificate, signed by the test's CA, names another host.
        host_port=$(free_port)
        sed -e "s|^tlscertfile:.*|tlscertfile: $tls/elsewhere.pem|" -e "s|^tlskeyfile:.*|tlskeyfile: $tls/elsewhere.key|" \
            "$root/etc/inn.conf" > "$root/etc/inn-elsewhere.conf"
        innconf=$root/etc/inn-elsewhere.conf start_nnrpd "$host_port" readers-auth.conf -S
        variant wrong-host nntp "/server='127.0.0.1:$host_port' $g /tls=implicit $ca $auth"
        variant no-group nntp "/server='127.0.0.1:$nntp_port' /group=news.answers.none"
        # The fetched copies into INN's own spool, as the Debian conffile's /dir with /server added.
        variant into-spool nntp "/server='127.0.0.1:$nntp_port' $g /dir='$short_root/articles/news/answers/'"
        start_default_ports $with_tls
    fi
}

# The default ports, 119 and (with /tls=implicit) 563: nnrpd listens on them in a network
# namespace of the test's own, which a process sleeping in it keeps, so that nothing else on
# this machine stands in the way or sees them; the runs of these variants are made in it.
start_default_ports() { # [tls]
    local p file flags ready hex pid_file
    if ! unshare -n true 2>/dev/null; then
        say "$mode_label no network namespace can be made here: the default ports are left out"
        return
    fi
    unshare -n sleep 3600 &
    netns=$!
    for _ in $(seq "$ready_polls"); do
        [[ $(readlink "/proc/$netns/ns/net") != "$(readlink /proc/self/ns/net)" ]] && break
        sleep 0.25
    done
    nsenter -t "$netns" -n ip link set lo up || die "cannot bring up the loopback device of the test's network namespace"
    for p in 119 ${1:+563}; do
        file=readers.conf flags=() pid_file=$root/run/nnrpd.pid
        if [[ $p == 563 ]]; then file=readers-auth.conf flags=(-S) pid_file=$root/run/nnrpd-563.pid; fi
        nnrpd_pid_files+=("$pid_file")
        nsenter -t "$netns" -n env INNCONF="$root/etc/inn.conf" LD_LIBRARY_PATH="$newslib" \
            "$bindir/nnrpd" -D -f -n -b 127.0.0.1 -p "$p" -c "$root/etc/$file" "${flags[@]}" >> "$root/log/nnrpd.out" 2>&1 &
        hex=$(printf '%04X' "$p") ready=
        for _ in $(seq "$ready_polls"); do
            if [[ -s $pid_file ]] && awk -v p="0100007F:$hex" '$4 == "0A" && $2 == p { f = 1 } END { exit !f }' "/proc/$netns/net/tcp"; then
                ready=1
                break
            fi
            sleep 0.25
        done
        [[ -n $ready ]] || { cat "$root/log/nnrpd.out" >&2; die "nnrpd did not come up on port $p in the test's network namespace"; }
    done
    variant port119 nntp "/server=127.0.0.1 /group=news.answers"
    v_netns[port119]=1
    nntp_names+=(port119)
    if [[ -n ${1:-} ]]; then
        variant port563 nntp "/server=127.0.0.1 /group=news.answers /tls=implicit /cafile='$short/tls/ca.pem' /auth='$short_root/artsift/auth'"
        v_netns[port563]=1
        nntp_names+=(port563)
    fi
    say "$mode_label nnrpd on 127.0.0.1:119${1:+ and :563 (TLS)} in a network namespace of its own"
}

nntp_round() { # label
    # The message names the server as /server gives it, with or without its port.
    local name server='artsift: news server "127.0.0.1*": '
    for name in "${nntp_names[@]}"; do nntp_run "$name" "$1"; done
    if [[ -n ${with_spool:-} ]]; then
        nntp_run nntp-bat "$1"
        nntp_run spool-sh "$1"
        compare_runs "$1" "$1-spool-sh" "$state/spool-sh.last" spool-sh.sh nntp
        compare_runs "$1" "$1" "$state/lastfind" faqbatch.bat nntp-bat
    fi
    if [[ -n $refusals && $1 == first ]]; then
        nntp_refused no-auth "$1" "$server"'*480*: the server wants a login: give /auth *'
        nntp_refused passwd-other "$1" "artsift: auth file *passwd-other\" has no line for the host \"127.0.0.1\" of /server"
        nntp_refused bad-password "$1" "$server"'AUTHINFO PASS*: 481 *'
        nntp_refused open-auth "$1" "artsift: *$short_root/artsift/auth-open*"
        nntp_refused clear-auth "$1" "artsift: *: /auth *without /tls would send the password in the clear; *"
        if [[ -n $with_tls ]]; then
            nntp_refused wrong-ca "$1" "$server"'*certificate is not trusted: its CA is not in /cafile *'
            nntp_refused wrong-ca-starttls "$1" "$server"'STARTTLS*certificate is not trusted: its CA is not in /cafile *'
            nntp_refused wrong-host "$1" "$server"'*certificate*127.0.0.1*'
        fi
        nntp_refused no-group "$1" "$server"'GROUP news.answers.none: 411 *'
        nntp_refused into-spool "$1" "artsift: *: /dir *holds articles that are not marked as fetched by artsift: *"
    fi
}

# The README's nightly run on a remote server: its configuration and cron line from the
# section "On a remote server", with news.example.org replaced by the reader on $auth_port
# (STARTTLS, ckpasswd) and /cafile added, since the test's CA is not in the system's store,
# and the host's folders moved into the instance. Run twice as cron runs a line: the first
# night archives the newest posting of each wanted archive, as posted; the second finds nothing.
readme_remote_night() {
    local readme=$repo/README.md night=$root/rnight line cmd n a night_no zip
    local -a moves=(-e "s|/var/lib/artsift|$short_root/rnight/lib|g" -e "s|/etc/news|$short_root/rnight/etc|g")
    mkdir -p "$night/lib/tmp" "$night/lib/articles" "$night/lib/archives" "$night/etc" "$night/bin"
    cp "$artsift" "$night/bin/artsift"
    awk '/^`\/etc\/news\/artsift-remote.cfg`:$/ { f = 1; next }
         f && /^```$/ { if (inside) exit; inside = 1; next }
         f && inside' "$readme" | sed "${moves[@]}" \
        -e "s|/server='news.example.org'|/server='127.0.0.1:$auth_port' /cafile='$short/tls/ca.pem'|" > "$night/etc/artsift-remote.cfg"
    grep -q "/server='127.0.0.1:$auth_port'" "$night/etc/artsift-remote.cfg" ||
        die "no configuration with /server='news.example.org' after \`/etc/news/artsift-remote.cfg\`: in README.md"
    line=$(grep -m1 '^30 4 \* \* \*  news  .*remote.cfg' "$readme") || die "no cron line with remote.cfg in README.md"
    cmd=$(sed "${moves[@]}" <<< "${line#30 4 \* \* \*  news  }")
    printf '%s\n%s\n' "$reader_user" "$reader_password" > "$night/etc/artsift.auth"
    chmod 0600 "$night/etc/artsift.auth"
    chown -R news:news "$night"

    local -A copy_of=() newest=()
    while read -r a n; do copy_of[${a,,}]=$n; done < <(
        sed -n "s|^/archive='\([^']*\)' /name=\([^ ]*\).*|\1 \2|p" "$night/etc/artsift-remote.cfg")
    zip=$(sed -n "s|^/file='\([^']*\)'.*|\1|p" "$night/etc/artsift-remote.cfg")
    : > "$night/expect.matches"
    for n in $(printf '%s\n' "${!posting_at[@]}" | sort -n); do
        a=${archive_at[$n]-}
        [[ -n $a && -n ${copy_of[${a,,}]-} ]] || continue
        printf '%s%s (%s)\n' "${short_root//\//\\}\\rnight\\lib\\articles\\" "$n" "$a" >> "$night/expect.matches"
        if ((n > ${newest[${a,,}]:-0})); then newest[${a,,}]=$n; fi
    done
    for night_no in 1 2; do
        local status=0
        (cd / && as_news env -i PATH="$short_root/rnight/bin:/usr/bin:/bin" HOME=/ SHELL=/bin/sh LOGNAME=news \
            sh -c "$cmd" > "$night/mail.$night_no" 2>&1) || status=$?
        if [[ $status != $((night_no - 1)) ]]; then
            failures=$((failures + 1))
            say "MISMATCH in the README's remote night $night_no: the cron line ended with status $status" >&2
        fi
        if [[ -s $night/mail.$night_no ]]; then
            failures=$((failures + 1))
            say "MISMATCH in the README's remote night $night_no: cron would mail:" >&2
            cat "$night/mail.$night_no" >&2
        fi
    done
    check_same "the README's remote nights: matches.log" "$night/expect.matches" "$night/lib/matches.log"
    printf '%u\r\n' "$(printf '%s\n' "${!posting_at[@]}" | sort -n | tail -n 1)" > "$night/expect.last"
    check_same "the README's remote nights: saved number" "$night/expect.last" "$night/lib/lastfind-remote"
    for a in "${!newest[@]}"; do
        unzip -p "$night/lib/archives/${zip##*/}" "${copy_of[$a]}" > "$night/member" 2>/dev/null || true
        check_same "the README's remote nights: ${copy_of[$a]} (unzip -p)" "$root/posted/${newest[$a]}" "$night/member"
    done
    [[ -z $(ls -A "$night/lib/tmp") ]] || { failures=$((failures + 1)); say "MISMATCH: copies left in the remote night's tmp/" >&2; }
    say "the README's remote cron line, two nights: $(wc -l < "$night/lib/matches.log") matches," \
        "$(unzip -Z1 "$night/lib/archives/${zip##*/}" 2>/dev/null | tr '\n' ' ')in ${zip##*/}"
}

test_instance() { # wireformat
    local mode=$1
    mode_label="wireformat $mode:"
    setup_instance "$([[ $mode == true ]] && echo wire || echo plain)" "$mode"
    answers=$root/articles/news/answers
    state=$root/artsift
    local dir=$short_root/articles/news/answers/
    ((${#dir} <= 53)) || die "spool name $dir is longer than artsift takes"
    # The runs of artsift.cfg: DOS batch files, 16-bit numbers.
    dos_run() { # label
        dir=$short_root/articles/news/answers/
        dos_answers=${dir//\//\\}
        cfg=$state/artsift.cfg last_file=$state/lastfind batch_file=$state/faqbatch.bat numbers=16 script=bat
        saved=$dos_saved
        run_artsift "$1"
        dos_saved=$saved
    }
    sed -e "s|@SHORT@|$short_root|g" "$here/artsift.cfg.in" > "$state/artsift.cfg"

    dos_saved=0
    archive_at=()
    posting_at=()
    member_at=()
    start_innd
    say "$mode_label innd $innd_pid on 127.0.0.1:$port, spool $answers"
    start_readers
    variant spool-sh spool
    variant_bat nntp-bat "/server='127.0.0.1:$nntp_port' /group=news.answers"
    with_spool=1
    if [[ $mode == true ]]; then nntp_variants tls refusals; else nntp_variants; fi

    for posting in "${round1[@]}"; do inject "$posting"; done
    check_active
    check_line_ends "$mode"
    check_readers
    say "$mode_label first postings filed as $(numbers)"
    dos_run first
    nntp_round first

    for posting in "${round2[@]}"; do inject "$posting"; done
    check_active
    check_line_ends "$mode"
    say "$mode_label ${#round2[@]} more filed, news.answers now $(numbers)"
    dos_run second
    nntp_round second
    dos_run third
    nntp_round third
    with_spool=
    if [[ $mode == true && -n $with_tls ]]; then readme_remote_night; fi

    stop_innd
}

# CNFS: every article in one buffer file, and no directory to list. INN stores wire format
# there whatever wireformat says (inn.conf(5): it is only used with tradspool), so the buffer
# must hold CR LF with wireformat: false as with true. Only NNTP can read it.
test_cnfs() { # wireformat
    mode_label="cnfs, wireformat $1:"
    storage=cnfs
    setup_instance "cnfs-$1" "$1"
    state=$root/artsift
    archive_at=()
    posting_at=()
    member_at=()
    start_innd
    say "$mode_label innd $innd_pid on 127.0.0.1:$port, buffer $root/cycbuffs/one"
    start_readers
    nntp_variants tls

    for posting in "${round1[@]}"; do inject "$posting"; done
    grep -q -a $'^Archive-name: unix-faq/faq/part1\r$' "$root/cycbuffs/one" ||
        die "the CNFS buffer does not hold the articles in wire format"
    [[ ! -e $root/articles/news ]] || die "INN wrote a tradspool directory although storage.conf says cnfs"
    check_readers
    say "$mode_label first postings filed as $(printf '%s\n' "${!posting_at[@]}" | sort -n | tr '\n' ' ')"
    nntp_round first
    for posting in "${round2[@]}"; do inject "$posting"; done
    nntp_round second
    nntp_round third
    stop_innd
    storage=tradspool
}

# The configuration of the shell-script runs: the rows of artsift.cfg, with archives and
# copies in folders of the instance, zip as the packer, 32-bit numbers and files of their own.
sh_configuration() {
    sh_archives=$short_root/z
    sh_temp=$short_root/t/
    sh_temp_dir=$root/t
    sh_packer='zip -q -j -m'
    mkdir -p "$root/z" "$root/t"
    chown news:news "$root/z" "$root/t"
    sed -e "s|@SHORT@|$short_root|g" -e "s|'c:/archive/|'$sh_archives/|" \
        -e "s|^/temp='c:/faq/'|/temp='$sh_temp'|" "$here/artsift.cfg.in" > "$state/artsift-sh.cfg"
    printf '%s\n' "/last='$short_root/artsift/lastfind32' /batch='$short_root/artsift/faqbatch.sh'" \
        "/script=sh /numbers=32 /packer='$sh_packer'" >> "$state/artsift-sh.cfg"
}
declare -A member_at # "archive|copy name" -> article number the archive must hold under that name

# A news.answers that has passed 65535: its postings are numbered from 65534 on. The DOS batch
# runs with 16-bit numbers take the two below 65536 only; the shell-script runs with 32-bit
# numbers take them all, dash runs the script with zip as the packer, and unzip -p gives each
# wanted posting back byte for byte.
test_high() {
    mode_label="numbers past 65535:"
    setup_instance high true 65534
    answers=$root/articles/news/answers
    state=$root/artsift
    dir=$short_root/articles/news/answers/
    ((${#dir} <= 53)) || die "spool name $dir is longer than artsift takes"
    dos_answers=${dir//\//\\}
    sed -e "s|@SHORT@|$short_root|g" "$here/artsift.cfg.in" > "$state/artsift.cfg"
    sh_configuration
    archive_at=()
    member_at=()
    saved16=0 saved32=0
    posting_at=()
    start_innd
    say "$mode_label innd $innd_pid on 127.0.0.1:$port, spool $answers"

    for posting in "${round1[@]}"; do inject "$posting"; done
    check_active
    say "$mode_label first postings filed as $(numbers)"
    [[ $(entries | sort -n | head -n 1) == 65534 ]] || die "news.answers did not start at 65534"
    sixteen() {
        cfg=$state/artsift.cfg last_file=$state/lastfind batch_file=$state/faqbatch.bat numbers=16 script=bat
        expect_note="artsift: spool directory \"$dir\" holds article numbers above 65535; use /numbers=32"
    }
    thirty_two() {
        cfg=$state/artsift-sh.cfg last_file=$state/lastfind32 batch_file=$state/faqbatch.sh numbers=32 script=sh
        expect_note=
    }
    sixteen; saved=$saved16; run_artsift first-16; saved16=$saved
    grep -q '65536\|65537' "$root/artsift/first-16/out" && die "a 16-bit run took an article past 65535"
    thirty_two; saved=$saved32; run_artsift first-32; saved32=$saved
    grep -q '65537' "$root/artsift/first-32/out" || die "the 32-bit run did not take the articles past 65535"

    for posting in "${round2[@]}"; do inject "$posting"; done
    check_active
    say "$mode_label ${#round2[@]} more filed, news.answers now $(numbers)"
    sixteen; saved=$saved16; run_artsift second-16; saved16=$saved
    thirty_two; saved=$saved32; run_artsift second-32; saved32=$saved
    thirty_two; saved=$saved32; run_artsift third-32; saved32=$saved
    say "$mode_label the archives: $(cd "$root/z" && for z in *.zip; do printf '%s: %s; ' "$z" "$(unzip -Z1 "$z" | tr '\n' ' ')"; done)"
    readme_night

    stop_innd
}

# The README's nightly run on the spool of the instance that passed 65535: its configuration and
# its cron line taken from README.md, with the host's folders (/var/lib/artsift, /srv/faq and
# INN's /var/spool/news/articles) moved into the instance, run twice as cron runs a line: by
# /bin/sh, as the user news, in a bare environment. The first night archives the newest posting
# of each wanted archive, the second finds nothing; neither says anything that cron would mail.
readme_night() {
    local readme=$repo/README.md night=$root/night line cmd n a night_no want got
    local -a moves=(-e "s|/var/lib/artsift|$short_root/night/lib|g"
                    -e "s|/var/spool/news/articles|$short_root/articles|g"
                    -e "s|/srv/faq|$short_root/night/faq|g")
    mkdir -p "$night/lib/tmp" "$night/faq" "$night/bin"
    cp "$artsift" "$night/bin/artsift"
    awk '/^`\/var\/lib\/artsift\/artsift.cfg`:$/ { f = 1; next }
         f && /^```$/ { if (inside) exit; inside = 1; next }
         f && inside' "$readme" | sed "${moves[@]}" > "$night/lib/artsift.cfg"
    grep -q '^/script=sh\|/script=sh' "$night/lib/artsift.cfg" || die "no configuration with /script=sh in README.md"
    line=$(grep -m1 '^30 4 \* \* \*  news  ' "$readme") || die "no cron line in README.md"
    cmd=$(sed "${moves[@]}" <<< "${line#30 4 \* \* \*  news  }")
    chown -R news:news "$night"

    # What the configuration wants: archive name -> copy name, all in one archive file.
    local -A copy_of=() newest=()
    while read -r a n; do copy_of[${a,,}]=$n; done < <(
        sed -n "s|^/archive='\([^']*\)' /name=\([^ ]*\).*|\1 \2|p" "$night/lib/artsift.cfg")
    local zip
    zip=$(sed -n "s|^/file='\([^']*\)'.*|\1|p" "$night/lib/artsift.cfg")
    : > "$night/expect.matches"
    for n in $(entries); do
        a=${archive_at[$n]-}
        [[ -n $a && -n ${copy_of[${a,,}]-} ]] || continue
        printf '%s%s (%s)\n' "$dos_answers" "$n" "$a" >> "$night/expect.matches"
        if ((n > ${newest[${a,,}]:-0})); then newest[${a,,}]=$n; fi
    done

    # The first night has work, so the line ends with the script's status 0; the second finds
    # nothing, and ends with artsift's 1.
    for night_no in 1 2; do
        local status=0
        (cd / && as_news env -i PATH="$short_root/night/bin:/usr/bin:/bin" HOME=/ SHELL=/bin/sh LOGNAME=news \
            sh -c "$cmd" > "$night/mail.$night_no" 2>&1) || status=$?
        if [[ $status != $((night_no - 1)) ]]; then
            failures=$((failures + 1))
            say "MISMATCH in the README's night $night_no: the cron line ended with status $status" >&2
        fi
        if [[ -s $night/mail.$night_no ]]; then
            failures=$((failures + 1))
            say "MISMATCH in the README's night $night_no: cron would mail:" >&2
            cat "$night/mail.$night_no" >&2
        fi
    done
    sort "$night/expect.matches" > "$night/expect.sorted"
    sort "$night/lib/matches.log" > "$night/got.sorted"
    check_same "the README's nights: matches.log" "$night/expect.sorted" "$night/got.sorted"
    if [[ $(grep -c '^artsift 1.0 Apr  5 1993 ' "$night/lib/artsift.log") != 2 || $(wc -l < "$night/lib/artsift.log") != 2 ]]; then
        failures=$((failures + 1))
        say "MISMATCH in the README's nights: artsift.log must hold the two banners only:" >&2
        cat -A "$night/lib/artsift.log" >&2
    fi
    printf '%u\r\n' "$(entries | sort -n | tail -n 1)" > "$night/expect.last"
    check_same "the README's nights: saved number" "$night/expect.last" "$night/lib/lastfind"
    [[ ! -e $night/lib/faqbatch.sh ]] || { failures=$((failures + 1)); say "MISMATCH: night 2 left a script" >&2; }
    want=$(for a in "${!newest[@]}"; do echo "${copy_of[$a]}"; done | sort | tr '\n' ' ')
    got=$(unzip -Z1 "$root/night/faq/${zip##*/}" 2>/dev/null | sort | tr '\n' ' ') || got="(no archive)"
    if [[ $got != "$want" ]]; then
        failures=$((failures + 1))
        say "MISMATCH in the README's nights: ${zip##*/} holds $got, not $want" >&2
    fi
    for a in "${!newest[@]}"; do
        unzip -p "$root/night/faq/${zip##*/}" "${copy_of[$a]}" > "$night/member" 2>/dev/null || true
        check_same "the README's nights: ${copy_of[$a]} (unzip -p)" "$answers/${newest[$a]}" "$night/member"
    done
    [[ -z $(ls -A "$night/lib/tmp") ]] || { failures=$((failures + 1)); say "MISMATCH: copies left in tmp/" >&2; }
    say "the README's cron line, two nights: $(wc -l < "$night/lib/matches.log") matches," \
        "$(unzip -Z1 "$root/night/faq/${zip##*/}" 2>/dev/null | tr '\n' ' ')in ${zip##*/}"
}

tls=$inn_base/tls
make_certificates
# A program built without TLS says so when given /tls; its runs in TLS are then left out, and
# the last line says so.
with_tls=1
mkdir -p "$inn_base/probe"
printf '%s\n' "/dir='$inn_base/probe/' /last='$inn_base/probe/last' /batch='$inn_base/probe/b.sh' /script=sh" \
    "/archive='x' /file='$inn_base/probe/x.zip' /name=x" > "$inn_base/probe/probe.cfg"
probe=$("$artsift" "$inn_base/probe/probe.cfg" "/server='127.0.0.1:1'" /group=x /tls=implicit /timeout=5 2>&1) || true
if [[ $probe == *'no TLS on this host'* ]]; then
    with_tls=
    say "this artsift has no TLS: its runs in TLS are left out"
fi
for t in ${INN_TESTS:-wire plain cnfs cnfs-wire high}; do
    case $t in
        wire) test_instance true ;;
        plain) test_instance false ;;
        cnfs) test_cnfs false ;;
        cnfs-wire) test_cnfs true ;;
        high) test_high ;;
        *) die "INN_TESTS: no test $t" ;;
    esac
done

for pid in "${innd_pids[@]}"; do
    if alive "$pid"; then die "innd $pid of this test still runs"; fi
done
((failures == 0)) || die "$failures check(s) failed"
