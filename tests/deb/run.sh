#!/usr/bin/env bash
# The Debian package: builds it from debian/ with dpkg-buildpackage in a copy of the source tree,
# checks the .deb and the .changes with lintian, installs it, and runs what a news admin relies
# on: the conffile, the state directory owned by news, the units (checked by systemd-analyze,
# as no systemd runs here), a nightly run that stays quiet until configured, one configured row
# run as the service would run it, under its sandbox, with its archive checked byte for byte and
# what it writes to the journal, to syslog and to cron's mail on good and failing nights, at
# their priorities; a second configuration, from the conffile's NNTP block, that reads a
# scripted news server beside the spool in the same nightly run, each failing while the other
# archives; then removal, purge, and an upgrade from an earlier build that keeps an edited
# conffile.
#
#   tests/deb/run.sh
#
# Installing needs root: as another user the package is built and checked, and the install
# part says it is skipped. So is it when a package named artsift is installed already, which
# this test will not replace or remove. Exits 0 when every check passed, 77 when the checks that
# ran passed and the install was skipped, 1 otherwise.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(cd "$here/../.." && pwd)
export LC_ALL=C

say() { printf 'deb test: %s\n' "$*"; }
die() { printf 'deb test: %s\n' "$*" >&2; exit 1; }
# Ends the test with status 77, what was checked so far having passed, and the reason the rest
# is skipped, also in the file ARTSIFT_SKIP_NOTE names (for scripts/run-tests.sh).
skip_rest() {
    say "$1"
    [[ -z ${ARTSIFT_SKIP_NOTE:-} ]] || printf '%s\n' "in part: $1" >"$ARTSIFT_SKIP_NOTE"
    exit 77
}

is_root=0
[[ $(id -u) == 0 ]] && is_root=1
if ((is_root)); then
    say "its install needs root: running as root, so the package is built, checked, installed, run and removed"
else
    say "its install needs root: as $(id -un) the package is built and checked with lintian, and the install is skipped"
fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

bash "$repo/scripts/setup.sh" dpkg-dev debhelper lintian systemd zip unzip strace python3

work=$(mktemp -d)
spool_root=
nntp_pid=
ours=0  # 1 once this test may install and purge the package and remove /var/lib/artsift and /etc/news/artsift*
etc_news_made=0  # 1 when /etc/news was not there before the package was installed
cleanup() {
    local status=$?
    [[ -z $nntp_pid ]] || kill "$nntp_pid" 2>/dev/null || true
    if ((ours)); then rm -f /etc/news/artsift-* /etc/news/artsift.auth; fi
    if ((ours)) && dpkg-query -W artsift >/dev/null 2>&1; then dpkg -P artsift >/dev/null || status=1; fi
    if ((ours)); then
        rm -rf /var/lib/artsift /etc/news/artsift*
        if ((etc_news_made)); then rmdir /etc/news 2>/dev/null || true; fi
    fi
    [[ -z $spool_root ]] || rm -rf "$spool_root"
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT
chmod 755 "$work"

# Builds the package from a copy of the tracked and new files (outside git, of the tree without
# its build folders), so that the build's own files stay out of the tree; the version is that of
# debian/changelog, or `$2`.
build() { # folder [version]
    mkdir -p "$1/artsift"
    if git -C "$repo" rev-parse --git-dir >/dev/null 2>&1; then
        (cd "$repo" && git ls-files -co --exclude-standard -z | tar --null -cf - -T -) | tar -xf - -C "$1/artsift"
    else
        tar -C "$repo" --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$1/artsift"
    fi
    if [[ -n ${2:-} ]]; then
        sed -i "1s/([^)]*)/($2)/" "$1/artsift/debian/changelog"
    fi
    (cd "$1/artsift" && DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -us -uc -b >"$1/build.log" 2>&1) ||
        { tail -n 40 "$1/build.log" >&2; die "dpkg-buildpackage failed in $1"; }
}

build "$work/new"
version=$(cd "$work/new/artsift" && dpkg-parsechangelog -S Version)
arch=$(dpkg --print-architecture)
deb=$work/new/artsift_${version}_${arch}.deb
changes=$work/new/artsift_${version}_${arch}.changes
[[ -f $deb && -f $changes ]] || die "dpkg-buildpackage gave no $deb and $changes"

contents=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for f in ./usr/bin/artsift ./usr/share/man/man1/artsift.1.gz ./usr/share/doc/artsift/copyright \
         ./usr/share/doc/artsift/changelog.gz ./usr/share/doc/artsift/README.Debian.gz \
         ./usr/share/doc/artsift/examples/artsift.cfg ./usr/share/doc/artsift/examples/linux.cfg \
         ./usr/share/doc/artsift/examples/spool/1201 ./usr/share/doc/artsift/examples/state/lastfind \
         ./etc/news/artsift.cfg ./etc/cron.d/artsift ./usr/libexec/artsift/nightly \
         ./lib/systemd/system/artsift.service ./lib/systemd/system/artsift.timer; do
    grep -qxF "$f" <<< "$contents" || die "$f is not in the package"
done
# Lintian's root warning goes to standard error; its findings to standard output. Information
# tags are shown too, to see that the hardening ones are gone.
findings=$(lintian --pedantic --display-info "$deb" "$changes" 2>/dev/null) || die "lintian failed: $findings"
if grep -E '^[EWP]: |hardening-no-' <<< "$findings"; then
    die "lintian finds errors, warnings, pedantic or hardening tags in $deb or $changes"
fi
say "$(basename "$deb") built with dpkg-buildpackage; lintian --pedantic finds no error, warning, pedantic or hardening tag"

if ((!is_root)); then
    skip_rest "installing the package needs root: dpkg -i and the checks of the installed package skipped"
fi
if dpkg-query -W artsift >/dev/null 2>&1 || [[ -e /var/lib/artsift ]] || compgen -G '/etc/news/artsift*' >/dev/null; then
    skip_rest "a package artsift is installed already, or /var/lib/artsift or an /etc/news/artsift* exists: dpkg -i skipped, all left as they are"
fi
etc_news_made=0
[[ -d /etc/news ]] || etc_news_made=1
ours=1

# Runs the service's command as the unit would, as far as that can be done without systemd: as
# its user, with the environment systemd gives a service of a user, in /, with no capability left
# to gain or keep, with its file mode mask, in a namespace of its own for the host name and one
# for mounts in which every file system is read-only but ReadWritePaths=, /home, /root and
# /run/user are empty and closed, /tmp and /var/tmp are its own, /dev holds only the harmless
# devices, /proc shows only its own processes and /sys is read-only. Both output streams go to
# $work/journal, one stream as the journal's is, named by JOURNAL_STREAM; the status to
# $work/status. The unit must ask for each of these settings as emulated here. Of those that
# cannot be emulated, the system call filter and memory that is never both writable and
# executable are checked from the calls of one run under strace (with the word trace, written to
# $work/strace), the others (address families, namespaces, realtime) by systemd-analyze.
unit=/lib/systemd/system/artsift.service
unit_key() { sed -n "s/^$1=//p" "$unit"; }
emulated=(User=news Group=news ProtectSystem=strict ReadWritePaths=/var/lib/artsift StateDirectory=artsift
          PrivateTmp=yes ProtectHome=yes PrivateDevices=yes ProtectKernelTunables=yes ProtectControlGroups=yes
          ProtectKernelLogs=yes ProtectProc=invisible ProcSubset=pid ProtectHostname=yes NoNewPrivileges=yes
          CapabilityBoundingSet= UMask=0027 StandardOutput=journal StandardError=journal SyslogLevelPrefix=yes)
as_unit='
    set -e
    umask "$1"; rw=$2; shift 2
    mount -n --make-rprivate /
    findmnt -rn -o TARGET | while read -r t; do
        printf -v t "%b" "$t"
        case $t in /dev|/dev/*|/proc|/proc/*|/sys|/sys/*) ;; *) mount -n -o remount,bind,ro "$t" ;; esac
    done
    mount -n --bind "$rw" "$rw" && mount -n -o remount,bind,rw "$rw"
    for d in /home /root /run/user; do [[ ! -d $d ]] || mount -n -t tmpfs -o mode=000 tmpfs "$d"; done
    mount -n -t tmpfs -o mode=1777 tmpfs /tmp && mount -n -t tmpfs -o mode=1777 tmpfs /var/tmp
    mkdir /tmp/dev && mount -n -t tmpfs -o mode=755 tmpfs /tmp/dev
    for n in null zero full random urandom tty; do touch "/tmp/dev/$n" && mount -n --bind "/dev/$n" "/tmp/dev/$n"; done
    mkdir /tmp/dev/pts /tmp/dev/shm && ln -s /proc/self/fd /tmp/dev/fd
    ln -s /proc/self/fd/0 /tmp/dev/stdin && ln -s /proc/self/fd/1 /tmp/dev/stdout && ln -s /proc/self/fd/2 /tmp/dev/stderr
    mount -n --move /tmp/dev /dev && rmdir /tmp/dev
    mount -n -t proc -o hidepid=invisible,subset=pid proc /proc
    findmnt -rn -o TARGET | grep -E "^/sys(/|$)" | while read -r t; do mount -n -o remount,bind,ro "$t"; done
    exec "$@"'
run_service() { # [trace]
    local setting user command trace=()
    for setting in "${emulated[@]}"; do
        grep -qxF "$setting" "$unit" || die "$unit does not say $setting, as the test emulates it"
    done
    user=$(unit_key User) command=$(unit_key ExecStart)
    if [[ ${1:-} == trace ]]; then
        install -o "$user" -m 600 /dev/null "$work/strace"
        trace=(strace -f -qq -o /proc/self/fd/3)
    fi
    : >"$work/journal"
    local status=0
    unshare -m -u bash -c "$as_unit" bash "$(unit_key UMask)" "$(unit_key ReadWritePaths)" \
        setpriv --reuid="$user" --regid="$(unit_key Group)" --init-groups --no-new-privs \
        --bounding-set=-all --inh-caps=-all \
        env -i -C / PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        USER="$user" LOGNAME="$user" HOME="$(getent passwd "$user" | cut -d: -f6)" SHELL=/usr/sbin/nologin \
        STATE_DIRECTORY=/var/lib/artsift JOURNAL_STREAM="$(stat -c %d:%i "$work/journal")" \
        "${trace[@]}" $command 3>>"$work/strace" >>"$work/journal" 2>&1 || status=$?
    echo "$status" >"$work/status"
}
# Runs the command of the cron.d entry as its user, with cron's environment and a logger that
# writes what it is given to $work/syslog (with the word nosyslog, one that fails as logger does
# where no syslog daemon runs); with the word systemd, on a host where systemd runs. Standard
# output goes to $work/out, standard error to $work/err (what cron mails), the status to
# $work/status.
run_cron() { # [systemd|nosyslog]
    local line user command systemd=()
    [[ ${1:-} == systemd ]] && systemd=(unshare -m sh -c 'mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system && exec "$@"' sh)
    line=$(grep -v '^#' /etc/cron.d/artsift | grep .)
    user=$(awk '{ print $6 }' <<< "$line")
    command=$(sed -E 's/^([^ ]+ +){5}[^ ]+ +//' <<< "$line")
    mkdir -p "$work/bin"
    if [[ ${1:-} == nosyslog ]]; then
        printf '#!/bin/sh\necho "logger: socket /dev/log: No such file or directory" >&2\nexit 1\n' >"$work/bin/logger"
    else
        printf '#!/bin/sh\nprintf "logger %%s\\n" "$*" >>%s/syslog\n' "$work" >"$work/bin/logger"
    fi
    chmod 755 "$work/bin/logger"
    : >"$work/syslog"
    chmod 666 "$work/syslog"
    local status=0
    "${systemd[@]}" setpriv --reuid="$user" --regid="$user" --init-groups env -i -C / \
        PATH="$work/bin:/usr/bin:/bin" SHELL=/bin/sh HOME=/ LOGNAME="$user" sh -c "$command" \
        >"$work/out" 2>"$work/err" || status=$?
    echo "$status" >"$work/status"
}
# Every file under /var/lib/artsift with its owner and bytes.
state_listing() { find /var/lib/artsift -printf '%p %u:%g %s\n' | sort; }
# The service's journal stream, the cron entry's syslog, output and error, and the status are
# what is given; without a second argument, the run said nothing and ended with status 0.
expect_service() { # what [journal [status]]
    [[ $(cat "$work/journal") == "${2:-}" && $(cat "$work/status") == "${3:-0}" ]] ||
        die "$1: status $(cat "$work/status"), journal:"$'\n'"$(cat "$work/journal")"
}
expect_cron() { # what [syslog [out [err [status]]]]
    [[ $(cat "$work/syslog") == "${2:-}" && $(cat "$work/out") == "${3:-}" && $(cat "$work/err") == "${4:-}" &&
       $(cat "$work/status") == "${5:-0}" ]] ||
        die "$1: status $(cat "$work/status"), syslog:"$'\n'"$(cat "$work/syslog")"$'\n'"output:"$'\n'"$(cat "$work/out")"$'\n'"error:"$'\n'"$(cat "$work/err")"
}

dpkg -i "$deb" >/dev/null || die "dpkg -i $deb failed"
installed artsift || die "dpkg does not list artsift as installed"
conffiles=$(dpkg-query -W -f='${Conffiles}' artsift | awk '{ print $1 }' | sort)
[[ $conffiles == $'/etc/cron.d/artsift\n/etc/news/artsift.cfg' ]] || die "conffiles are: $conffiles"
cmp -s /etc/news/artsift.cfg "$repo/debian/artsift.cfg" || die "/etc/news/artsift.cfg is not debian/artsift.cfg"
for d in /var/lib/artsift /var/lib/artsift/tmp /var/lib/artsift/archives; do
    [[ $(stat -c '%U:%G %a' "$d") == 'news:news 755' ]] || die "$d is $(stat -c '%U:%G %a' "$d")"
done
systemd-analyze verify /lib/systemd/system/artsift.service /lib/systemd/system/artsift.timer ||
    die "systemd-analyze verify finds fault with the units"
[[ $(readlink /etc/systemd/system/timers.target.wants/artsift.timer) == /lib/systemd/system/artsift.timer ]] ||
    die "artsift.timer is not enabled"
say "installed: the conffiles, /var/lib/artsift owned by news, units that systemd-analyze verify passes, the timer enabled"

# The installed Linux example runs as it says.
cp -r /usr/share/doc/artsift/examples "$work/example"
(cd "$work/example" && artsift linux.cfg >/dev/null 2>&1 && sh faqbatch.sh) || die "the Linux example did not run"
unzip -p "$work/example/unix.zip" unix1.faq | cmp -s - "$work/example/spool/1206" || die "the Linux example archived another unix1.faq"

# Until a row is configured, neither the service nor the cron entry does or says anything.
before=$(state_listing)
run_service
expect_service "the service with no row configured"
run_cron
expect_cron "the cron entry with no row configured"
[[ $(state_listing) == "$before" ]] || die "a run with no row configured wrote: $(state_listing)"
say "with no row configured, the service and the cron entry do nothing and say nothing"

# One configured row against a spool of INN-style numbered articles past 65535, in wire format
# (CR LF) as INN 2.6 stores them; the row takes the newest of two postings of its archive.
spool_root=$(mktemp -d /var/spool/artsift-test.XXXXXX)
chmod 755 "$spool_root"
spool=$spool_root/news/answers
mkdir -p "$spool"
article() { # number archive-name
    printf 'Path: news.example.org!not-for-mail\r\nNewsgroups: news.answers\r\nSubject: FAQ %s\r\nMessage-ID: <%s@example.org>\r\nArchive-name: %s\r\n\r\nPosting %s of %s.\r\n' \
        "$1" "$1" "$2" "$1" "$2" >"$spool/$1"
}
article 70211 unix-faq/faq/part1
article 70212 other/faq
article 70213 unix-faq/faq/part1
article 70214 usenet/faq/part1
chmod -R a+rX "$spool_root"
sed -i -e "s#^/dir=.*#/dir='$spool/'#" -e "s@^#\(/file='/var/lib/artsift/archives/unix.zip'\)@\1@" \
    -e "s@^#\(/archive='unix-faq/faq/part1'\)@\1@" /etc/news/artsift.cfg

# The report at info priority, in the listing's order, then the summary; artsift's banner is not
# passed on.
run_service trace
dos_spool=$(tr 'A-Z/' 'a-z\\' <<< "$spool")
report() { local n; for n; do printf '<6>%s\\%s (unix-faq/faq/part1)\n' "$dos_spool" "$n"; done; }
[[ $(cat "$work/status") == 0 ]] || die "the configured service failed: $(cat "$work/status") $(cat "$work/journal")"
[[ $(head -n -1 "$work/journal" | sort) == "$(report 70211 70213)" &&
   $(tail -n 1 "$work/journal") == '<6>artsift: articles up to 70214 looked at, 2 postings found, 1 archived, 70214 saved' ]] ||
    die "the service said: $(cat "$work/journal")"
archive=/var/lib/artsift/archives/unix.zip
[[ $(unzip -Z1 "$archive") == unix1.faq ]] || die "$archive holds: $(unzip -Z1 "$archive")"
unzip -p "$archive" unix1.faq | cmp -s - "$spool/70213" || die "$archive holds another unix1.faq than article 70213"
[[ $(stat -c '%U:%G %a' "$archive") == 'news:news 640' ]] || die "$archive is $(stat -c '%U:%G %a' "$archive")"
[[ $(od -An -c /var/lib/artsift/lastfind | tr -s ' ') == ' 7 0 2 1 4 \r \n' ]] ||
    die "the script saved $(od -An -c /var/lib/artsift/lastfind)"
[[ -z $(ls -A /var/lib/artsift/tmp) ]] || die "copies are left in /var/lib/artsift/tmp"

# The settings that work in the kernel's system call filter, which the emulation cannot apply:
# every call of that run (artsift, its script, zip and the nightly's tools) is one the unit's
# filter lets through, and none maps memory both writable and executable.
syscall_set() { # @group: its calls, with the groups in it expanded
    local s
    systemd-analyze syscall-filter "$1" | sed -e 1d -e 's/^ *//' | grep -v -e '^#' -e '^$' | while read -r s; do
        if [[ $s == @* ]]; then syscall_set "$s"; else echo "$s"; fi
    done
}
check_calls() { # what: the run traced in $work/strace
    local setting used outside
    for setting in SystemCallFilter=@system-service MemoryDenyWriteExecute=yes; do
        grep -qxF "$setting" "$unit" || die "$unit does not say $setting, as the test checks it"
    done
    used=$(sed -nE 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' "$work/strace" | sort -u)
    grep -qx execve <<< "$used" || die "strace saw no call of $1: $(head -n 5 "$work/strace")"
    outside=$(comm -23 - <(syscall_set @system-service | sort -u) <<< "$used")
    [[ -z $outside ]] || die "$1 makes calls that SystemCallFilter=@system-service refuses: $outside"
    ! grep -E '(mmap|mprotect)\(.*(PROT_WRITE\|PROT_EXEC|PROT_EXEC\|PROT_WRITE)' "$work/strace" ||
        die "$1 maps memory writable and executable, which MemoryDenyWriteExecute=yes refuses"
}
check_calls "the run"
systemd-analyze security --offline=yes --threshold=39 "$unit" >"$work/security" 2>&1 ||
    die "systemd-analyze security rates $unit above 3.9: $(tail -n 1 "$work/security")"
exposure=$(sed -nE 's/.*Overall exposure level for artsift.service: ([0-9.]+ [A-Z]+).*/\1/p' "$work/security")
say "the service's run as news, under the unit's settings, archived article 70213 byte for byte, its archive of mode 640; its calls pass its filter, and systemd-analyze security rates it $exposure"

# Whether a configuration has a row is artsift's to say: a row whose quoted archive name holds
# '#' is run; a configuration with an unknown switch fails before its script runs. Both in a
# configuration of their own, removed after.
quoted=/etc/news/artsift-quoted.cfg
nothing_new_before_quoted='artsift: no new article, no posting found, 70214 left'
quoted_archive="/var/lib/artsift/archives/c#.zip"
sed -e "s#^/last=.*#/last='/var/lib/artsift/lastfind-quoted'#" -e '/^\/file=/d' -e '/^\/archive=/d' \
    /etc/news/artsift.cfg >"$quoted"
echo "/file='$quoted_archive' /archive='usenet/faq/part1' /name=usenet1.faq" >>"$quoted"
run_service
expect_service "a night with a row whose archive's name holds '#'" "<6>$nothing_new_before_quoted
<6>$dos_spool\\70214 (usenet/faq/part1)
<6>artsift-quoted: articles up to 70214 looked at, 1 posting found, 1 archived, 70214 saved"
unzip -p "$quoted_archive" usenet1.faq | cmp -s - "$spool/70214" || die "$quoted_archive holds another usenet1.faq than article 70214"
rm -f "$quoted_archive"
printf '70213\r\n' >/var/lib/artsift/lastfind-quoted
echo "/chek" >>"$quoted"
run_service
expect_service "a night with an unknown switch" "<6>$nothing_new_before_quoted
<3>artsift: \"$quoted\" line $(wc -l <"$quoted"): unknown switch /chek, ignored; did you mean /check?
<3>artsift-quoted: the nightly run failed (status 1): no article looked at, no posting found, 70213 left" 1
[[ ! -e $quoted_archive ]] || die "the configuration with an unknown switch was run"
rm -f "$quoted" /var/lib/artsift/*quoted*
say "a row whose quoted archive name holds '#' is run, as artsift counts rows; a configuration with an unknown switch fails with its message before its script runs"

# Nothing new is no failure, and says so in one line, at info priority; from cron to syslog,
# and, where no syslog daemon takes it, to cron's mail.
nothing_new='artsift: no new article, no posting found, 70214 left'
run_service
expect_service "a run with nothing new" "<6>$nothing_new"
run_cron
expect_cron "the cron entry with nothing new" "logger -t artsift -p news.info -- $nothing_new"
unlogged='artsift: logger cannot reach syslog, so the lines of this run are here'
run_cron nosyslog
expect_cron "the cron entry with nothing new and no syslog" '' "$nothing_new" "$unlogged"
article 70215 unix-faq/faq/part1
chmod a+r "$spool/70215"
before=$(state_listing)
run_cron systemd
expect_cron "the cron entry beside systemd"
[[ $(state_listing) == "$before" ]] || die "the cron entry ran beside systemd: $(state_listing)"

# An archive that the unit may not write (news may, outside ReadWritePaths=): zip's messages and
# the summary at error priority, the status 1 to the caller, the number left for the next run.
mkdir "$spool_root/archives"
chown news:news "$spool_root/archives"
sed -i "s#^/file='/var/lib/artsift/archives/unix.zip'#/file='$spool_root/archives/unix.zip'#" /etc/news/artsift.cfg
run_service
sed -i "s#^/file='$spool_root/archives/unix.zip'#/file='/var/lib/artsift/archives/unix.zip'#" /etc/news/artsift.cfg
[[ $(cat "$work/status") == 1 && $(head -n 1 "$work/journal") == "$(report 70215)" &&
   $(sed -e 1d -e '$d' "$work/journal" | grep -c -v '^<3>zip ') == 0 && $(wc -l <"$work/journal") -gt 2 &&
   $(tail -n 1 "$work/journal") == '<3>artsift: the nightly run failed (status 1): article 70215 looked at, 1 posting found, archiving failed, 70214 left' ]] ||
    die "a run with an archive it may not write ended $(cat "$work/status"): $(cat "$work/journal")"
[[ -z $(ls -A "$spool_root/archives") && $(tr -d '\r' </var/lib/artsift/lastfind) == 70214 ]] ||
    die "a run with an archive it may not write wrote $(ls -A "$spool_root/archives") and saved $(cat /var/lib/artsift/lastfind)"

# A spool that cannot be searched: artsift's message and the summary at error priority, the
# status 1 to the caller; from cron to syslog as news.err, and to cron's mail.
mv "$spool" "$spool.away"
run_service
message=$(head -n 1 "$work/journal")
message=${message#<3>}
failed='artsift: the nightly run failed (status 1): no article looked at, no posting found, 70214 left'
[[ $message == "artsift: cannot search spool directory \"$spool/\""* ]] || die "a run on a missing spool said: $(cat "$work/journal")"
expect_service "a run on a missing spool" "<3>$message"$'\n'"<3>$failed" 1
run_cron
expect_cron "the cron entry on a missing spool" \
    "logger -t artsift -p news.err -- $message"$'\n'"logger -t artsift -p news.err -- $failed" '' "$message"$'\n'"$failed" 1
run_cron nosyslog
expect_cron "the cron entry on a missing spool and no syslog" '' '' "$unlogged"$'\n'"$message"$'\n'"$failed" 1
mv "$spool.away" "$spool"

# The next good night takes again what the failed one could not archive.
run_service
expect_service "the run after the failed ones" \
    "$(report 70215)"$'\n''<6>artsift: article 70215 looked at, 1 posting found, 1 archived, 70215 saved'
unzip -p "$archive" unix1.faq | cmp -s - "$spool/70215" || die "$archive holds another unix1.faq than article 70215"
say "nothing new succeeds in one line at info priority; an archive the unit may not write and a missing spool fail with their messages and the summary at error priority and status 1, in the journal and from cron in syslog and in its mail; the next night takes the posting again; the cron entry steps aside under systemd"

# A second configuration beside the first, made from the conffile's own NNTP block: its lines
# without their '#' (in the clear, as the scripted server speaks, so /plainauth=yes in place of
# /tls=starttls), which give it its own /dir and /last, and an archive of its own; the folder and
# the auth file (root:news 0640, which news reads) made by the commands the block names. The
# scripted news server (tests/windows/nntp_server.py) serves one session of news.answers a night,
# with a login.
remote=/etc/news/artsift-remote.cfg
auth=/etc/news/artsift.auth
sed -e "s@^#\(/server=.*\)@\1@" -e "s@^#\(/dir='/var/lib/artsift/articles/'.*\)@\1@" \
    -e 's@/tls=starttls@/plainauth=yes@' -e 's@archives/unix\.zip@archives/remote.zip@' /etc/news/artsift.cfg >"$remote"
if ! grep -q "^/server=.*/auth='$auth'" "$remote" || ! grep -q "^/dir='/var/lib/artsift/articles/'" "$remote"; then
    die "the conffile's NNTP block is not as the test takes it: $(grep -n 'server=\|articles' /etc/news/artsift.cfg)"
fi
sed -n 's/^#   \(install .*\)$/\1/p' /etc/news/artsift.cfg >"$work/make-remote"
if [[ $(wc -l <"$work/make-remote") != 2 ]] || ! sh -e "$work/make-remote"; then
    die "the conffile's commands for its NNTP block failed: $(cat "$work/make-remote")"
fi
printf 'joe\nsecret\n' >"$auth"
[[ $(stat -c '%U:%G %a' "$auth") == 'root:news 640' ]] || die "$auth is $(stat -c '%U:%G %a' "$auth")"
# A copy under a name that the nightly passes over, as run-parts would: were it run, it would
# fail, its /last being the remote configuration's.
cp "$remote" /etc/news/artsift-remote.old.cfg

# The server's article n as posted; a line of its body begins with a dot.
posted() { printf 'Subject: FAQ %s\nMessage-ID: <%s@example.org>\nArchive-name: unix-faq/faq/part1\n\n.A line that began with a dot.\nPosting %s.\n' "$1" "$1" "$1"; }
# The script of a session with the auth file's login, the group holding low to high, the night
# listing `from` up to high, of which `wanted` is the remote row's posting and the others not;
# without `from`, nothing new; "refused": the password is refused.
session() { # low high [from wanted] | refused
    printf '%s\n' '>' '200 welcome' '> CAPABILITIES' '101 capabilities' 'VERSION 2' 'READER' 'HDR' 'AUTHINFO USER' \
        '.' '> AUTHINFO USER joe' '381 password' '> AUTHINFO PASS secret'
    if [[ $1 == refused ]]; then echo '481 Authentication failed'; return; fi
    printf '%s\n' '281 welcome' '> CAPABILITIES' '101 capabilities' 'VERSION 2' 'READER' 'HDR' '.' \
        '> GROUP news.answers' "211 $(($2 - $1 + 1)) $1 $2 news.answers"
    if [[ -n ${3:-} ]]; then
        local n
        printf '%s\n' "> HDR Archive-name $3-$2" '225 headers'
        for ((n = $3; n <= $2; n++)); do
            if ((n == $4)); then echo "$n unix-faq/faq/part1"; else echo "$n other/faq"; fi
        done
        printf '%s\n' . "> HEAD $4" "221 $4 <$4@example.org>"
        posted "$4" | sed '/^$/,$d'
        printf '%s\n' . "> ARTICLE $4" "220 $4 <$4@example.org>"
        posted "$4" | sed 's/^\./../'
        echo .
    fi
    printf '%s\n' '> QUIT' '205 bye'
}
# Starts the server on the session that the arguments give (see session) and points /server of
# the remote configuration at it; end_server waits for its end, and fails when it was sent other
# commands than its script's.
start_server() {
    session "$@" >"$work/nntp.script"
    exec {nntp_out}< <(python3 "$repo/tests/windows/nntp_server.py" "$work/nntp.script")
    nntp_pid=$!
    read -r nntp_port <&"$nntp_out" || die "the scripted news server did not start"
    sed -i "s#^/server='[^']*'#/server='127.0.0.1:$nntp_port'#" "$remote"
}
end_server() {
    local log
    log=$(cat <&"$nntp_out")
    exec {nntp_out}<&-
    wait "$nntp_pid" || die "the scripted news server was sent other commands: $log"
    nntp_pid=
}
remote_report() { printf '<6>\\var\\lib\\artsift\\articles\\%s (unix-faq/faq/part1)\n' "$1"; }
remote_archive=/var/lib/artsift/archives/remote.zip

# One night, both configurations, in the order of their names: each its report and its summary
# line, and the calls of the remote run too pass the unit's filter.
article 70216 unix-faq/faq/part1
chmod a+r "$spool/70216"
start_server 7 8 7 7
run_service trace
end_server
expect_service "a night of the spool and the server" "$(report 70216)
<6>artsift: article 70216 looked at, 1 posting found, 1 archived, 70216 saved
$(remote_report 7)
<6>artsift-remote: articles up to 8 looked at, 1 posting found, 1 archived, 8 saved"
check_calls "the run of the spool and the server"
unzip -p "$archive" unix1.faq | cmp -s - "$spool/70216" || die "$archive holds another unix1.faq than article 70216"
unzip -p "$remote_archive" unix1.faq | cmp -s - <(posted 7) || die "$remote_archive holds another unix1.faq than article 7"
[[ $(od -An -c /var/lib/artsift/lastfind-server | tr -s ' ') == ' 8 \r \n' ]] ||
    die "the remote script saved $(od -An -c /var/lib/artsift/lastfind-server)"
for f in articles/artsift.own faqbatch-remote.sh run-remote.lock; do
    [[ -f /var/lib/artsift/$f ]] || die "the remote run left no /var/lib/artsift/$f"
done

# Nothing new on either, from cron with no syslog: a summary line each, and the word on syslog
# once.
start_server 7 8
run_cron nosyslog
end_server
expect_cron "the cron entry with nothing new on either and no syslog" '' \
    "artsift: no new article, no posting found, 70216 left"$'\n''artsift-remote: no new article, no posting found, 8 left' \
    "$unlogged"

# A server that refuses the password fails the night, and the spool's posting is archived all
# the same; in the journal, and from cron in syslog and its mail.
article 70217 unix-faq/faq/part1
chmod a+r "$spool/70217"
start_server refused
run_service
end_server
refused="artsift: news server \"127.0.0.1:$nntp_port\": AUTHINFO PASS: 481 Authentication failed"
remote_failed='artsift-remote: the nightly run failed (status 1): no article looked at, no posting found, 8 left'
expect_service "a night whose server refuses the password" "$(report 70217)
<6>artsift: article 70217 looked at, 1 posting found, 1 archived, 70217 saved
<3>$refused
<3>$remote_failed" 1
unzip -p "$archive" unix1.faq | cmp -s - "$spool/70217" || die "$archive holds another unix1.faq than article 70217"
start_server refused
run_cron
end_server
refused="artsift: news server \"127.0.0.1:$nntp_port\": AUTHINFO PASS: 481 Authentication failed"
expect_cron "the cron entry on a night whose server refuses the password" \
    "logger -t artsift -p news.info -- artsift: no new article, no posting found, 70217 left
logger -t artsift -p news.err -- $refused
logger -t artsift -p news.err -- $remote_failed" '' "$refused"$'\n'"$remote_failed" 1

# A spool that cannot be searched fails the night, and the server's posting is archived all the
# same.
mv "$spool" "$spool.away"
start_server 7 9 9 9
run_service
end_server
mv "$spool.away" "$spool"
expect_service "a night whose spool cannot be searched" "<3>$message
<3>artsift: the nightly run failed (status 1): no article looked at, no posting found, 70217 left
$(remote_report 9)
<6>artsift-remote: article 9 looked at, 1 posting found, 1 archived, 9 saved" 1
unzip -p "$remote_archive" unix1.faq | cmp -s - <(posted 9) || die "$remote_archive holds another unix1.faq than article 9"

# A configuration with the /last file of an earlier one fails, and the earlier one runs; a name
# that does not end in .cfg is passed over.
mv "$remote" "$remote.off"
cp /etc/news/artsift.cfg /etc/news/artsift-twin.cfg
run_service
rm /etc/news/artsift-twin.cfg
mv "$remote.off" "$remote"
expect_service "a configuration with the /last file of another" \
    '<6>artsift: no new article, no posting found, 70217 left
<3>artsift-twin: the nightly run failed (status 1): its /last file "/var/lib/artsift/lastfind" is also that of /etc/news/artsift.cfg' 1
say "a second configuration from the conffile's NNTP block, its auth file root:news 0640 read by news, runs from the same nightly after the first, each with a summary line, its calls within the unit's filter; a failing server or spool fails the night while the other configuration still archives; a second configuration on the first's /last file fails; copies named otherwise are passed over"

# Removed, nothing fires: the units are gone, the cron entry that stays as a conffile is inert.
edited=$(cat /etc/news/artsift.cfg)
dpkg -r artsift >/dev/null || die "dpkg -r artsift failed"
[[ ! -e /lib/systemd/system/artsift.timer && ! -e /lib/systemd/system/artsift.service ]] || die "dpkg -r left the units"
[[ ! -e /etc/systemd/system/timers.target.wants/artsift.timer ]] ||
    [[ ! -e $(readlink -f /etc/systemd/system/timers.target.wants/artsift.timer) ]] || die "a timer is still wanted"
[[ $(cat /etc/news/artsift.cfg) == "$edited" ]] || die "dpkg -r changed the conffile"
before=$(state_listing)
run_cron
expect_cron "the cron entry of a removed package"
[[ $(state_listing) == "$before" && -n $before ]] || die "the state changed after dpkg -r"
say "removed: the conffile and the state are kept, no timer is left, the cron entry does nothing"

# dpkg warns that /etc/news is not empty: the remote configuration and its auth file are there.
dpkg -P artsift >/dev/null 2>"$work/dpkg.err" || die "dpkg -P artsift failed: $(cat "$work/dpkg.err")"
[[ ! -e /etc/news/artsift.cfg && ! -e /etc/cron.d/artsift && ! -e /etc/systemd/system/timers.target.wants/artsift.timer ]] ||
    die "dpkg -P left a conffile or the timer's link"
left=$(find /var/lib/artsift | sort)
[[ $left == $'/var/lib/artsift\n/var/lib/artsift/archives\n/var/lib/artsift/archives/remote.zip\n/var/lib/artsift/archives/unix.zip' ]] ||
    die "dpkg -P left: $left"
unzip -p "$archive" unix1.faq | cmp -s - "$spool/70217" || die "the archive changed on purge"
unzip -p "$remote_archive" unix1.faq | cmp -s - <(posted 9) || die "the remote archive changed on purge"
rm -rf /var/lib/artsift
# The configurations and the password that the admin wrote are kept in /etc/news, as they were.
[[ -f $remote && -f /etc/news/artsift-remote.old.cfg && $(stat -c '%U:%G %a' "$auth") == 'root:news 640' &&
   $(cat "$auth") == $'joe\nsecret' ]] || die "dpkg -P changed the remote configuration or its auth file"
rm -f "$remote" /etc/news/artsift-remote.old.cfg "$auth"
say "purged: only the archives are left in /var/lib/artsift/archives; the remote configuration and its auth file in /etc/news are kept"

# An earlier build, its conffile edited, then the upgrade to this one: the edit survives. The
# conffile is the same in both, so dpkg keeps the edit without asking (stdin is empty, so a
# question would fail the upgrade).
build "$work/old" "${version}~prev1"
dpkg -i "$work/old/artsift_${version}~prev1_${arch}.deb" >/dev/null || die "dpkg -i of the earlier build failed"
printf '/file=%s\n/archive=%s /name=x.faq\n' "'/var/lib/artsift/archives/x.zip'" "'x/faq'" >>/etc/news/artsift.cfg
edited=$(cat /etc/news/artsift.cfg)
echo "1234" >/var/lib/artsift/lastfind
dpkg -i "$deb" </dev/null >/dev/null || die "the upgrade to $version failed"
[[ $(dpkg-query -W -f='${Version}' artsift) == "$version" ]] || die "the upgrade left version $(dpkg-query -W -f='${Version}' artsift)"
[[ $(cat /etc/news/artsift.cfg) == "$edited" ]] || die "the upgrade lost the edit of the conffile"
[[ $(cat /var/lib/artsift/lastfind) == 1234 && $(stat -c %U /var/lib/artsift) == news ]] || die "the upgrade changed the state"
say "upgraded from ${version}~prev1 to $version: the edited conffile and the state are kept"
