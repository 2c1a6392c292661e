"""ryxhost's account commands against the loopback test service.

    python3 account_commands_test.py PATH_TO_RYXHOST
"""

import os

import host_test_support as support
from host_test_support import HostCase

SEED = {"accounts": [
    {"customer_id": 1000, "login": "shop@example.com", "password": "shop-pw",
     "info": {"descriptiveName": "Shoes and more"}},
    {"customer_id": 1001, "login": "1234567890", "password": "n-pw"},
    {"customer_id": 3000, "login": "agency@example.com", "password": "ag-pw",
     "clients": ["shop@example.com", 1001]}]}


class AccountCommandsTest(HostCase):
    SEED = SEED
    DOWNLOAD = False

    def run_in(self, profile, *args, noupdate=True, **options):
        """As HostCase's (in a session of its own: no terminal to ask on), with
        --noupdate unless |noupdate| is false."""
        return super().run_in(profile, *((("--noupdate",) if noupdate else ()) + args),
                              **options)

    def test_signin_direct_manager_and_client(self):
        direct = self.run_host("signin", "shop@example.com", password="shop-pw")
        self.assertEqual(direct.returncode, 0, direct.stderr)
        self.assertEqual(direct.stdout,
                         "signed in: Shoes and more (customer 1000), not downloaded yet: "
                         "download it with download --login shop@example.com\n")
        manager = self.run_host("signin", "agency@example.com", password="ag-pw")
        self.assertEqual(manager.returncode, 0, manager.stderr)
        self.assertEqual(manager.stdout.splitlines(),
                         ["agency@example.com manages 2 client accounts:",
                          "  shop@example.com", "  1234567890"])
        client = self.run_host("signin", "agency@example.com", "--client", "1234567890",
                               password="ag-pw")
        self.assertEqual(client.returncode, 0, client.stderr)
        self.assertIn("123-456-7890", client.stdout)

    def test_signin_failures_show_the_bundle_text_and_code(self):
        self.assertFailedWith(self.run_host("signin", "shop@example.com", password="wrong"),
                              "The login name or the password is wrong. (0x810D0009)")
        self.assertFailedWith(self.run_host("signin", "shop@example.com"), "no password")
        nobody = "http://127.0.0.1:1"
        self.assertFailedWith(self.run_host("signin", "shop@example.com", password="shop-pw",
                                            endpoint=nobody), "(0x810D00C8)")
        self.assertEqual(self.run_host("signin", endpoint=nobody).returncode, 2)

    def test_accounts_remove_and_forget(self):
        empty = self.run_host("accounts", "--tsv")
        self.assertEqual(empty.stdout, "id\tname\tlogin\tmanager\tcustomer\n")
        shop = self.store_account(1000, "shop@example.com", "", "Shoes and more")[0]
        numbered = self.store_account(1001, "1234567890", "agency@example.com")[0]
        listed = self.run_host("accounts", "--tsv")
        self.assertEqual(listed.returncode, 0, listed.stderr)
        self.assertEqual(listed.stdout.splitlines()[1:], [
            "%d\t123-456-7890\t1234567890\tagency@example.com\t1001" % numbered,
            "%d\tShoes and more\tshop@example.com\t\t1000" % shop])
        aligned = self.run_host("accounts")
        self.assertTrue(aligned.stdout.startswith("id  name"), aligned.stdout)

        self.assertFailedWith(self.run_host("remove-account", "999", "--yes"),
                              "no stored account is 999")
        self.assertFailedWith(self.run_host("remove-account", "x", "--yes"),
                              "no stored account is x")
        self.assertEqual(self.run_host("remove-account").returncode, 2)
        self.assertEqual(self.run_host("remove-account", "1", "2").returncode, 2)
        # Without a terminal to ask on, nothing is removed without --yes.
        self.assertFailedWith(self.run_host("remove-account", str(shop)), "--yes")
        self.assertEqual(len(self.run_host("accounts", "--tsv").stdout.splitlines()), 3)
        removed = self.run_host("remove-account", str(shop), "--yes")
        self.assertEqual(removed.returncode, 0, removed.stderr)
        self.assertEqual(len(self.run_host("accounts", "--tsv").stdout.splitlines()), 2)

        self.assertFailedWith(self.run_host("forget-all"), "--yes")
        self.assertEqual(len(self.run_host("accounts", "--tsv").stdout.splitlines()), 2)
        forgot = self.run_host("forget-all", "--yes")
        self.assertEqual(forgot.returncode, 0, forgot.stderr)
        self.assertEqual(len(self.run_host("accounts", "--tsv").stdout.splitlines()), 1)

    def test_no_update_watcher_and_the_dialog_service_is_there(self):
        # Without --noupdate a watcher would start and, with no address in
        # the host's settings, say so; the update code also complains when
        # it finds no dialog service to proxy.
        result = self.run_host("accounts", noupdate=False)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertNotIn("No ping url", result.stderr)
        self.assertNotIn("Could not initialize proxy", result.stderr)

    def test_bad_profile_and_endpoint(self):
        self.profile = os.path.join(self.profile, "missing")
        self.assertFailedWith(self.run_host("accounts"),
                              "the profile folder %s is missing" % self.profile)
        self.profile = os.path.dirname(self.profile)
        self.assertFailedWith(self.run_host("accounts", endpoint="http://service.example"),
                              "command line was refused")


if __name__ == "__main__":
    support.main()
