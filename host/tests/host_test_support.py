"""What the host's command tests share: an account stored in a profile's
main store as a download stores it, so that commands which need a stored
account run without one.

    python3 host_test_support.py STORE CUSTOMER_ID LOGIN [MANAGER [DESCRIPTION]]

stores one from the command line (the main job does until its download
step exists) and prints its login id.
"""

import sqlite3
import sys


def store_account(store, customer_id, login, lun="", description="", last_download=0):
    """Adds the account row and its login to main store file |store| (which
    must exist); returns (login id, account id)."""
    db = sqlite3.connect(store)
    try:
        with db:
            cur = db.execute("insert into Accounts (customerId, description, companyName, "
                             "hasUpdates, lastDownload, currentStatsInterval) "
                             "values (?, ?, '', 0, ?, -1)",
                             (customer_id, description, last_download))
            account_id = cur.lastrowid
            cur = db.execute("insert into AccountLogins (localAccountId, accountEmail, lunEmail) "
                             "values (?, ?, ?)", (account_id, login, lun))
            return cur.lastrowid, account_id
    finally:
        db.close()


if __name__ == "__main__":
    if not 4 <= len(sys.argv) <= 6:
        sys.exit(__doc__)
    args = sys.argv[1:] + [""] * (6 - len(sys.argv))
    print(store_account(args[0], int(args[1]), args[2], args[3], args[4])[0])
