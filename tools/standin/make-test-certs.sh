#!/usr/bin/env bash
# Makes a test certificate authority, a server certificate for 127.0.0.1 and localhost signed by
# it, the certificates of the verification battery, and a configuration file for lg4c-downloader
# that points at a stand-in service on this machine.
#
#   make-test-certs.sh OUTDIR [HTTPS_PORT] [HTTP_PORT]
#
# Files in OUTDIR: ca.crt (the bundle to trust), server.{crt,key}, and for the battery
# wronghost, selfsigned, otherca and expired (.crt/.key), plus lg4c-downloader.toml.
set -euo pipefail
out=${1:?usage: make-test-certs.sh OUTDIR [HTTPS_PORT] [HTTP_PORT]}
https_port=${2:-8443}
http_port=${3:-8080}
mkdir -p "$out"
cd "$out"

key() { openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$1" 2>/dev/null; }

make_ca() {  # name subject
  key "$1.key"
  openssl req -x509 -new -key "$1.key" -out "$1.crt" -days 3650 -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

# Signs a server certificate: name CA subjectAltName [startdate enddate]
make_server() {
  local name=$1 ca=$2 san=$3
  key "$name.key"
  openssl req -new -key "$name.key" -out "$name.csr" -subj "/CN=${san#*:}" 2>/dev/null
  printf 'basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\nsubjectAltName=%s\n' \
    "$san" > "$name.ext"
  if [ $# -ge 5 ]; then
    # Fixed dates need the ca command and its small database.
    mkdir -p "ca-db-$name/new"; : > "ca-db-$name/index.txt"; echo 1000 > "ca-db-$name/serial"
    cat > "ca-db-$name/ca.cnf" <<CNF
[ ca ]
default_ca = test
[ test ]
dir = ca-db-$name
database = \$dir/index.txt
new_certs_dir = \$dir/new
serial = \$dir/serial
default_md = sha256
policy = anything
unique_subject = no
[ anything ]
commonName = supplied
CNF
    openssl ca -batch -config "ca-db-$name/ca.cnf" -cert "$ca.crt" -keyfile "$ca.key" -in "$name.csr" \
      -out "$name.crt" -startdate "$4" -enddate "$5" -extfile "$name.ext" -notext 2>/dev/null
    rm -rf "ca-db-$name"
  else
    openssl x509 -req -in "$name.csr" -CA "$ca.crt" -CAkey "$ca.key" -CAcreateserial -out "$name.crt" \
      -days 825 -extfile "$name.ext" 2>/dev/null
  fi
  rm -f "$name.csr" "$name.ext"
}

make_ca ca "/CN=Orvane Stand-in Test Root CA"
make_ca otherca-root "/CN=Untrusted Test Root CA"
make_server server ca "DNS:localhost,IP:127.0.0.1"
make_server wronghost ca "DNS:wrong.example"
make_server otherca otherca-root "DNS:localhost,IP:127.0.0.1"
make_server expired ca "DNS:localhost,IP:127.0.0.1" 20200101000000Z 20200201000000Z
key selfsigned.key
openssl req -x509 -new -key selfsigned.key -out selfsigned.crt -days 825 -subj "/CN=127.0.0.1" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" 2>/dev/null
rm -f ./*.srl

cat > lg4c-downloader.toml <<TOML
# Points lg4c-downloader at a stand-in service on this machine (orvane-standin).
[service]
default_endpoint = "https://127.0.0.1:$https_port"
default_label = "127.0.0.1"
test_endpoint = "https://localhost:$https_port"
test_label = "localhost"
ca_bundle = "$PWD/ca.crt"

[maker]
site = "127.0.0.1:$http_port"
site_scheme = "http"
feedback_host = "127.0.0.1:$http_port"
version_finder_host = "127.0.0.1:$http_port"
support_email = "support@orvane.example"
support_page = "http://127.0.0.1:$http_port/support"
download_page = "http://127.0.0.1:$http_port/downloads"

[probe]
hosts = ["127.0.0.1:$http_port"]
endpoint_check_host = "127.0.0.1:$http_port"
TOML
