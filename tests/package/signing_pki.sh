# What the signing tests share: a throwaway PKI and a time-stamping authority on loopback.
# Sourced, after lib.sh. A test that calls start_tsa calls stop_tsa from its EXIT trap.

# make_signing_pki DIR: in DIR, a CA (ca.pem, ca.key); a code-signing certificate with its
# chain (signer-chain.pem) whose key, signer.key, has the passphrase in DIR/passphrase; and a
# time-stamping authority's certificate and key (tsa.pem, tsa.key). openssl's output goes to
# DIR/openssl.log, printed if it fails.
make_signing_pki() {
    local dir=$1
    chmod 700 "$dir"
    printf '%s' "$(head -c 18 /dev/urandom | base64 | tr -d '/+=')" > "$dir/passphrase"
    if ! (
        set -e
        cd "$dir"
        openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 30 \
            -subj "/CN=Package test CA" -addext basicConstraints=critical,CA:TRUE \
            -addext keyUsage=critical,keyCertSign,cRLSign
        openssl req -newkey rsa:2048 -keyout signer.key -passout file:passphrase -out signer.csr \
            -subj "/CN=Package test signer"
        printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' > signer.ext
        openssl x509 -req -in signer.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
            -extfile signer.ext -out signer.pem
        openssl req -newkey rsa:2048 -nodes -keyout tsa.key -out tsa.csr -subj "/CN=Package test TSA"
        printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=critical,timeStamping\n' > tsa.ext
        openssl x509 -req -in tsa.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 30 \
            -extfile tsa.ext -out tsa.pem
        cat signer.pem ca.pem > signer-chain.pem
    ) >"$dir/openssl.log" 2>&1; then
        cat "$dir/openssl.log"
        return 1
    fi
}

# start_tsa DIR: runs tests/package/tsa_server as DIR's authority (tsa.pem, tsa.key), on
# 127.0.0.1 at a port the system chooses, until stop_tsa or this shell's end. Sets tsa_url
# (http://127.0.0.1:PORT/) and tsa_pid; the server's log is DIR/tsa/server.log.
tsa_pid=
tsa_url=
start_tsa() {
    local dir=$1 waited=0
    mkdir -p "$dir/tsa"
    rm -f "$dir/tsa/port"
    python3 "$(dirname "${BASH_SOURCE[0]}")/tsa_server" --cert "$dir/tsa.pem" --key "$dir/tsa.key" \
        --dir "$dir/tsa" --parent $$ 2>>"$dir/tsa/server.log" &
    tsa_pid=$!
    # It writes its port once it listens: a few tenths of a second, ten seconds at most.
    until [ -s "$dir/tsa/port" ]; do
        if ! kill -0 "$tsa_pid" 2>/dev/null || [ $waited -ge 100 ]; then
            echo "the time-stamping authority did not start; its log:"
            cat "$dir/tsa/server.log"
            stop_tsa
            return 1
        fi
        sleep 0.1
        waited=$((waited + 1))
    done
    tsa_url=http://127.0.0.1:$(cat "$dir/tsa/port")/
}

stop_tsa() {
    [ -n "$tsa_pid" ] || return 0
    kill "$tsa_pid" 2>/dev/null || true
    wait "$tsa_pid" 2>/dev/null || true
    tsa_pid=
}
