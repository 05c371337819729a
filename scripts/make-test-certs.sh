#!/usr/bin/env bash
# Makes the test CA and the loopback server certificate the fake remote service presents.
# The results are committed under tests/common/certs/; run again only to replace them.
set -euo pipefail
out="${1:-$(cd "$(dirname "$0")/.." && pwd)/tests/common/certs}"
days=9125 # 25 years, so the committed files outlive the project
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$work/ca.key" -out "$out/ca.pem" -days "$days" \
  -subj "/CN=Zelm Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" \
  -addext "keyUsage=critical,keyCertSign,cRLSign"

openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout "$out/server.key" -out "$work/server.csr" -subj "/CN=localhost"

cat > "$work/server.ext" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=DNS:localhost,IP:127.0.0.1
EXT
openssl x509 -req -in "$work/server.csr" -CA "$out/ca.pem" -CAkey "$work/ca.key" \
  -CAserial "$work/ca.srl" -CAcreateserial -out "$out/server.pem" -days "$days" -extfile "$work/server.ext"

# The CA key is thrown away: nothing can be signed with the committed CA later.
echo "written: $out/ca.pem $out/server.pem $out/server.key"
