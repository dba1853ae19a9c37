# The nightly artsift run on a host without systemd, where artsift.timer starts it instead. It
# steps aside while systemd runs and once the package is removed; its output goes to syslog.
30 4 * * *  news  [ -d /run/systemd/system ] && exit 0; [ -x /usr/libexec/artsift/nightly ] && /usr/libexec/artsift/nightly 2>&1 | logger -t artsift -p news.notice
