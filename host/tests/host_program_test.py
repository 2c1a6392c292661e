"""ryxhost as a program: the update check over HTTPS with the runtime's
services (certificate authorities, key file, bundles), the duplicates
command's empty answer, main and account files that cannot be opened.

    python3 host_program_test.py PATH_TO_RYXHOST
"""

import base64
import os
import sqlite3
import subprocess
import tempfile

import host_test_support as support
from host_test_support import HttpsHostCase, store_account


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, timeout=60, check=True, **kwargs)


def one_line_signature(key, package):
    """The package's MD5-with-RSA signature in the reply's one-line form."""
    signature = run(["openssl", "dgst", "-md5", "-sign", key, package]).stdout
    text = base64.encodebytes(signature).decode()
    lines = [text.replace("\n", "")[i:i + 64] for i in range(0, len(text.replace("\n", "")), 64)]
    pem = "".join(line + "\n" for line in lines)
    return pem.replace("\n", "*").replace("=", "^").replace("/", "?")


class HostProgram(HttpsHostCase):
    """The class's HTTPS test service serves the update files; the host runs
    with no endpoint unless a case names one, and with the resource folder
    that trusts the test CA and holds the update key."""

    DOWNLOAD = False

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.key = os.path.join(cls.work, "key.pem")
        run(["openssl", "genrsa", "-out", cls.key, "2048"])
        run(["openssl", "rsa", "-in", cls.key, "-RSAPublicKey_out", "-out",
             os.path.join(cls.resources, "rsa.pub")])
        cls.package = os.path.join(cls.work, "pkg.dmg")
        with open(cls.package, "wb") as out:
            out.write(b"disk image " * 5000)
        cls.base = "https://127.0.0.1:%d" % cls.server.port

    def publish(self, path, body):
        self.server.control("POST", "/files", {"path": path,
                                               "body_base64": base64.b64encode(body).decode()})

    def run_host(self, *args, resources=True):
        return self.run_in(self.profile, *args, endpoint=None,
                           resources=self.resources if resources else "")

    def assertFailedWith(self, result, text):
        super().assertFailedWith(result, text, status=1)

    def test_checks_downloads_and_verifies_over_https(self):
        with open(self.package, "rb") as package:
            self.publish("/pkg.dmg", package.read())
        reply = "update_url=%s/pkg.dmg\nsignature=%s\n" % (
            self.base, one_line_signature(self.key, self.package))
        self.publish("/update.txt", reply.encode())
        result = self.run_host("check-update", "--url", self.base + "/update.txt", "--download")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("update available: %s/pkg.dmg\n" % self.base, result.stdout)
        self.assertIn("signature verified\n", result.stdout)

        # A package that is not the one signed.
        self.publish("/pkg.dmg", b"another image")
        self.assertFailedWith(
            self.run_host("check-update", "--url", self.base + "/update.txt", "--download"),
            "the signature does not verify")

    def test_without_the_authorities_https_fails(self):
        self.publish("/none.txt", b"update_url=\n")
        ok = self.run_host("check-update", "--url", self.base + "/none.txt")
        self.assertEqual(ok.returncode, 0, ok.stderr)
        self.assertEqual(ok.stdout.splitlines()[-1], "no update")
        self.assertFailedWith(
            self.run_host("check-update", "--url", self.base + "/none.txt", resources=False),
            "the update check failed")

    def test_plain_http_off_this_machine_is_refused(self):
        result = self.run_host("check-update", "--url", "http://updates.example/update.txt")
        self.assertFailedWith(result, "the update check failed")
        self.assertIn("Refusing the update check address http://updates.example/update.txt",
                      result.stderr)

    def test_without_an_address_the_bundles_are_read(self):
        # The host's bundle names no update server.
        result = self.run_host("check-update")
        self.assertFailedWith(result, "no update check address")
        self.assertIn("No ping url specified in properties.", result.stderr)

    def test_duplicates_without_any(self):
        endpoint = ["--endpoint", "http://127.0.0.1:9"]
        self.assertEqual(self.run_host(*endpoint, "accounts").returncode, 0)
        store_account(os.path.join(self.profile, "127.0.0.1_9.db"), 2001, "shoes@demo.example")
        for args in (("new", "campaign", "name=Running", "budget=25"),):
            self.assertEqual(self.run_host(*endpoint, *args).returncode, 0)
        result = self.run_host(*endpoint, "duplicates")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, "no duplicate keywords\n")

    def test_a_store_that_cannot_be_opened_fails_the_command(self):
        store = os.path.join(self.profile, "127.0.0.1_9.db")
        os.mkdir(store)
        for args in (("accounts",), ("grid", "keywords"), ("duplicates",)):
            result = self.run_host("--endpoint", "http://127.0.0.1:9", *args)
            self.assertFailedWith(result, "cannot open the store %s: it is a folder" % store)
            self.assertEqual(result.stdout, "")
        bare_profile = tempfile.mkdtemp(prefix="bare_", dir=self.work)
        os.mkdir(os.path.join(bare_profile, "ryx.db"))
        bare = support.run_host(bare_profile, [], timeout=60)
        self.assertFailedWith(bare, "cannot open the store %s: it is a folder"
                              % os.path.join(bare_profile, "ryx.db"))

    def test_an_account_file_that_cannot_be_opened_fails_the_command(self):
        endpoint = ["--endpoint", "http://127.0.0.1:9"]
        self.assertEqual(self.run_host(*endpoint, "accounts").returncode, 0)
        store_account(os.path.join(self.profile, "127.0.0.1_9.db"), 2001, "shoes@demo.example")
        # A folder in the file's place stops SQLite for every user, root too.
        account_file = os.path.join(self.profile, "127.0.0.1_9_2001.db")
        os.mkdir(account_file)
        for args in (("tree",), ("grid", "keywords"), ("duplicates",), ("validate",),
                     ("export", "bulksheet", os.path.join(self.profile, "out.csv")),
                     ("new", "campaign", "name=Running", "budget=25")):
            result = self.run_host(*endpoint, *args)
            self.assertFailedWith(result, "cannot open the account file %s: it is a folder"
                                  % account_file)
            self.assertEqual(result.stdout, "", args)
        # The account is still listed: only its file is missing.
        listed = self.run_host(*endpoint, "accounts")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertIn("shoes@demo.example", listed.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.profile, "out.csv")))

        # A file another process holds past the store's busy wait is no
        # empty account either; it is a download's only when the download's
        # mark shows it.
        os.rmdir(account_file)
        self.assertEqual(self.run_host(*endpoint, "tree").returncode, 0)
        writer = sqlite3.connect(account_file, isolation_level=None)
        writer.execute("begin exclusive")
        try:
            result = self.run_host(*endpoint, "grid", "keywords")
            self.assertFailedWith(result, "cannot open the account file %s: the account file is "
                                  "busy: another program is writing it" % account_file)
            self.assertEqual(result.stdout, "")
            with support.download_mark(account_file):
                result = self.run_host(*endpoint, "grid", "keywords")
            self.assertFailedWith(result, "the account is being written by a download")
            self.assertEqual(result.stdout, "")
        finally:
            writer.execute("rollback")
            writer.close()
        self.assertEqual(self.run_host(*endpoint, "grid", "keywords").returncode, 0)


if __name__ == "__main__":
    support.main()
