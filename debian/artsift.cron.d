# The nightly artsift run on a host without systemd, where artsift.timer starts it instead, an
# hour after INN's news.daily (04:15). It steps aside while systemd runs and once the package
# is removed. Its lines go to syslog (news.info, and news.err for errors); the errors of a
# failed run also reach cron's mail, as does every line when no syslog daemon takes them, and
# the run's status is cron's.
15 5 * * *  news  [ -d /run/systemd/system ] || [ ! -x /usr/libexec/artsift/nightly ] || exec /usr/libexec/artsift/nightly --syslog
