#!/bin/sh
# The README's nginx example must be a configuration nginx accepts: it is
# checked with `nginx -t` under a scratch prefix, with a certificate made
# for the purpose in place of the sysop's. Skipped (77) without nginx.
set -eu
conf="$1"
nginx=$(command -v nginx || true)
[ -x /usr/sbin/nginx ] && nginx=/usr/sbin/nginx
if [ -z "$nginx" ] || ! command -v openssl >/dev/null; then
  echo "skip: nginx or openssl is not installed"
  exit 77
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/logs"
openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=bbs.example.org \
  -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>/dev/null
sed -e "s#/etc/letsencrypt/live/bbs.example.org/fullchain.pem#$dir/cert.pem#" \
    -e "s#/etc/letsencrypt/live/bbs.example.org/privkey.pem#$dir/key.pem#" "$conf" >"$dir/varno.conf"
# The example must name the certificates it says; a changed path would pass unchecked.
grep -q "$dir/cert.pem" "$dir/varno.conf" && grep -q "$dir/key.pem" "$dir/varno.conf"
cat >"$dir/nginx.conf" <<CONF
pid $dir/nginx.pid;
error_log $dir/logs/error.log;
events {}
http {
  access_log off;
  include $dir/varno.conf;
}
CONF
"$nginx" -t -q -e "$dir/logs/error.log" -p "$dir" -c "$dir/nginx.conf"
echo "nginx accepts the example"
