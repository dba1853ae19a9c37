#!/usr/bin/env bash
# The Debian package: builds it from debian/ with dpkg-buildpackage in a copy of the source tree,
# checks the .deb and the .changes with lintian, installs it, and runs what a news admin relies
# on: the conffile, the state directory owned by news, the units (checked by systemd-analyze,
# as no systemd runs here), a nightly run that stays quiet until configured, one configured row
# run as the service would run it, with its archive checked byte for byte; then removal, purge,
# and an upgrade from an earlier build that keeps an edited conffile.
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

bash "$repo/scripts/setup.sh" dpkg-dev debhelper lintian systemd zip unzip

work=$(mktemp -d)
spool_root=
ours=0  # 1 once this test may install and purge the package and remove /var/lib/artsift
cleanup() {
    local status=$?
    if ((ours)) && dpkg-query -W artsift >/dev/null 2>&1; then dpkg -P artsift >/dev/null || status=1; fi
    if ((ours)); then rm -rf /var/lib/artsift; fi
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
         ./usr/share/doc/artsift/changelog.gz ./usr/share/doc/artsift/README.Debian \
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
if dpkg-query -W artsift >/dev/null 2>&1 || [[ -e /var/lib/artsift ]]; then
    skip_rest "a package artsift is installed already, or /var/lib/artsift exists: dpkg -i skipped, both left as they are"
fi
ours=1

# Runs the service's command as the unit would: as its user, with the environment systemd gives
# a service of a user, in / and in a mount namespace that makes the system read-only but for
# ReadWritePaths= and gives it a /tmp of its own. Output goes to $work/out and $work/err, the
# status to $work/status.
unit=/lib/systemd/system/artsift.service
unit_key() { sed -n "s/^$1=//p" "$unit"; }
run_service() {
    local user group command rw
    user=$(unit_key User) group=$(unit_key Group) command=$(unit_key ExecStart) rw=$(unit_key ReadWritePaths)
    local status=0
    unshare -m sh -c '
        mount --make-rprivate / && mount --bind "$1" "$1" && mount -o remount,bind,ro / &&
        mount -t tmpfs tmpfs /tmp && shift && exec "$@"' sh "$rw" \
        setpriv --reuid="$user" --regid="$group" --init-groups --no-new-privs \
        env -i -C / PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        USER="$user" LOGNAME="$user" HOME="$(getent passwd "$user" | cut -d: -f6)" SHELL=/usr/sbin/nologin \
        STATE_DIRECTORY=/var/lib/artsift $command >"$work/out" 2>"$work/err" || status=$?
    echo "$status" >"$work/status"
}
# Runs the command of the cron.d entry as its user, with cron's environment and a logger that
# writes what it is given to $work/syslog; with the word systemd, on a host where systemd runs.
run_cron() {
    local line user command systemd=()
    [[ ${1:-} == systemd ]] && systemd=(unshare -m sh -c 'mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system && exec "$@"' sh)
    line=$(grep -v '^#' /etc/cron.d/artsift | grep .)
    user=$(awk '{ print $6 }' <<< "$line")
    command=$(sed -E 's/^([^ ]+ +){5}[^ ]+ +//' <<< "$line")
    mkdir -p "$work/bin"
    # Like logger, it logs nothing when given no line.
    printf '#!/bin/sh\nin=$(cat)\n[ -z "$in" ] || printf "logger %%s\\n%%s\\n" "$*" "$in" >>%s/syslog\n' "$work" >"$work/bin/logger"
    chmod 755 "$work/bin/logger"
    : >"$work/syslog"
    chmod 666 "$work/syslog"
    "${systemd[@]}" setpriv --reuid="$user" --regid="$user" --init-groups env -i -C / \
        PATH="$work/bin:/usr/bin:/bin" SHELL=/bin/sh HOME=/ LOGNAME="$user" sh -c "$command" || true
}
# Every file under /var/lib/artsift with its owner and bytes.
state_listing() { find /var/lib/artsift -printf '%p %u:%g %s\n' | sort; }
expect_quiet() { # what
    [[ $(cat "$work/status") == 0 && ! -s $work/out && ! -s $work/err ]] ||
        die "$1: status $(cat "$work/status"), output $(cat "$work/out" "$work/err")"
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
expect_quiet "the service with no row configured"
run_cron
[[ ! -s $work/syslog ]] || die "the cron entry with no row configured logged: $(cat "$work/syslog")"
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

run_service
dos_spool=$(tr 'A-Z/' 'a-z\\' <<< "$spool")
expected_report=$(printf '%s\\%s (unix-faq/faq/part1)\n' "$dos_spool" 70211 "$dos_spool" 70213)
[[ $(cat "$work/status") == 0 ]] || die "the configured service failed: $(cat "$work/status") $(cat "$work/err")"
[[ $(sort "$work/out") == "$expected_report" ]] || die "the service reported: $(cat "$work/out")"
[[ $(cat "$work/err") == "$(artsift --version 2>&1 >/dev/null)" ]] || die "the service said: $(cat "$work/err")"
archive=/var/lib/artsift/archives/unix.zip
[[ $(unzip -Z1 "$archive") == unix1.faq ]] || die "$archive holds: $(unzip -Z1 "$archive")"
unzip -p "$archive" unix1.faq | cmp -s - "$spool/70213" || die "$archive holds another unix1.faq than article 70213"
[[ $(stat -c %U "$archive") == news ]] || die "$archive is not owned by news"
[[ $(od -An -c /var/lib/artsift/lastfind | tr -s ' ') == ' 7 0 2 1 4 \r \n' ]] ||
    die "the script saved $(od -An -c /var/lib/artsift/lastfind)"
[[ -z $(ls -A /var/lib/artsift/tmp) ]] || die "copies are left in /var/lib/artsift/tmp"

# Nothing new is no failure, and stays quiet but for the banner; a spool that cannot be
# searched is one, with artsift's message.
run_service
[[ $(cat "$work/status") == 0 && ! -s $work/out ]] || die "a run with nothing new ended $(cat "$work/status"): $(cat "$work/out" "$work/err")"
run_cron
[[ $(cat "$work/syslog") == "logger -t artsift -p news.notice"$'\n'"$(cat "$work/err")" ]] ||
    die "the cron entry logged: $(cat "$work/syslog")"
article 70215 unix-faq/faq/part1
chmod a+r "$spool/70215"
before=$(state_listing)
run_cron systemd
[[ ! -s $work/syslog && $(state_listing) == "$before" ]] || die "the cron entry ran beside systemd: $(cat "$work/syslog")"
mv "$spool" "$spool.away"
run_service
mv "$spool.away" "$spool"
[[ $(cat "$work/status") == 1 ]] || die "a run on a missing spool ended $(cat "$work/status")"
grep -q "^artsift: cannot search spool directory" "$work/err" && grep -q "^artsift: the nightly run failed (status 1)" "$work/err" ||
    die "a run on a missing spool said: $(cat "$work/err")"
say "one row configured: the service's run as news archived article 70213 byte for byte; nothing new succeeds, a missing spool fails with its message; the cron entry logs to syslog, and steps aside under systemd"

# Removed, nothing fires: the units are gone, the cron entry that stays as a conffile is inert.
edited=$(cat /etc/news/artsift.cfg)
dpkg -r artsift >/dev/null || die "dpkg -r artsift failed"
[[ ! -e /lib/systemd/system/artsift.timer && ! -e /lib/systemd/system/artsift.service ]] || die "dpkg -r left the units"
[[ ! -e /etc/systemd/system/timers.target.wants/artsift.timer ]] ||
    [[ ! -e $(readlink -f /etc/systemd/system/timers.target.wants/artsift.timer) ]] || die "a timer is still wanted"
[[ $(cat /etc/news/artsift.cfg) == "$edited" ]] || die "dpkg -r changed the conffile"
before=$(state_listing)
run_cron
[[ ! -s $work/syslog ]] || die "the cron entry of a removed package logged: $(cat "$work/syslog")"
[[ $(state_listing) == "$before" && -n $before ]] || die "the state changed after dpkg -r"
say "removed: the conffile and the state are kept, no timer is left, the cron entry does nothing"

dpkg -P artsift >/dev/null || die "dpkg -P artsift failed"
[[ ! -e /etc/news/artsift.cfg && ! -e /etc/cron.d/artsift && ! -e /etc/systemd/system/timers.target.wants/artsift.timer ]] ||
    die "dpkg -P left a conffile or the timer's link"
left=$(find /var/lib/artsift | sort)
[[ $left == $'/var/lib/artsift\n/var/lib/artsift/archives\n/var/lib/artsift/archives/unix.zip' ]] ||
    die "dpkg -P left: $left"
unzip -p "$archive" unix1.faq | cmp -s - "$spool/70213" || die "the archive changed on purge"
rm -rf /var/lib/artsift
say "purged: only the archive is left in /var/lib/artsift/archives"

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
