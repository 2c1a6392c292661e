#!/usr/bin/env python3
"""Makes the certificates that the HTTPS tests need, with the openssl command.

    python3 make_certs.py OUTDIR

Writes into OUTDIR (which must exist):
    ca.pem, ca.key                 the test CA
    server.pem, server.key         127.0.0.1 and localhost, signed by the test CA
    expired.pem, expired.key       the same names, signed by the test CA, expired in 2001
    wronghost.pem, wronghost.key   only wrong-host.example, signed by the test CA
    other_ca.pem, other_ca.key     a second CA that signed none of them
Exits non-zero, with openssl's message on stderr, when a step fails.
"""

import os
import subprocess
import sys

CA_CONFIG = """
[ ca ]
default_ca = test_ca

[ test_ca ]
dir = {dir}
database = $dir/index.txt
serial = $dir/serial
new_certs_dir = $dir/issued
default_md = sha256
policy = any_policy
unique_subject = no
copy_extensions = none

[ any_policy ]
commonName = supplied

[ req ]
distinguished_name = dn
prompt = no

[ dn ]
CN = unused

[ ca_ext ]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash

[ server_ext ]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = $ENV::RYX_TEST_SAN
"""


def run(args, env=None):
    # The configuration names the variable in every section's pass.
    env = env or dict(os.environ, RYX_TEST_SAN="DNS:unused.example")
    p = subprocess.run(["openssl"] + args, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env)
    if p.returncode != 0:
        sys.stderr.write("openssl %s failed:\n%s" % (args[0], p.stderr.decode(errors="replace")))
        sys.exit(1)


def key_args(key):
    return ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key]


def make_ca(out, name, config, cn):
    run(["req", "-config", config, "-x509", "-days", "3650", "-subj", "/CN=" + cn,
         "-extensions", "ca_ext", "-out", os.path.join(out, name + ".pem")]
        + key_args(os.path.join(out, name + ".key")))


def make_server(out, name, config, cn, san, start, end):
    env = dict(os.environ, RYX_TEST_SAN=san)
    csr = os.path.join(out, name + ".csr")
    run(["req", "-config", config, "-new", "-subj", "/CN=" + cn, "-out", csr]
        + key_args(os.path.join(out, name + ".key")), env)
    run(["ca", "-batch", "-config", config, "-notext", "-cert", os.path.join(out, "ca.pem"),
         "-keyfile", os.path.join(out, "ca.key"), "-extensions", "server_ext",
         "-startdate", start, "-enddate", end, "-in", csr,
         "-out", os.path.join(out, name + ".pem")], env)
    os.remove(csr)


def main():
    if len(sys.argv) != 2 or not os.path.isdir(sys.argv[1]):
        sys.stderr.write("usage: make_certs.py OUTDIR (an existing directory)\n")
        return 2
    out = os.path.abspath(sys.argv[1])
    work = os.path.join(out, "ca-work")
    os.makedirs(os.path.join(work, "issued"), exist_ok=True)
    open(os.path.join(work, "index.txt"), "w").close()
    with open(os.path.join(work, "serial"), "w") as f:
        f.write("1000\n")
    config = os.path.join(work, "ca.cnf")
    with open(config, "w") as f:
        f.write(CA_CONFIG.format(dir=work))
    make_ca(out, "ca", config, "Fake Service Test CA")
    make_ca(out, "other_ca", config, "Unrelated Test CA")
    good = "IP:127.0.0.1, DNS:localhost"
    make_server(out, "server", config, "127.0.0.1", good, "20200101000000Z", "20491231235959Z")
    make_server(out, "expired", config, "127.0.0.1", good, "20000101000000Z", "20010101000000Z")
    make_server(out, "wronghost", config, "wrong-host.example", "DNS:wrong-host.example",
                "20200101000000Z", "20491231235959Z")
    return 0


if __name__ == "__main__":
    sys.exit(main())
