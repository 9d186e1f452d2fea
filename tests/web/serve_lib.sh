# Serves a folder on a free port of 127.0.0.1 with python's http.server,
# for the browser tests and the measurements. Source it, then:
#   serve_start DIR      sets serve_url (http://127.0.0.1:PORT) and serve_pid
#   serve_stop           stops that server (also right for an EXIT trap)
serve_pid=

serve_start() {
    local dir=$1 port attempt
    for attempt in 1 2 3 4 5; do
        port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
        python3 -m http.server --bind 127.0.0.1 "$port" --directory "$dir" >/dev/null 2>&1 &
        serve_pid=$!
        serve_url="http://127.0.0.1:$port"
        # Ready when it answers; a port taken in the meantime ends it.
        for _ in $(seq 100); do
            if python3 -c "import urllib.request, sys; urllib.request.urlopen(sys.argv[1], timeout=1)" "$serve_url/" 2>/dev/null; then
                return 0
            fi
            kill -0 "$serve_pid" 2>/dev/null || break
            sleep 0.1
        done
        serve_stop
    done
    echo "cannot serve $dir on 127.0.0.1" >&2
    return 1
}

serve_stop() {
    if [ -n "$serve_pid" ]; then
        kill "$serve_pid" 2>/dev/null
        wait "$serve_pid" 2>/dev/null
        serve_pid=
    fi
    return 0
}
