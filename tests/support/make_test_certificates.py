#!/usr/bin/env python3
"""Makes the certificates of the TLS tests with the openssl command: make_test_certificates.py DIR

DIR receives ca.pem (the test CA) and, each with its .key: server (127.0.0.1, of the test CA), expired,
notyet (valid from 2099), otherhost (names other.example) and selfsigned (127.0.0.1, signed by itself).
"""
import os
import subprocess
import sys


def run(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    d = sys.argv[1]
    p = lambda name: os.path.join(d, name)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("ca.key"), "-out", p("ca.pem"),
        "-days", "30", "-subj", "/CN=Tarro Test CA",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    with open(p("index.txt"), "w"):
        pass
    with open(p("serial"), "w") as f:
        f.write("1000\n")
    with open(p("ca.cnf"), "w") as f:
        f.write("[ca]\ndefault_ca=d\n[d]\ndatabase=%s\nnew_certs_dir=%s\nserial=%s\n"
                "default_md=sha256\npolicy=any\ncopy_extensions=copy\nunique_subject=no\n"
                "[any]\ncommonName=supplied\n" % (p("index.txt"), d, p("serial")))
    leaves = {
        "server": ("127.0.0.1", "IP:127.0.0.1", None),
        "expired": ("127.0.0.1", "IP:127.0.0.1", ("20200101000000Z", "20200201000000Z")),
        "notyet": ("127.0.0.1", "IP:127.0.0.1", ("20990101000000Z", "20991231000000Z")),
        "otherhost": ("other.example", "DNS:other.example", None),
    }
    for name, (cn, san, dates) in leaves.items():
        run("req", "-newkey", "rsa:2048", "-nodes", "-keyout", p(name + ".key"), "-out", p(name + ".csr"),
            "-subj", "/CN=" + cn, "-addext", "subjectAltName=" + san)
        args = ["ca", "-batch", "-config", p("ca.cnf"), "-cert", p("ca.pem"), "-keyfile", p("ca.key"),
                "-in", p(name + ".csr"), "-out", p(name + ".pem"), "-notext"]
        if dates:
            args += ["-startdate", dates[0], "-enddate", dates[1]]
        else:
            args += ["-days", "30"]
        run(*args)
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", p("selfsigned.key"),
        "-out", p("selfsigned.pem"), "-days", "30", "-subj", "/CN=127.0.0.1",
        "-addext", "subjectAltName=IP:127.0.0.1")


if __name__ == "__main__":
    main()
