# Sourced by the load benchmark: nginx as a yardstick, serving on 127.0.0.1 the same bytes as a route
# of the collaboration server, one request per connection ("Connection: close", as our server
# answers), with as many worker processes as the machine has cores. Uses the folder `dossier`.
# Usage: demarrer_nginx CHEMIN FICHIER_CORPS TYPE   (sets `port_nginx`, or nothing when nginx is absent)

demarrer_nginx() {
  port_nginx=
  local nginx
  nginx=$(command -v nginx || { [ -x /usr/sbin/nginx ] && echo /usr/sbin/nginx; } || true)
  [ -n "$nginx" ] || return 0
  local chemin=$1 corps=$2 type=$3 n="$dossier/nginx"
  mkdir -p "$n/www$(dirname "$chemin")" "$n/tmp"
  cp "$corps" "$n/www$chemin"
  # Started as root, nginx's workers read as nobody.
  chmod -R a+rX "$dossier"
  port_nginx=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  cat >"$n/nginx.conf" <<FIN
worker_processes $(nproc);
pid $n/nginx.pid;
error_log $n/erreurs.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  client_body_temp_path $n/tmp;
  proxy_temp_path $n/tmp;
  fastcgi_temp_path $n/tmp;
  uwsgi_temp_path $n/tmp;
  scgi_temp_path $n/tmp;
  server {
    listen 127.0.0.1:$port_nginx;
    root $n/www;
    default_type "$type";
  }
}
FIN
  "$nginx" -c "$n/nginx.conf" -p "$n" -e "$n/erreurs.log" || { port_nginx=; return 0; }
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port_nginx$chemin" && return 0; sleep 0.1; done
  port_nginx=
}

arreter_nginx() {
  [ -f "$dossier/nginx/nginx.pid" ] && kill -TERM "$(cat "$dossier/nginx/nginx.pid")" 2>/dev/null
  return 0
}
